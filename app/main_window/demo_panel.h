#pragma once

#include "app/main_window/panel_host.h"

#include <QGroupBox>

class QLabel;
class QListWidget;
class QPushButton;

namespace Dravolink {

// The text object demo: Run starts printing, and after each print the next text object goes
// to the controller; the log shows each exchange as it came, with its time.
class DemoPanel : public QGroupBox
{
    Q_OBJECT

public:
    DemoPanel(PanelHost &host, int logLines, QWidget *parent);

    bool running() const { return demoRunning; }
    // The demonstration's part of each poll, on the session's thread: after a print, the
    // parameter message and the buffer update; the panel logs what came.
    Devices::ControllerSession::PollStep pollStep();
    // A controller was connected: the first text object is the next to go.
    void showFirstObject();
    void focusRun();

private:
    using Reply = Devices::Outcome<Devices::ControllerSession::Reply>;
    void Run_Click();
    void showUpdate(const Reply &parameter, qint64 nanoseconds, const std::optional<Reply> &updated,
                    const std::optional<Devices::LinkError> &failed, qint32 count);
    // A reply as it came, refused or not; false when the link failed on it.
    bool logExchange(const Reply &reply);
    void logLine(const QString &line);

    PanelHost &host;
    const int logLines;
    bool demoRunning = false;
    qint32 oldprintCount = 0;
    qint64 ticksPerSecond = 1'000'000'000; // the elapsed timer counts nanoseconds
    double timer = 0;

    QListWidget *CmdList = nullptr;
    QPushButton *RunExample = nullptr;
    QLabel *label8 = nullptr;
    QListWidget *TextObjects = nullptr;
};

} // namespace Dravolink
