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

using PrintCommand = Devices::ControllerSession::PrintCommand;

} // namespace

void Dravolink1::RunExample_Click()
{
    if (!ZT_Device.connected)
        return;
    const PollPause pause(*this);
    if (!DemoRunning) {
        CmdList->clear();
        showValue(ConnectStat, Running());
        // A controller gone before printing started leaves the demo off.
        if (const Reply started = session.command(PrintCommand::Start); !logExchange(started)) {
            lost(started.error());
            return;
        }
        DemoRunning = true;
        RunExample->setText(tr("Stop"));
    } else {
        const Reply stopped = session.command(PrintCommand::Stop);
        const bool answered = logExchange(stopped);
        CmdList->setCurrentRow(CmdList->count() - 1);
        // The operator asked for the demo to end: it ends, whether or not the controller
        // is still there to hear it.
        DemoRunning = false;
        RunExample->setText(tr("Run"));
        if (answered)
            showValue(ConnectStat, Connected());
        else
            lost(stopped.error());
    }
}

std::optional<Devices::LinkError> Dravolink1::UpdateTextObject()
{
    const PaintPause paused(CmdList);
    TextObjects->setCurrentRow((TextObjects->currentRow() + 1) % TextObjects->count());

    std::optional<Devices::LinkError> failed;
    tick1 = performanceCounter.nsecsElapsed();
    const Reply parameter = session.demoParameter();
    tick2 = performanceCounter.nsecsElapsed();
    time = tick2 - tick1;
    // An exchange that did not complete is not logged: the lost link has its own message.
    if (parameter) {
        timer = exchangeRate(ticksPerSecond, time);
        logLine(exchangeFigure(timer));
        logExchange(parameter);
        if (const Reply updated = session.command(PrintCommand::UpdateBuffer); !logExchange(updated))
            failed = updated.error();
    } else {
        failed = parameter.error();
    }
    CmdList->setCurrentRow(CmdList->count() - 1);
    return failed;
}

// The result code is the controller's business: the log shows the request and the reply as
// they came, a refusal too.
bool Dravolink1::logExchange(const Reply &reply)
{
    if (reply) {
        logLine(reply->request);
        logLine(reply->text);
        return true;
    }
    if (reply.error().linkLost())
        return false;
    logLine(reply.error().request);
    logLine(QString::fromLatin1(reply.error().received));
    return true;
}

void Dravolink1::logLine(const QString &line)
{
    CmdList->addItem(line);
    while (CmdList->count() > qMax(demoLogLines, 1))
        delete CmdList->takeItem(0);
}

} // namespace Dravolink
