// The main window's demo panel: the text object demo and its log.
#include "app/main_window/demo_panel.h"

#include "app/main_window/dravolink1_internal.h"
#include "app/widgets/exchange_figure.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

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

// The texts keep the main window's context: they are the window's, wherever they are built.
DemoPanel::DemoPanel(PanelHost &windowHost, int lines, QWidget *parent)
    : QGroupBox(Dravolink1::tr("Demo"), parent), host(windowHost), logLines(lines)
{
    setObjectName(QStringLiteral("ExampleGroup"));
    CmdList = named(new QListWidget(this), "CmdList", Dravolink1::tr("Demo log"));
    CmdList->addItems({Dravolink1::tr("Text object demo."), Dravolink1::tr("Updates a text object for each"),
                       Dravolink1::tr("print.")});
    CmdList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CmdList->setFocusPolicy(Qt::ClickFocus);
    CmdList->setBackgroundRole(QPalette::AlternateBase);
    {
        QPalette p = CmdList->palette();
        p.setBrush(QPalette::Base, p.brush(QPalette::AlternateBase));
        CmdList->setPalette(p);
    }

    RunExample = named(new QPushButton(Dravolink1::tr("Run"), this), "RunExample");
    label8 = named(new QLabel(Dravolink1::tr("Text object:"), this), "label8");
    TextObjects = named(new QListWidget(this), "TextObjects", Dravolink1::tr("Text object"));
    TextObjects->addItems({Dravolink1::tr("Apples"), Dravolink1::tr("Oranges"), Dravolink1::tr("Bananas")});
    TextObjects->setFocusPolicy(Qt::ClickFocus);
    {
        QPalette p = TextObjects->palette();
        p.setBrush(QPalette::Base, p.brush(QPalette::Window));
        TextObjects->setPalette(p);
    }
    // Three entries, no scrolling.
    TextObjects->setFixedHeight(TextObjects->sizeHintForRow(0) * 3 + 2 * TextObjects->frameWidth());
    label8->setBuddy(TextObjects);
    CmdList->setMinimumHeight(TextObjects->sizeHintForRow(0) * 6 + 2 * CmdList->frameWidth());

    auto *side = new QVBoxLayout;
    side->addWidget(RunExample);
    side->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) * 2);
    side->addWidget(label8);
    side->addWidget(TextObjects);
    side->addStretch(1);

    auto *row = new QHBoxLayout(this);
    row->addWidget(CmdList, 3);
    row->addLayout(side, 2);

    connect(RunExample, &QPushButton::clicked, this, &DemoPanel::Run_Click);
}

void DemoPanel::showFirstObject()
{
    TextObjects->setCurrentRow(0);
}

void DemoPanel::focusRun()
{
    RunExample->setFocus();
}

void DemoPanel::Run_Click()
{
    if (!host.showsConnected())
        return;
    const PanelHost::PollHold pause = host.holdPolling();
    Devices::SessionClient &client = host.sessionClient();
    if (!demoRunning) {
        CmdList->clear();
        host.showLinkState(Running());
        client.call(
            this, [](Devices::ControllerSession &s) { return s.command(PrintCommand::Start); },
            [this, pause](const std::optional<Reply> &started) {
                if (!started)
                    return;
                if (!*started && host.notSent(started->error())) {
                    host.showLinkState(Connected());
                    return;
                }
                // A controller gone before printing started leaves the demo off.
                if (!logExchange(*started)) {
                    host.lost(started->error());
                    return;
                }
                demoRunning = true;
                RunExample->setText(Dravolink1::tr("Stop"));
                host.restartPolling();
            });
    } else {
        client.call(
            this, [](Devices::ControllerSession &s) { return s.command(PrintCommand::Stop); },
            [this, pause](const std::optional<Reply> &stopped) {
                const bool unsent = stopped && !*stopped && host.notSent(stopped->error());
                const bool answered = stopped && !unsent && logExchange(*stopped);
                CmdList->setCurrentRow(CmdList->count() - 1);
                // The operator asked for the demo to end: it ends, whether or not the
                // controller is still there to hear it.
                demoRunning = false;
                RunExample->setText(Dravolink1::tr("Run"));
                if (answered || unsent)
                    host.showLinkState(Connected());
                else if (stopped)
                    host.lost(stopped->error());
                if (host.showsConnected())
                    host.restartPolling();
            });
    }
}

Devices::ControllerSession::PollStep DemoPanel::pollStep()
{
    const bool overTcp = host.overTcp();
    return [tell = host.sessionClient().teller(), panel = QPointer<DemoPanel>(this), overTcp,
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
                tell([panel, error = next.error()] {
                    if (panel && panel->host.showsConnected() && panel->demoRunning)
                        panel->host.dropLink(Devices::describe(error));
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
        tell([panel, parameter, took, updated, failed, count] {
            if (panel)
                panel->showUpdate(parameter, took, updated, failed, count);
        });
    };
}

void DemoPanel::showUpdate(const Reply &parameter, qint64 nanoseconds, const std::optional<Reply> &updated,
                           const std::optional<Devices::LinkError> &failed, qint32 count)
{
    if (!host.showsConnected() || !demoRunning)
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
        demoRunning = false;
        RunExample->setText(Dravolink1::tr("Run"));
        host.showLinkState(Connected());
        host.notSent(*failed);
    } else if (failed) {
        host.dropLink(Devices::describe(*failed));
    }
}

// The result code is the controller's business: the log shows the request and the reply as
// they came, a refusal too.
bool DemoPanel::logExchange(const Reply &reply)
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

void DemoPanel::logLine(const QString &line)
{
    CmdList->addItem(line);
    while (CmdList->count() > qMax(logLines, 1))
        delete CmdList->takeItem(0);
}

} // namespace Dravolink
