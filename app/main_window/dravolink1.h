#pragma once

#include "app/main_window/panel_host.h"
#include "app/main_window/print_file_dialog.h"
#include "app/main_window/upload_progress.h"
#include "devices/object_kinds.h"
#include "devices/discovery.h"
#include "devices/session_client.h"
#include "object_edit/editor_dialog.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QThread;
class QToolButton;

namespace Dravolink {

class ChangesWindow;
class DemoPanel;
class LineOverview;
class ParmsEdit;
class PasswordCtrl;
class TrafficModel;
class TrafficRelay;
class TrafficView;

// The demo log keeps this many of its most recent lines and drops the older ones, so a
// demo left running for days does not eat the machine's memory.
inline constexpr int DemoLogLines = 5000;

// What the program takes from its command line; tests use it to point the first search
// at loopback and to shorten the link's waits before the constructor runs.
struct Settings {
    Devices::Endpoints endpoints;
    Devices::Timeouts timeouts;
    Devices::SerialDeviceLister serialDevices = Devices::systemSerialDevices; // offered after COM7
    quint16 tcpPort = Devices::Protocol::TcpPort; // where the chosen controller is connected
    int uploadProgressAfterMs = UploadProgress::ShowAfterMs;
    int demoLogLines = DemoLogLines;
    // Told of every message to and from the controller besides the traffic window (--log).
    Devices::TrafficObserver traffic;
    // The line overview's password for every controller, when read from a file.
    std::optional<QString> linePassword;
    // The job of the whole line, given at start (--job).
    QString lineJob;
};

// Where the operator wants the audit trail, asked over `parent` starting at `current`: the
// file, or "" when none was confirmed.
QString chooseTrailFile(QWidget *parent, const QString &current);

// The main window: connection panel, versions, print files and objects, commands, the
// demo, and the status bar that the polling timer keeps current while connected.
class Dravolink1 : public QMainWindow, private PanelHost
{
    Q_OBJECT

public:
    explicit Dravolink1(const Settings &settings = Settings(), QWidget *parent = nullptr);
    ~Dravolink1() override;

    // The window's session, on a thread of its own; the window asks it for work and shows
    // the answers.
    Devices::SessionClient &controller() { return *client; }
    // The window shows a controller connected, and polls it.
    bool isConnected() const { return connected; }
    bool pollingActive() const { return connected && polling && pollPauses == 0; }
    // The status the window shows, as the last poll that changed it read it.
    const Devices::status_type &statusShown() const { return lastStatus; }
    // The session's link to the controller is open (connected, or lost and not yet closed).
    bool isLinkOpen() const { return client->state() != Devices::ControllerSession::State::Disconnected; }
    // A device search is under way; the controller list fills when it ends.
    bool searching() const { return search != nullptr; }

    // The messages to and from the controller, and the window that shows them (Ctrl+T).
    TrafficModel &traffic();
    void showTraffic();

    // Every controller of the line, live, in a window of its own (Ctrl+L); false when the
    // operator cancelled its password.
    bool showLineOverview();
    LineOverview *lineOverview() const;
    // Connects to a controller of the overview, with the password it took there; asks first
    // when connected elsewhere.
    void connectTo(const QString &address, const QString &name, const QString &password);

    // The changes recorded in the audit trail that this program's sessions write, in a window
    // of its own (View > Changes).
    void showChanges();
    ChangesWindow *changesWindow() const;

    // The object list holds this many at the most.
    static constexpr int MaxObjects = 59;

    // The open-file dialog of an upload: the chosen print file, or "" when none was
    // confirmed. Tests put a function here that answers without a real file chooser.
    std::function<QString(QWidget *)> openFileDialog1 = choosePrintFile;
    // The file dialog of Settings > Audit trail file, for the same reason.
    std::function<QString(QWidget *, const QString &)> chooseTrail = chooseTrailFile;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls(int demoLogLines);
    QGroupBox *buildConnectGroup();
    QGroupBox *buildVersionGroup();
    QGroupBox *buildFileGroup();
    QGroupBox *buildCmdGroup();
    void buildStatusBar();
    void buildTraffic(const Devices::TrafficObserver &alsoTell);
    void buildSession();
    void buildLineOverview();
    void buildMenus();
    void TrailAction_Triggered();
    QToolButton *addStatusButton(QAction *action, const QString &name);

    // Connection panel and device search
    void FindZts();
    void searchEnded(const QList<Devices::Discovery::Found> &found);
    void fillControllerList(int select);
    void EthernetBut_CheckedChanged(bool checked);
    void RS232But_CheckedChanged(bool checked);
    void IPNr_SelectedIndexChanged(int index);
    int selectedController() const;
    void fillComPorts();
    void startPolling();
    void stopPolling();
    void connectSession();
    void sessionFailed(const Devices::LinkError &error);
    void showStatus();
    void showBusy(bool busy);
    void showWaiting();

    // What the operator chose last time: the transport, the controller and the port.
    void restoreRemembered();
    void rememberConnection();
    int rememberedController() const;

    // Connecting
    void Connect_Click();
    void ZTConnect();
    void connectTcp();
    void loginTcp(const QString &address, std::optional<QString> knownPassword);
    // One login attempt; the next one, when the answer asks for it, follows from there.
    void tryLogin(const QString &address, std::optional<QString> knownPassword);
    void connectSerial();
    void enterConnected();
    // Logs out and shows the window disconnected, then `then`.
    void disconnectLink(std::function<void()> then = {});
    void enterDisconnected();
    void SetVersionInfo(std::function<void()> next);
    void SetFileList(std::function<void()> next);
    // The file list shows the file the controller last said it prints.
    void showSelectedFile();
    void SetObjectList(std::function<void()> next);

    // A controller that stopped answering, or closed the link, while connected: the window
    // lets go of the link and tells the operator once. False for any other error.
    bool lost(const Devices::LinkError &error) override;
    // A change refused because the audit trail cannot be written: told, and true.
    bool notSent(const Devices::LinkError &error) override;
    bool dropIfClosed();
    void dropLink(const QString &text) override;
    void showMessage(const QString &text, const QString &caption, bool warning);

    // Holds the session's polling while an action's exchanges and dialogs run: the action's
    // steps share it, and the polling goes on when the last of them lets go.
    class PollPause;

    // Polling and the handlers that share the link with it
    void PrintFiles_SelectedIndexChanged(int index);
    void uploadNewFile(std::shared_ptr<PollPause> pause);
    void uploadEnded(const QString &file, const QString &reason, const Devices::Outcome<void> &uploaded,
                     std::shared_ptr<PollPause> pause);
    void selectStoredFile(int index, std::shared_ptr<PollPause> pause);
    void CmdBox_SelectedIndexChanged(int index);
    void ObjectsList_SelectedIndexChanged(int index);
    void ObjectEdit_Click();
    void showEditor(qint32 kind, const QString &name, std::unique_ptr<::ObjectEdit::EditorDialog> editor);
    void closeEditors();
    void ParmsBut_Click();
    void showParameters();

    // What the panels ask of the window.
    Devices::SessionClient &sessionClient() override { return *client; }
    bool showsConnected() const override { return connected; }
    bool overTcp() const override;
    PollHold holdPolling() override;
    void restartPolling() override { startPolling(); }
    void showLinkState(const QString &text) override;

    Devices::SessionClient *client = nullptr;
    const Devices::Endpoints endpoints;
    const Devices::Timeouts timeouts;
    const Devices::SerialDeviceLister serialDevices;
    QList<Devices::SerialDevice> serialList; // offered after COM7, as last listed
    QList<Devices::Discovery::Found> foundZTs; // the controllers of the last search
    QList<Devices::ControllerSession::ObjectEntry> objectEntries; // as the object list shows them
    QThread *search = nullptr;
    bool connected = false; // the window shows a controller connected
    Devices::status_type lastStatus;
    // How long the window waits for its session before it shows that it waits.
    static constexpr int BusyShownAfterMs = 200;
    QTimer busyShown;
    bool busyVisible = false;
    bool polling = false;
    const quint16 tcpPort;
    const int uploadProgressAfterMs;
    QString ZTPassword; // the password last confirmed in the login dialog
    QString connectedAddress; // over TCP, while connected
    QPointer<PasswordCtrl> Pass;
    QPointer<ParmsEdit> EditParms; // the last parameters dialog

    // The editor last opened for each object kind, by kind number.
    std::array<std::unique_ptr<::ObjectEdit::EditorDialog>, Devices::AllObjectKinds.size()> editors;
    qint32 oldMinute = 0;

    int pollPauses = 0;
    // Connect was pressed: the demo's Run takes the focus once connected.
    bool focusRunWhenConnected = false;

    QGroupBox *ConnectGroup = nullptr;
    QLabel *label1 = nullptr;
    QComboBox *IPNr = nullptr;
    QLabel *label11 = nullptr;
    QComboBox *COMPortLst = nullptr;
    QPushButton *Connect = nullptr;
    QRadioButton *RS232But = nullptr;
    QRadioButton *EthernetBut = nullptr;

    QGroupBox *VersionGroup = nullptr;
    QLabel *label2 = nullptr;
    QLabel *ReleaseLabel = nullptr;
    QLabel *label3 = nullptr;
    QLabel *uPVersionLabel = nullptr;
    QLabel *label5 = nullptr;
    QLabel *FPGAVersionLabel = nullptr;
    QLabel *label4 = nullptr;
    QLabel *EnetVersionLabel = nullptr;

    QGroupBox *FileGroup = nullptr;
    QLabel *label6 = nullptr;
    QComboBox *PrintFiles = nullptr;
    QLabel *label7 = nullptr;
    QComboBox *ObjectsList = nullptr;
    QPushButton *ObjectEdit = nullptr;

    QGroupBox *CmdGroup = nullptr;
    QComboBox *CmdBox = nullptr;
    QPushButton *ParmsBut = nullptr;
    QComboBox *CmdListBox = nullptr;

    QGroupBox *groupBox1 = nullptr;

    DemoPanel *ExampleGroup = nullptr;

    QLabel *ConnectStat = nullptr;
    QLabel *PrinterStatus = nullptr;
    QLabel *PrintCounter = nullptr;
    QLabel *SysTime = nullptr;

    TrafficModel *trafficModel = nullptr;
    std::shared_ptr<TrafficRelay> trafficRelay;
    bool logsTraffic = false; // --log: every entry goes to the file as it comes
    const QObject *trafficWatched = nullptr; // the traffic window, whose showing is watched
    QPointer<TrafficView> trafficView;
    QAction *TrafficAction = nullptr;
    QToolButton *TrafficBut = nullptr;

    QPointer<LineOverview> overview;
    QAction *LineAction = nullptr;
    QToolButton *LineBut = nullptr;
    const Devices::Endpoints lineEndpoints;
    const Devices::Timeouts lineTimeouts;
    const std::optional<QString> linePassword;
    const QString lineJob;

    QPointer<ChangesWindow> changes;
    QAction *ChangesAction = nullptr;
    QAction *ReasonAction = nullptr;
    QAction *TrailAction = nullptr;
};

} // namespace Dravolink
