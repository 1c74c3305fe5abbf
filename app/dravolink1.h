#pragma once

#include "app/print_file_dialog.h"
#include "app/upload_progress.h"
#include "devices/object_kinds.h"
#include "devices/controller_session.h"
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
class QToolButton;

namespace Dravolink {

class LineOverview;
class ParmsEdit;
class PasswordCtrl;
class TrafficModel;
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
};

// The main window: connection panel, versions, print files and objects, commands, the
// demo, and the status bar that the polling timer keeps current while connected.
class Dravolink1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit Dravolink1(const Settings &settings = Settings(), QWidget *parent = nullptr);
    ~Dravolink1() override;

    Devices::ZT &link() { return ZT_Device; }
    const Devices::ZT &link() const { return ZT_Device; }
    Devices::ControllerSession &controller() { return session; }
    bool pollingActive() const { return timer1.isActive(); }

    // The messages to and from the controller, and the window that shows them (Ctrl+T).
    TrafficModel &traffic() { return *trafficModel; }
    void showTraffic();

    // Every controller of the line, live, in a window of its own (Ctrl+L); false when the
    // operator cancelled its password.
    bool showLineOverview();
    LineOverview *lineOverview() const;
    // Connects to a controller of the overview, with the password it took there; asks first
    // when connected elsewhere.
    void connectTo(const QString &address, const QString &name, const QString &password);

    // The tables hold slots 1 to MaxObjects; slot 0 is never filled.
    static constexpr int MaxObjects = 59;

    // The open-file dialog of an upload: the chosen print file, or "" when none was
    // confirmed. Tests put a function here that answers without a real file chooser.
    std::function<QString(QWidget *)> openFileDialog1 = choosePrintFile;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    QGroupBox *buildConnectGroup();
    QGroupBox *buildVersionGroup();
    QGroupBox *buildFileGroup();
    QGroupBox *buildCmdGroup();
    QGroupBox *buildExampleGroup();
    void buildStatusBar();
    void buildTraffic(const Devices::TrafficObserver &alsoTell);
    void buildLineOverview();
    QToolButton *addStatusButton(QAction *action, const QString &name);

    // Connection panel and device search
    void FindZts();
    void fillControllerList(int select);
    void EthernetBut_CheckedChanged(bool checked);
    void RS232But_CheckedChanged(bool checked);
    void IPNr_SelectedIndexChanged(int index);
    int selectedController() const;
    void fillComPorts();
    void resumePolling();

    // What the operator chose last time: the transport, the controller and the port.
    void restoreRemembered();
    void rememberConnection();
    int rememberedController() const;

    // Connecting
    void Connect_Click();
    void ZTConnect();
    void connectTcp();
    void loginTcp(const QString &address, std::optional<QString> knownPassword);
    void connectSerial();
    void enterConnected();
    void disconnectLink();
    void enterDisconnected();
    void SetVersionInfo();
    void SetFileList();
    void SetObjectList();

    // A controller that stopped answering, or closed the link, while connected: the window
    // lets go of the link and tells the operator once. False for any other error.
    bool lost(const Devices::LinkError &error);
    bool dropIfClosed();
    void dropLink(const QString &text);
    void showMessage(const QString &text, const QString &caption, bool warning);

    // Polling and the handlers that share the link with it
    void timer1_Tick();
    void PrintFiles_SelectedIndexChanged(int index);
    void uploadNewFile();
    void selectStoredFile(int index);
    void CmdBox_SelectedIndexChanged(int index);
    void ObjectsList_SelectedIndexChanged(int index);
    void ObjectEdit_Click();
    void closeEditors();
    void ParmsBut_Click();
    void RunExample_Click();
    // The link failure that ended the update, if one did: the caller lets go of the link.
    std::optional<Devices::LinkError> UpdateTextObject();
    using Reply = Devices::Outcome<Devices::ControllerSession::Reply>;
    // A reply as it came, refused or not; false when the link failed on it.
    bool logExchange(const Reply &reply);
    void logLine(const QString &line);

    Devices::ControllerSession session;
    Devices::ZT &ZT_Device; // the session's link: its settings and records
    const quint16 tcpPort;
    const int uploadProgressAfterMs;
    const int demoLogLines;
    QString ZTPassword; // the password last confirmed in the login dialog
    QString connectedAddress; // over TCP, while connected
    QPointer<PasswordCtrl> Pass;
    QPointer<ParmsEdit> EditParms; // the last parameters dialog

    std::array<qint32, MaxObjects + 1> ObjectType{};
    std::array<qint32, MaxObjects + 1> ObjectNr{};
    // The editor last opened for each object kind, by kind number.
    std::array<std::unique_ptr<::ObjectEdit::EditorDialog>, Devices::AllObjectKinds.size()> editors;
    bool DemoRunning = false;
    qint32 oldMinute = 0;
    qint32 oldprintCount = 0;

    QElapsedTimer performanceCounter;
    qint64 ticksPerSecond = 0;
    qint64 tick1 = 0;
    qint64 tick2 = 0;
    qint64 time = 0;
    double timer = 0;

    // Handlers that hold the polling timer, nested runs included; timer1 starts again
    // when the outermost of them ends on a live link.
    class PollPause;
    int pollPauses = 0;

    QTimer timer1;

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

    QGroupBox *ExampleGroup = nullptr;
    QListWidget *CmdList = nullptr;
    QPushButton *RunExample = nullptr;
    QLabel *label8 = nullptr;
    QListWidget *TextObjects = nullptr;

    QLabel *ConnectStat = nullptr;
    QLabel *PrinterStatus = nullptr;
    QLabel *PrintCounter = nullptr;
    QLabel *SysTime = nullptr;

    TrafficModel *trafficModel = nullptr;
    QPointer<TrafficView> trafficView;
    QToolButton *TrafficBut = nullptr;

    QPointer<LineOverview> overview;
    QToolButton *LineBut = nullptr;
    const Devices::Endpoints lineEndpoints;
    const Devices::Timeouts lineTimeouts;
    const std::optional<QString> linePassword;
};

} // namespace Dravolink
