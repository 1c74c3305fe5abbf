// Main window: the text object demo.
#include "app/dravolink1_internal.h"

#include "app/exchange_figure.h"

namespace Dravolink {

namespace {

// Holds back the painting of a widget while several changes go in; it is painted once after.
class PaintPause
{
public:
    explicit PaintPause(QWidget *widget) : w(widget) { w->setUpdatesEnabled(false); }
    ~PaintPause() { w->setUpdatesEnabled(true); }
    PaintPause(const PaintPause &) = delete;
    PaintPause &operator=(const PaintPause &) = delete;

private:
    QWidget *w;
};

} // namespace

void Dravolink1::RunExample_Click()
{
    if (!ZT_Device.connected)
        return;
    const PollPause pause(*this);
    if (!DemoRunning) {
        CmdList->clear();
        showValue(ConnectStat, Running);
        // A controller gone before printing started leaves the demo off.
        if (!demoExchange(Protocol::StartPrint)) {
            dropIfLost();
            return;
        }
        logExchange();
        DemoRunning = true;
        RunExample->setText(QStringLiteral("Stop"));
    } else {
        const bool answered = demoExchange(Protocol::StopPrint);
        if (answered)
            logExchange();
        CmdList->setCurrentRow(CmdList->count() - 1);
        // The operator asked for the demo to end: it ends, whether or not the controller
        // is still there to hear it.
        DemoRunning = false;
        RunExample->setText(QStringLiteral("Run"));
        if (answered)
            showValue(ConnectStat, Connected);
        else
            dropIfLost();
    }
}

void Dravolink1::UpdateTextObject()
{
    const PaintPause paused(CmdList);
    TextObjects->setCurrentRow((TextObjects->currentRow() + 1) % TextObjects->count());

    tick1 = performanceCounter.nsecsElapsed();
    const bool answered = demoExchange(Protocol::DemoParameter);
    tick2 = performanceCounter.nsecsElapsed();
    time = tick2 - tick1;
    // An exchange that did not complete is not logged: the lost link has its own message.
    if (answered) {
        timer = exchangeRate(ticksPerSecond, time);
        logLine(exchangeFigure(timer));
        logExchange();
        if (demoExchange(Protocol::UpdateBuffer))
            logExchange();
    }
    CmdList->setCurrentRow(CmdList->count() - 1);
}

// One exchange of the demo; false when the controller was lost on it. Its result code is
// the controller's business: the log shows the reply as it came.
bool Dravolink1::demoExchange(const char *message)
{
    msg = QLatin1String(message);
    ZT_Device.SendMsg(msg);
    ZT_Device.ReceiveMsg();
    return !linkLost();
}

void Dravolink1::logExchange()
{
    logLine(msg);
    logLine(ZT_Device.rcv);
}

void Dravolink1::logLine(const QString &line)
{
    CmdList->addItem(line);
    while (CmdList->count() > qMax(demoLogLines, 1))
        delete CmdList->takeItem(0);
}

} // namespace Dravolink
