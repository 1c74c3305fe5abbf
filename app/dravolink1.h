#pragma once

#include "app/print_file_dialog.h"
#include "app/upload_progress.h"
#include "devices/object_kinds.h"
#include "devices/zt.h"
#include "object_edit/editor_dialog.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace Dravolink {

class ParmsEdit;
class PasswordCtrl;

// The demo log keeps this many of its most recent lines and drops the older ones, so a
// demo left running for days does not eat the machine's memory.
inline constexpr int DemoLogLines = 5000;

// What the program takes from its command line; tests use it to point the first search
// at loopback and to shorten the link's waits before the constructor runs.
struct Settings {
    Devices::Endpoints endpoints;
    Devices::Timeouts timeouts;
    quint16 tcpPort = Devices::Protocol::TcpPort; // where the chosen controller is connected
    int uploadProgressAfterMs = UploadProgress::ShowAfterMs;
    int demoLogLines = DemoLogLines;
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
    bool pollingActive() const { return timer1.isActive(); }

    // The tables hold slots 1 to MaxObjects; slot 0 is never filled.
    static constexpr int MaxObjects = 59;

    // The open-file dialog of an upload: the chosen print file, or "" when none was
    // confirmed. Tests put a function here that answers without a real file chooser.
    std::function<QString(QWidget *)> openFileDialog1 = choosePrintFile;

private:
    void buildControls();
    QGroupBox *buildConnectGroup();
    QGroupBox *buildVersionGroup();
    QGroupBox *buildFileGroup();
    QGroupBox *buildCmdGroup();
    QGroupBox *buildExampleGroup();
    void buildStatusBar();

    // Connection panel and device search
    void FindZts();
    void EthernetBut_CheckedChanged(bool checked);
    void RS232But_CheckedChanged(bool checked);
    void IPNr_SelectedIndexChanged(int index);
    int selectedController() const;

    // Connecting
    void Connect_Click();
    void ZTConnect();
    void connectTcp();
    void connectSerial();
    void enterConnected();
    void disconnectLink();
    void enterDisconnected();
    void SetVersionInfo();
    void SetFileList();
    void SetObjectList();

    // A controller that stopped answering, or closed the link, while connected.
    void linkReport(const QString &text, const QString &caption);
    bool linkLost() const;
    bool dropIfLost();
    bool lostMidway() const;
    void showMessage(const QString &text, const QString &caption, bool warning);

    // Polling and the handlers that share the link with it
    void timer1_Tick();
    void PrintFiles_SelectedIndexChanged(int index);
    void uploadNewFile();
    int uploadFile(const QString &path, UploadProgress &progress);
    void selectStoredFile(int index);
    void CmdBox_SelectedIndexChanged(int index);
    void ObjectsList_SelectedIndexChanged(int index);
    void ObjectEdit_Click();
    void closeEditors();
    void ParmsBut_Click();
    void RunExample_Click();
    void UpdateTextObject();
    bool demoExchange(const char *message);
    void logExchange();
    void logLine(const QString &line);

    Devices::ZT ZT_Device;
    const quint16 tcpPort;
    const int uploadProgressAfterMs;
    const int demoLogLines;
    QString ZTPassword; // the password last confirmed in the login dialog
    QPointer<PasswordCtrl> Pass;
    QPointer<ParmsEdit> EditParms; // the last parameters dialog

    std::array<qint32, MaxObjects + 1> ObjectType{};
    std::array<qint32, MaxObjects + 1> ObjectNr{};
    // The editor last opened for each object kind, by kind number.
    std::array<std::unique_ptr<::ObjectEdit::EditorDialog>, Devices::AllObjectKinds.size()> editors;
    bool DemoRunning = false;
    qint32 oldMinute = 0;
    qint32 oldprintCount = 0;
    QString msg;

    QElapsedTimer performanceCounter;
    qint64 ticksPerSecond = 0;
    qint64 tick1 = 0;
    qint64 tick2 = 0;
    qint64 time = 0;
    double timer = 0;

    // What the link reported of a failed exchange while connected, shown once when the
    // window lets go of the link.
    QString lostText;
    // Reports shown to the operator so far, so a handler can tell it was told already.
    int reportsShown = 0;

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
};

} // namespace Dravolink
