// Main window: the text object demo.
#include "app/dravolink1_internal.h"

#include "app/exchange_figure.h"

#include <QElapsedTimer>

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
    if (!connected)
        return;
    const PollPause pause(*this);
    if (!DemoRunning) {
        CmdList->clear();
        showValue(ConnectStat, Running());
        const auto started = client->await([](Devices::ControllerSession &s) { return s.command(PrintCommand::Start); });
        if (!started)
            return;
        if (!*started && notSent(started->error())) {
            showValue(ConnectStat, Connected());
            return;
        }
        // A controller gone before printing started leaves the demo off.
        if (!logExchange(*started)) {
            lost(started->error());
            return;
        }
        DemoRunning = true;
        RunExample->setText(tr("Stop"));
        startPolling();
    } else {
        const auto stopped = client->await([](Devices::ControllerSession &s) { return s.command(PrintCommand::Stop); });
        const bool unsent = stopped && !*stopped && notSent(stopped->error());
        const bool answered = stopped && !unsent && logExchange(*stopped);
        CmdList->setCurrentRow(CmdList->count() - 1);
        // The operator asked for the demo to end: it ends, whether or not the controller
        // is still there to hear it.
        DemoRunning = false;
        RunExample->setText(tr("Run"));
        if (answered || unsent)
            showValue(ConnectStat, Connected());
        else if (stopped)
            lost(stopped->error());
        if (connected)
            startPolling();
    }
}

Devices::ControllerSession::PollStep Dravolink1::demoStep()
{
    const bool overTcp = EthernetBut->isChecked();
    return [tell = client->teller(), window = QPointer<Dravolink1>(this), overTcp,
            shownCount = oldprintCount](Devices::ControllerSession &s) mutable {
        qint32 count = shownCount;
        if (overTcp) {
            // Over TCP a print shows as a new count in the status the poll just read.
            const auto status = s.known().status;
            if (!status || status->printCount == shownCount)
                return;
            count = status->printCount;
        } else {
            // Waiting for a print may outlast the read bound; that alone is no fault.
            const Reply next = s.waitNextPrint();
            if (!next && !s.isOpen()) {
                tell([window, error = next.error()] {
                    if (window && window->connected && window->DemoRunning)
                        window->dropLink(Devices::describe(error));
                });
                return;
            }
            if (!next || next->code != 0)
                return;
        }
        shownCount = count;
        QElapsedTimer clock;
        clock.start();
        const Reply parameter = s.demoParameter();
        const qint64 took = clock.nsecsElapsed();
        std::optional<Reply> updated;
        std::optional<Devices::LinkError> failed;
        if (parameter) {
            updated = s.command(PrintCommand::UpdateBuffer);
            if (!*updated
                && (updated->error().linkLost() || updated->error().kind == Devices::LinkError::Kind::NotRecorded))
                failed = updated->error();
        } else {
            failed = parameter.error();
        }
        tell([window, parameter, took, updated, failed, count] {
            if (window)
                window->demoUpdated(parameter, took, updated, failed, count);
        });
    };
}

void Dravolink1::demoUpdated(const Reply &parameter, qint64 nanoseconds, const std::optional<Reply> &updated,
                             const std::optional<Devices::LinkError> &failed, qint32 count)
{
    if (!connected || !DemoRunning)
        return;
    oldprintCount = count;
    {
        const PaintPause paused(CmdList);
        TextObjects->setCurrentRow((TextObjects->currentRow() + 1) % TextObjects->count());
        // An exchange that did not complete is not logged: the lost link has its own message.
        if (parameter) {
            timer = exchangeRate(ticksPerSecond, nanoseconds);
            logLine(exchangeFigure(timer));
            logExchange(parameter);
            if (updated && !failed)
                logExchange(*updated);
        }
        CmdList->setCurrentRow(CmdList->count() - 1);
    }
    if (failed && failed->kind == Devices::LinkError::Kind::NotRecorded) {
        // Nothing more of the demonstration can be recorded: it ends, the link stays.
        DemoRunning = false;
        RunExample->setText(tr("Run"));
        showValue(ConnectStat, Connected());
        notSent(*failed);
    } else if (failed) {
        dropLink(Devices::describe(*failed));
    }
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
