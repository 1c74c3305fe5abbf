// Main window: the status poll, which runs on the session's thread and tells what changed.
#include "app/main_window/dravolink1_internal.h"

#include "app/traffic/traffic_relay.h"
#include "app/traffic/traffic_view.h"

#include <QApplication>

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Polling

// Over TCP the session asks for the status every 25 ms after the last answer; over serial
// it has nothing to ask unless the demo waits for prints.
void Dravolink1::startPolling()
{
    polling = true;
    const bool overTcp = EthernetBut->isChecked();
    Devices::ControllerSession::PollStep demo =
        ExampleGroup->running() ? ExampleGroup->pollStep() : Devices::ControllerSession::PollStep();
    if (!overTcp && !demo)
        return;
    // What the status bar shows, as the poll on the session's thread sees it: the window is
    // told when that changes, not at every tick of the controller's seconds.
    struct Shown {
        bool printActive = false;
        qint32 printCount = 0;
        QString selectedFile;
        QString time;
        QString date;
        bool operator==(const Shown &) const = default;
    };
    Devices::ControllerSession::PollStep step =
        [tell = client->teller(), window = QPointer<Dravolink1>(this), overTcp, demo = std::move(demo),
         told = std::optional<Shown>()](Devices::ControllerSession &s) mutable {
            if (overTcp) {
                if (const auto status = s.known().status) {
                    const Shown now{status->printActive, status->printActive ? status->printCount : 0,
                                    status->selectedFile, status->sysTime.time, status->sysTime.date};
                    if (now != told) {
                        told = now;
                        tell([window] {
                            if (window)
                                window->showStatus();
                        });
                    }
                }
            }
            if (demo)
                demo(s);
        };
    client->post([step = std::move(step)](Devices::ControllerSession &s) mutable {
        s.startPolling(std::chrono::milliseconds(PollIntervalMs), std::move(step));
    });
}

bool Dravolink1::overTcp() const
{
    return EthernetBut->isChecked();
}

PanelHost::PollHold Dravolink1::holdPolling()
{
    return std::make_shared<PollPause>(*this);
}

void Dravolink1::showLinkState(const QString &text)
{
    showValue(ConnectStat, text);
}

void Dravolink1::stopPolling()
{
    if (!std::exchange(polling, false))
        return;
    client->post([](Devices::ControllerSession &s) { s.stopPolling(); });
}

void Dravolink1::showStatus()
{
    if (!connected || !EthernetBut->isChecked())
        return;
    const auto now = client->session()->known().status;
    if (!now)
        return;
    const Devices::status_type &status = *now;
    lastStatus = status;
    if (status.printActive) {
        showValue(PrinterStatus, tr("printer active"));
        showValue(PrintCounter, QString::number(status.printCount));
    } else {
        showValue(PrinterStatus, tr("printer inactive"));
        showValue(PrintCounter, QString());
    }
    if (status.sysTime.minute != oldMinute) {
        showValue(SysTime, status.sysTime.time + QStringLiteral("   ") + status.sysTime.date);
        oldMinute = status.sysTime.minute;
    }
}

// A poll found the controller gone. An operator's action that waits for the session meets
// the same loss itself and tells it.
void Dravolink1::sessionFailed(const Devices::LinkError &error)
{
    if (connected && error.linkLost())
        dropLink(Devices::describe(error));
}

// While the window waits for its session, the controls that would start a second exchange
// take no input, and after a moment show that they wait (disabled, a busy cursor); a quick
// answer leaves the window as it was, without a flicker. Everything else stays usable, and
// so does Disconnect while connected: it lets go of a controller that hangs.
void Dravolink1::showBusy(bool busy)
{
    if (busy) {
        qApp->installEventFilter(this);
        busyShown.start();
        return;
    }
    qApp->removeEventFilter(this);
    busyShown.stop();
    trafficRelay->flush();
    if (!std::exchange(busyVisible, false))
        return;
    QPointer<QWidget> focus = QApplication::focusWidget();
    centralWidget()->unsetCursor();
    for (QGroupBox *group : QList<QGroupBox *>{FileGroup, CmdGroup, ExampleGroup})
        group->setEnabled(connected);
    ConnectGroup->setEnabled(!search);
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus();
}

void Dravolink1::showWaiting()
{
    if (!client->busy())
        return;
    busyVisible = true;
    QPointer<QWidget> focus = QApplication::focusWidget();
    centralWidget()->setCursor(Qt::BusyCursor);
    for (QGroupBox *group : QList<QGroupBox *>{FileGroup, CmdGroup, ExampleGroup})
        group->setEnabled(false);
    if (!connected)
        ConnectGroup->setEnabled(false);
    if (focus && focus != QApplication::focusWidget())
        focus->setFocus();
}

bool Dravolink1::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: the traffic window may be half destroyed when it tells.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched == trafficWatched) {
        trafficRelay->setLive(logsTraffic || event->type() == QEvent::Show);
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    for (QGroupBox *group : QList<QGroupBox *>{FileGroup, CmdGroup, ExampleGroup, ConnectGroup}) {
        if (group != ConnectGroup || !connected) {
            if (group == widget || group->isAncestorOf(widget))
                return true;
        }
    }
    return false;
}

} // namespace Dravolink
