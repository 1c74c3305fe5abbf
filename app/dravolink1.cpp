/*
 * Main window of a link to print controllers. It searches the network for controllers, then
 * connects over TCP with a password or over a serial port. Once connected it fills the version
 * labels and the print-file and object lists from the controller, and polls the controller's
 * status on a single-shot timer. Each exchange goes through ZT_Device, which reports failures to
 * linkReport. A failed exchange is only held in lostText; the step that follows checks linkLost or
 * dropIfLost, returns to the disconnected state and tells the operator once. Handlers that send
 * several messages hold a PollPause so that no poll falls between them.
 */
#include "app/dravolink1.h"

#include "app/password_ctrl.h"
#include "app/upload_progress.h"
#include "devices/decimal.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>

namespace Dravolink {

namespace Protocol = Devices::Protocol;

namespace {

// The pause between ticks, counted from the end of each tick's work, because the tick stops the
// timer and starts it again when done.
constexpr int PollIntervalMs = 25;

const QString Disconnected = QStringLiteral("Disconnected");
const QString Connecting = QStringLiteral("Connecting...");
const QString Connected = QStringLiteral("Connected");
const QString SendingFile = QStringLiteral("Sending file...");

const QString Caption = QStringLiteral("ZTlink");
// The last entry of the device list; choosing it searches again.
const QString SearchEntry = QStringLiteral("Search...");
// The last entry of the file list; choosing it uploads a file from disk.
const QString NewFileEntry = QStringLiteral("New file...");

template <typename W>
W *named(W *widget, const char *name, const QString &accessibleName = QString())
{
    widget->setObjectName(QLatin1String(name));
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

// An editable combo box whose typed text never becomes an entry of its own.
QComboBox *editableCombo(QWidget *parent, const char *name, const QString &accessibleName, int minimumChars)
{
    auto *box = named(new QComboBox(parent), name, accessibleName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(minimumChars);
    return box;
}

} // namespace

Dravolink1::Dravolink1(const Settings &settings, QWidget *parent)
    : QMainWindow(parent)
    , tcpPort(settings.tcpPort)
    , uploadProgressAfterMs(settings.uploadProgressAfterMs)
{
    setObjectName(QStringLiteral("Dravolink1"));
    setWindowTitle(Caption);
    // Fixed border: no resizing, no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The widgets exist before the connections below; the initial radio choice is made inside, so
    // no handler runs for it.
    buildControls();
    buildStatusBar();

    connect(Connect, &QPushButton::clicked, this, &Dravolink1::Connect_Click);
    connect(EthernetBut, &QRadioButton::toggled, this, &Dravolink1::EthernetBut_CheckedChanged);
    connect(RS232But, &QRadioButton::toggled, this, &Dravolink1::RS232But_CheckedChanged);
    connect(IPNr, &QComboBox::currentIndexChanged, this, &Dravolink1::IPNr_SelectedIndexChanged);
    connect(PrintFiles, &QComboBox::currentIndexChanged, this, &Dravolink1::PrintFiles_SelectedIndexChanged);
    connect(ObjectsList, &QComboBox::currentIndexChanged, this, &Dravolink1::ObjectsList_SelectedIndexChanged);
    connect(CmdBox, &QComboBox::currentIndexChanged, this, &Dravolink1::CmdBox_SelectedIndexChanged);
    connect(ObjectEdit, &QPushButton::clicked, this, &Dravolink1::ObjectEdit_Click);
    connect(ParmsBut, &QPushButton::clicked, this, &Dravolink1::ParmsBut_Click);
    connect(RunExample, &QPushButton::clicked, this, &Dravolink1::RunExample_Click);

    // Everything but the connect panel waits for a connection.
    VersionGroup->setEnabled(false);
    FileGroup->setEnabled(false);
    ExampleGroup->setEnabled(false);
    COMPortLst->setEnabled(false);
    CmdGroup->setEnabled(false);
    // COM1 is shown at first, with the port list disabled while TCP is chosen.
    COMPortLst->setCurrentIndex(0);

    // Slot 0 stays 0: SetObjectList fills from slot 1, and list index 0 maps to slot 1.
    ObjectType.fill(0);
    ObjectNr.fill(0);
    oldMinute = 0;
    oldprintCount = 0;
    DemoRunning = false;

    ZT_Device.endpoints = settings.endpoints;
    ZT_Device.timeouts = settings.timeouts;
    // The link's messages come back here, where linkReport shows them at once or holds them as a
    // lost link.
    ZT_Device.setReporter([this](const QString &text, const QString &caption) { linkReport(text, caption); });

    // Not started here; a transport choice or a connection starts it.
    timer1.setInterval(PollIntervalMs);
    connect(&timer1, &QTimer::timeout, this, &Dravolink1::timer1_Tick);

    // The window opens with the result of the first search, never with "Searching...".
    FindZts();

    // The elapsed timer counts nanoseconds.
    performanceCounter.start();
    ticksPerSecond = 1'000'000'000;

    // Fixed at the size the filled controls ask for, as the border does not resize.
    setFixedSize(sizeHint());
}

Dravolink1::~Dravolink1() = default;

// ---------------------------------------------------------------------------------
// Controls

void Dravolink1::buildControls()
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);

    ConnectGroup = buildConnectGroup();
    VersionGroup = buildVersionGroup();
    FileGroup = buildFileGroup();
    CmdGroup = buildCmdGroup();
    // An empty flat box that takes no focus, placed between the command and demo groups.
    groupBox1 = named(new QGroupBox(central), "groupBox1");
    groupBox1->setFlat(true);
    groupBox1->setFocusPolicy(Qt::NoFocus);
    ExampleGroup = buildExampleGroup();

    auto *middle = new QHBoxLayout;
    middle->addWidget(VersionGroup);
    middle->addWidget(FileGroup, 1);

    column->addWidget(ConnectGroup);
    column->addLayout(middle);
    column->addWidget(CmdGroup);
    column->addWidget(groupBox1);
    column->addWidget(ExampleGroup);

    setCentralWidget(central);
}

QGroupBox *Dravolink1::buildConnectGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("Connect"), this), "ConnectGroup");

    label1 = named(new QLabel(QStringLiteral("IP Device:"), group), "label1");
    IPNr = editableCombo(group, "IPNr", QStringLiteral("IP device"), 28);
    // Shown until FindZts, run from the constructor, fills the list.
    IPNr->setEditText(QStringLiteral("Searching..."));
    label1->setBuddy(IPNr);

    label11 = named(new QLabel(QStringLiteral("COM port:"), group), "label11");
    COMPortLst = editableCombo(group, "COMPortLst", QStringLiteral("COM port"), 8);
    // One entry per serial port, COM1 first; the entry's index, 0 for COM1, is the port
    // connectSerial passes on.
    for (int n = 1; n <= Protocol::SerialPortCount; ++n)
        COMPortLst->addItem(QStringLiteral("COM%1").arg(n));
    label11->setBuddy(COMPortLst);

    Connect = named(new QPushButton(QStringLiteral("Connect"), group), "Connect", QStringLiteral("Connect"));

    // Caption on the left, the check mark on the right.
    EthernetBut = named(new QRadioButton(QStringLiteral("TCP"), group), "EthernetBut", QStringLiteral("TCP"));
    RS232But = named(new QRadioButton(QStringLiteral("RS232"), group), "RS232But", QStringLiteral("RS232"));
    for (QRadioButton *radio : {EthernetBut, RS232But})
        radio->setLayoutDirection(Qt::RightToLeft);
    // Set before the handlers are attached: no handler runs for the initial choice.
    EthernetBut->setChecked(true);

    auto *grid = new QGridLayout(group);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(IPNr, 0, 1);
    grid->addWidget(EthernetBut, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Connect, 0, 3);
    grid->addWidget(label11, 1, 0);
    grid->addWidget(COMPortLst, 1, 1, Qt::AlignLeft);
    grid->addWidget(RS232But, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    return group;
}

QGroupBox *Dravolink1::buildVersionGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("Version Info"), this), "VersionGroup");
    auto *form = new QFormLayout(group);
    // Value labels are at least thirteen digits wide, so the group keeps its width when versions
    // arrive.
    const int valueWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000000"));
    auto pair = [&](QLabel *&caption, const char *captionName, const QString &text, QLabel *&value,
                    const char *valueName) {
        caption = named(new QLabel(text, group), captionName);
        // The value label takes its caption's text as its accessible name.
        value = named(new QLabel(group), valueName, text);
        value->setMinimumWidth(valueWidth);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, value);
    };
    pair(label2, "label2", QStringLiteral("Release"), ReleaseLabel, "ReleaseLabel");
    pair(label3, "label3", QStringLiteral("uP version"), uPVersionLabel, "uPVersionLabel");
    pair(label5, "label5", QStringLiteral("FPGA version"), FPGAVersionLabel, "FPGAVersionLabel");
    pair(label4, "label4", QStringLiteral("Enet version"), EnetVersionLabel, "EnetVersionLabel");
    return group;
}

QGroupBox *Dravolink1::buildFileGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("File Info"), this), "FileGroup");
    label6 = named(new QLabel(QStringLiteral("Files:"), group), "label6");
    PrintFiles = editableCombo(group, "PrintFiles", QStringLiteral("Print files"), 20);
    label6->setBuddy(PrintFiles);
    label7 = named(new QLabel(QStringLiteral("Objects:"), group), "label7");
    ObjectsList = editableCombo(group, "ObjectsList", QStringLiteral("Print objects"), 20);
    label7->setBuddy(ObjectsList);
    ObjectEdit = named(new QPushButton(QStringLiteral("Edit object"), group), "ObjectEdit",
                       QStringLiteral("Edit object"));

    auto *grid = new QGridLayout(group);
    grid->addWidget(label6, 0, 0);
    grid->addWidget(PrintFiles, 0, 1);
    grid->addWidget(label7, 1, 0);
    grid->addWidget(ObjectsList, 1, 1);
    grid->addWidget(ObjectEdit, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // An empty row below takes the spare height and keeps the controls at the top.
    grid->setRowStretch(3, 1);
    return group;
}

QGroupBox *Dravolink1::buildCmdGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("Commands"), this), "CmdGroup");
    CmdBox = editableCombo(group, "CmdBox", QStringLiteral("Command"), 20);
    CmdBox->addItems({QStringLiteral("Select command..."), QStringLiteral("Start print"), QStringLiteral("Stop print"),
                      QStringLiteral("Update print buffer"), QStringLiteral("Purge")});
    CmdBox->setCurrentIndex(0);
    ParmsBut = named(new QPushButton(QStringLiteral("Set Parameters"), group), "ParmsBut",
                     QStringLiteral("Set Parameters"));
    // The messages of the CmdBox entries, position for position; never shown.
    CmdListBox = named(new QComboBox(group), "CmdListBox", QStringLiteral("Command messages"));
    // Paired by position with CmdBox: entry n there sends entry n here. Entry 0 of each is a
    // caption that is never sent.
    CmdListBox->addItems({QStringLiteral("Commands"), QLatin1String(Protocol::StartPrint), QLatin1String(Protocol::StopPrint),
                          QLatin1String(Protocol::UpdateBuffer), QLatin1String(Protocol::Purge)});
    CmdListBox->setEditable(true);
    // Never shown: only the entry at the index CmdBox sets is read.
    CmdListBox->setEditText(QStringLiteral("cmd list"));
    CmdListBox->setVisible(false);
    CmdListBox->setEnabled(false);

    auto *row = new QHBoxLayout(group);
    row->addWidget(CmdBox, 1);
    row->addWidget(ParmsBut);
    row->addWidget(CmdListBox);
    return group;
}

QGroupBox *Dravolink1::buildExampleGroup()
{
    auto *group = named(new QGroupBox(QStringLiteral("Demo"), this), "ExampleGroup");
    CmdList = named(new QListWidget(group), "CmdList", QStringLiteral("Demo log"));
    CmdList->addItems({QStringLiteral("Text object demo."), QStringLiteral("Updates a text object for each"),
                       QStringLiteral("print.")});
    CmdList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CmdList->setFocusPolicy(Qt::ClickFocus);
    CmdList->setBackgroundRole(QPalette::AlternateBase);
    {
        QPalette p = CmdList->palette();
        // The list's base takes the alternate-base colour, setting it apart from fields the
        // operator edits.
        p.setBrush(QPalette::Base, p.brush(QPalette::AlternateBase));
        CmdList->setPalette(p);
    }

    RunExample = named(new QPushButton(QStringLiteral("Run"), group), "RunExample", QStringLiteral("Run demo"));
    label8 = named(new QLabel(QStringLiteral("Text object:"), group), "label8");
    TextObjects = named(new QListWidget(group), "TextObjects", QStringLiteral("Text object"));
    TextObjects->addItems({QStringLiteral("Apples"), QStringLiteral("Oranges"), QStringLiteral("Bananas")});
    TextObjects->setFocusPolicy(Qt::ClickFocus);
    {
        QPalette p = TextObjects->palette();
        p.setBrush(QPalette::Base, p.brush(QPalette::Window));
        TextObjects->setPalette(p);
    }
    // Three entries, no scrolling.
    TextObjects->setFixedHeight(TextObjects->sizeHintForRow(0) * 3 + 2 * TextObjects->frameWidth());
    label8->setBuddy(TextObjects);
    // At least six rows tall, in rows of the height TextObjects uses.
    CmdList->setMinimumHeight(TextObjects->sizeHintForRow(0) * 6 + 2 * CmdList->frameWidth());

    auto *side = new QVBoxLayout;
    side->addWidget(RunExample);
    side->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) * 2);
    side->addWidget(label8);
    side->addWidget(TextObjects);
    side->addStretch(1);

    auto *row = new QHBoxLayout(group);
    row->addWidget(CmdList, 3);
    row->addLayout(side, 2);
    return group;
}

void Dravolink1::buildStatusBar()
{
    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar1"));
    bar->setSizeGripEnabled(false);

    auto panel = [bar](const char *name, const QString &accessibleName) {
        auto *label = named(new QLabel(bar), name, accessibleName);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return label;
    };
    ConnectStat = panel("ConnectStat", QStringLiteral("Connection state"));
    ConnectStat->setText(Disconnected);
    PrinterStatus = panel("PrinterStatus", QStringLiteral("Printer state"));
    PrintCounter = panel("PrintCounter", QStringLiteral("Print count"));
    SysTime = panel("SysTime", QStringLiteral("Controller time"));
    SysTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Ten digits plus the frame and margin on both sides; the printer state gets twice that width.
    const int counterWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000"))
        + 2 * PrintCounter->frameWidth() + 2 * PrintCounter->margin();
    PrintCounter->setFixedWidth(counterWidth);
    PrinterStatus->setFixedWidth(2 * counterWidth);
    SysTime->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00   00-00-0000 ")));

    bar->addWidget(ConnectStat, 1);
    bar->addWidget(PrinterStatus);
    bar->addWidget(PrintCounter);
    bar->addWidget(SysTime);
}

// ---------------------------------------------------------------------------------
// Connection panel and device search

void Dravolink1::FindZts()
{
    // The search lets events run; no transport change or connect may start meanwhile.
    QPointer<QWidget> focus = QApplication::focusWidget();
    ConnectGroup->setEnabled(false);
    ZT_Device.SearchZTs();
    ConnectGroup->setEnabled(true);
    // Disabling the group may move the focus elsewhere; it goes back to its widget if that widget
    // still exists.
    if (focus)
        focus->setFocus();

    // Clamped, so a negative count or one past the table never indexes outside ZTDevice.
    const int found = qBound(0, ZT_Device.FoundZTs, Protocol::MaxControllers);
    {
        const QSignalBlocker blocker(IPNr);
        IPNr->clear();
        for (int i = 0; i < found; ++i) {
            const auto &device = ZT_Device.ZTCon.ZTDevice.at(std::size_t(i));
            IPNr->addItem(device.Name + device.IP);
        }
        IPNr->addItem(SearchEntry);
    }
    if (found > 0) {
        {
            const QSignalBlocker blocker(IPNr);
            // Set to -1 silently, then to 0 with signals: the move to 0 always counts as a change,
            // so the handler runs even if 0 was current before.
            IPNr->setCurrentIndex(-1);
        }
        IPNr->setCurrentIndex(0);
        Connect->setEnabled(true);
    } else {
        // Only TCP needs a found device; on serial, Connect stays as it was.
        if (EthernetBut->isChecked())
            Connect->setEnabled(false);
        const QSignalBlocker blocker(IPNr);
        // Nothing selected, so selectedController gives -1 and a connect asks for a choice.
        IPNr->setCurrentIndex(-1);
        IPNr->setEditText(QStringLiteral("No devices found"));
    }
}

void Dravolink1::IPNr_SelectedIndexChanged(int)
{
    // FindZts only emits a change once a found device is at index 0, so choosing the search entry
    // does not search in a loop.
    if (IPNr->currentText() == SearchEntry)
        FindZts();
}

void Dravolink1::EthernetBut_CheckedChanged(bool checked)
{
    if (!checked)
        return;
    // Polling stops during the search; it restarts even when not connected, and then each tick
    // only starts the timer again.
    timer1.stop();
    IPNr->setEnabled(true);
    COMPortLst->setEnabled(false);
    IPNr->setFocus();
    FindZts();
    timer1.start();
}

void Dravolink1::RS232But_CheckedChanged(bool checked)
{
    if (!checked)
        return;
    timer1.stop();
    IPNr->setEnabled(false);
    COMPortLst->setEnabled(true);
    COMPortLst->setFocus();
    // A port is always offered, so serial needs no search before Connect is enabled.
    Connect->setEnabled(true);
    timer1.start();
}

namespace {
// The selected entry among the first `choices` of an editable box, or -1 when the box
// shows anything else: text typed over a selection does not change the selection, so
// taking it would connect somewhere other than the box reads.
int shownChoice(const QComboBox *box, int choices)
{
    const int i = box->currentIndex();
    if (i < 0 || i >= choices)
        return -1;
    // Example: with "COM3" selected and "COM12" typed over it, the index stays 2 but the texts
    // differ, so the result is -1.
    return box->currentText() == box->itemText(i) ? i : -1;
}
} // namespace

int Dravolink1::selectedController() const
{
    // Only found devices count, so the search entry and any text typed over a selection give -1.
    return shownChoice(IPNr, qMin(ZT_Device.FoundZTs, Protocol::MaxControllers));
}

// ---------------------------------------------------------------------------------
// Connecting and disconnecting

void Dravolink1::Connect_Click()
{
    ZTConnect();
    RunExample->setFocus();
}

void Dravolink1::ZTConnect()
{
    // One button for both: connected means disconnect.
    if (ZT_Device.connected)
        disconnectLink();
    else if (EthernetBut->isChecked())
        connectTcp();
    else
        connectSerial();
}

void Dravolink1::connectTcp()
{
    const int device = selectedController();
    if (device < 0) {
        showMessage(QStringLiteral("Choose a controller from the list."), Caption, false);
        return;
    }
    // Taken once; every password retry below goes to this address.
    const QString address = ZT_Device.ZTCon.ZTDevice.at(std::size_t(device)).IP;

    // Each connect starts with a fresh dialog; the earlier one is released through the event loop.
    if (Pass)
        Pass->deleteLater();
    Pass = new PasswordCtrl(QStringLiteral("..."), ZTPassword, this);
    // Asks again after a refused password until the login is accepted, the dialog is cancelled or
    // Connect gets no reply.
    while (!ZT_Device.connected) {
        if (Pass->exec() != QDialog::Accepted)
            return;
        // NoReply from Connect ends the attempt; nothing was opened to close.
        if (ZT_Device.Connect(true, address, tcpPort, ZTPassword) == Protocol::NoReply)
            return;
        ConnectStat->setText(Connecting);
        const int result = ZT_Device.ReceiveMsg();
        // No answer to the login: the link is closed, and the loop asks for the password again.
        if (result == Protocol::NoReply) {
            ZT_Device.Disconnect();
            ConnectStat->setText(Disconnected);
        } else if (result == Protocol::LoginAccepted) {
            enterConnected();
            if (!ZT_Device.connected)
                return; // lost while the connection was being set up; already told
        } else {
            // Any other reply refuses the login: log out, close, and ask again in a dialog titled
            // for the error.
            msg = QLatin1String(Protocol::Logout);
            ZT_Device.SendMsg(msg);
            ZT_Device.ReceiveMsg();
            ZT_Device.Disconnect();
            ConnectStat->setText(Disconnected);
            Pass->deleteLater();
            Pass = new PasswordCtrl(QStringLiteral("Password error"), ZTPassword, this);
        }
    }
}

void Dravolink1::connectSerial()
{
    const int port = shownChoice(COMPortLst, COMPortLst->count());
    if (port < 0) {
        showMessage(QStringLiteral("Choose a COM port from the list."), Caption, false);
        return;
    }
    // Serial has no login, so any result but NoReply counts as connected.
    if (ZT_Device.Connect(false, QString(), port, QString()) == Protocol::NoReply)
        return;
    enterConnected();
}

void Dravolink1::enterConnected()
{
    ConnectStat->setText(Connected);
    // Set before the lists are filled, since linkLost only reports a loss while connected.
    ZT_Device.connected = true;
    Connect->setText(QStringLiteral("Disconnect"));
    if (EthernetBut->isChecked())
        IPNr->setEnabled(false);
    else
        COMPortLst->setEnabled(false);
    VersionGroup->setEnabled(true);
    FileGroup->setEnabled(true);
    ExampleGroup->setEnabled(true);
    CmdGroup->setEnabled(true);
    EthernetBut->setEnabled(false);
    RS232But->setEnabled(false);

    // Version, files, then objects, each step stopping the rest on a lost link. Selecting a file
    // runs a handler that may already have dropped the link, hence the second test.
    for (auto fill : {&Dravolink1::SetVersionInfo, &Dravolink1::SetFileList, &Dravolink1::SetObjectList}) {
        (this->*fill)();
        if (dropIfLost() || !ZT_Device.connected)
            return;
    }
    TextObjects->setCurrentRow(0);
    timer1.start();
}

void Dravolink1::disconnectLink()
{
    timer1.stop();
    // A link already lost is let go without a logout, and dropIfLost tells the operator.
    if (dropIfLost())
        return;
    // Only TCP has a login to end.
    if (EthernetBut->isChecked()) {
        msg = QLatin1String(Protocol::Logout);
        ZT_Device.SendMsg(msg);
        ZT_Device.ReceiveMsg();
    }
    // A failure during the logout lands in lostText; it is taken before the panel is reset and
    // shown after.
    const QString unanswered = lostText;
    lostText.clear();
    enterDisconnected();
    if (!unanswered.isEmpty())
        showMessage(unanswered, QString(), true);
}

void Dravolink1::enterDisconnected()
{
    timer1.stop();
    if (EthernetBut->isChecked())
        IPNr->setEnabled(true);
    else
        COMPortLst->setEnabled(true);
    ZT_Device.Disconnect();
    ConnectStat->setText(Disconnected);
    ZT_Device.connected = false;
    Connect->setText(QStringLiteral("Connect"));
    FileGroup->setEnabled(false);
    ExampleGroup->setEnabled(false);
    VersionGroup->setEnabled(false);
    CmdGroup->setEnabled(false);
    EthernetBut->setEnabled(true);
    RS232But->setEnabled(true);
    setWindowTitle(Caption);
}

void Dravolink1::SetVersionInfo()
{
    ZT_Device.reqVersionInfo();
    // On a lost link the labels keep what they showed, and the caller drops the link.
    if (linkLost())
        return;
    ReleaseLabel->setText(ZT_Device.version.release);
    uPVersionLabel->setText(ZT_Device.version.uPVersion);
    FPGAVersionLabel->setText(ZT_Device.version.FPGAVersion);
    EnetVersionLabel->setText(ZT_Device.version.enetVersion);
    setWindowTitle(Caption + QStringLiteral(" - ") + ZT_Device.DeviceName);
}

namespace {
// Walks the fields of the link's last reply; stops at its end even when no result field
// comes, as after a failed exchange.
class FieldReader
{
public:
    // The count of separators is an upper bound on the fields, so reading stops even when no
    // result message comes: a reply with three ';' allows at most three reads.
    explicit FieldReader(Devices::ZT &link)
        : zt(link)
        , left(int(link.rcv.count(u';') + link.rcv.count(u':') + link.rcv.count(u'#')))
    {
    }
    // The next field of a data message; false at the result message or the reply's end.
    bool next(QString &field)
    {
        // Stops at the budget or at the result message, whichever comes first.
        if (left <= 0 || zt.atResultMessage())
            return false;
        --left;
        field = zt.ReadNextMsg();
        return true;
    }

private:
    Devices::ZT &zt;
    int left;
};

} // namespace

void Dravolink1::SetFileList()
{
    {
        // Cleared silently, so no selection handler runs on the emptied list.
        const QSignalBlocker blocker(PrintFiles);
        PrintFiles->clear();
    }
    ZT_Device.reqFileDir();
    if (linkLost())
        return;
    {
        const QSignalBlocker blocker(PrintFiles);
        FieldReader fields(ZT_Device);
        QString field;
        // Fields come in pairs: the first is skipped, the second is the name. A last field without
        // its pair is dropped.
        while (fields.next(field)) {
            QString name;
            if (!fields.next(name))
                break;
            PrintFiles->addItem(name);
        }
        // Always last, because the selection handler treats the last index as an upload.
        PrintFiles->addItem(NewFileEntry);
        // Nothing selected while the reply is read. The controller's file is selected below with
        // signals; the handler then finds it is already the controller's file and stops.
        PrintFiles->setCurrentIndex(-1);
        PrintFiles->clearEditText();
    }

    ZT_Device.reqStatusInfo();
    if (linkLost())
        return;
    // A name not in the list gives -1 and leaves nothing selected.
    const int current = PrintFiles->findText(ZT_Device.status.selectedFile);
    if (current >= 0)
        PrintFiles->setCurrentIndex(current);
}

void Dravolink1::SetObjectList()
{
    {
        const QSignalBlocker blocker(ObjectsList);
        ObjectsList->clear();
    }
    ZT_Device.reqObjectList();
    if (linkLost())
        return;
    {
        const QSignalBlocker blocker(ObjectsList);
        FieldReader fields(ZT_Device);
        QString field;
        int slot = 1;
        // Each object is four fields: one skipped, then type, number and name. They fill slots 1
        // to MaxObjects, and objects past that are not listed.
        while (slot <= MaxObjects && fields.next(field)) {
            QString kind, number, name;
            fields.next(kind);
            fields.next(number);
            fields.next(name);
            qint32 value = 0;
            // A missing field or one that is not a 32-bit number gives 0.
            ObjectType[std::size_t(slot)] = Devices::assignInt32(kind, value) ? value : 0;
            value = 0;
            ObjectNr[std::size_t(slot)] = Devices::assignInt32(number, value) ? value : 0;
            ObjectsList->addItem(name);
            ++slot;
        }
        ObjectsList->setCurrentIndex(-1);
        ObjectsList->clearEditText();
    }
    // Selected with signals, so the first object's data is asked for at once.
    if (ObjectsList->count() > 0)
        ObjectsList->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------
// A lost controller

void Dravolink1::linkReport(const QString &text, const QString &caption)
{
    if (ZT_Device.connected && ZT_Device.exchangeFailed()) {
        // A failed exchange means a lost controller; the window tells the operator once,
        // when it has let go of the link.
        if (lostText.isEmpty())
            lostText = text;
        return;
    }
    // Anything else (a file or value the link would not send) is told at once.
    ++reportsShown;
    // reportsShown, raised just above, lets uploadNewFile see whether a failure was already shown
    // in words.
    showMessage(text, caption, true);
}

bool Dravolink1::linkLost() const
{
    // Lost means connected yet either a failure is held or the port is closed; a link that is not
    // connected is never lost.
    return ZT_Device.connected && (!lostText.isEmpty() || !ZT_Device.isOpen());
}

bool Dravolink1::dropIfLost()
{
    if (!linkLost())
        return false;
    // Without a held message, a closed port gets a general text.
    const QString text = lostText.isEmpty() ? QStringLiteral("The connection to the controller is closed.") : lostText;
    lostText.clear();
    // Nothing is sent on a dead link: no logout.
    enterDisconnected();
    showMessage(text, QStringLiteral("Connection lost"), true);
    return true;
}

void Dravolink1::showMessage(const QString &text, const QString &caption, bool warning)
{
    // Runs its own event loop until dismissed; a pending poll waits unless a PollPause has stopped
    // it.
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, caption, text, QMessageBox::Ok, this);
    box.exec();
}

// ---------------------------------------------------------------------------------
// Polling

void Dravolink1::timer1_Tick()
{
    // Stopped while working, so a slow exchange has no ticks queued behind it; it restarts at the
    // end unless the link was dropped.
    timer1.stop();
    // An editor's exchanges may have failed while its dialog was open.
    if (dropIfLost())
        return;
    if (ZT_Device.connected) {
        const auto &status = ZT_Device.status;
        // The status is asked for only while EnetConn is set; otherwise the labels keep what they
        // show.
        if (ZT_Device.EnetConn) {
            ZT_Device.reqStatusInfo();
            if (dropIfLost())
                return;
            if (status.printActive) {
                PrinterStatus->setText(QStringLiteral("printer active"));
                PrintCounter->setText(QString::number(status.printCount));
            } else {
                PrinterStatus->setText(QStringLiteral("printer inactive"));
                PrintCounter->clear();
            }
            // The time label changes only when the minute differs from the last one shown.
            if (status.sysTime.minute != oldMinute) {
                SysTime->setText(status.sysTime.time + QStringLiteral("   ") + status.sysTime.date);
                oldMinute = status.sysTime.minute;
            }
        }
        if (DemoRunning) {
            if (ZT_Device.EnetConn) {
                // One update per change of the count: going from 41 to 43 between two ticks gives
                // a single update.
                if (status.printCount != oldprintCount) {
                    UpdateTextObject();
                    oldprintCount = status.printCount;
                }
            } else {
                // Waiting for a print may outlast the read bound; that alone is no fault.
                msg = QLatin1String(Protocol::WaitNext);
                ZT_Device.SendMsg(msg);
                const int result = ZT_Device.ReceiveMsg();
                // NoReply with the port still open is only a timeout: the held failure is
                // forgotten, so dropIfLost below keeps the link. A result of 0 means a print came,
                // and the demo updates.
                if (result == Protocol::NoReply && ZT_Device.isOpen())
                    lostText.clear();
                else if (result == 0)
                    UpdateTextObject();
            }
            if (dropIfLost())
                return;
        }
    }
    timer1.start();
}

// ---------------------------------------------------------------------------------
// Print files, objects, editors and the demo

class Dravolink1::PollPause
{
public:
    explicit PollPause(Dravolink1 &window) : w(window)
    {
        // Counted, so nested pauses restart the timer only when the outermost ends, and only while
        // connected.
        ++w.pollPauses;
        w.timer1.stop();
    }
    ~PollPause()
    {
        if (--w.pollPauses == 0 && w.ZT_Device.connected)
            w.timer1.start();
    }
    PollPause(const PollPause &) = delete;
    PollPause &operator=(const PollPause &) = delete;

private:
    Dravolink1 &w;
};

void Dravolink1::PrintFiles_SelectedIndexChanged(int index)
{
    if (!ZT_Device.connected)
        return;
    // No poll between this handler's messages, nor while its dialogs are open.
    const PollPause pause(*this);
    // Asks which file the controller prints, so choosing that file again does nothing.
    ZT_Device.reqStatusInfo();
    if (dropIfLost())
        return;
    const int current = PrintFiles->findText(ZT_Device.status.selectedFile);
    // -1 is no selection, as while SetFileList rebuilds the list.
    if (index < 0 || index == current)
        return;
    // The last entry, placed by SetFileList, starts an upload; any other selects a stored file.
    if (index == PrintFiles->count() - 1)
        uploadNewFile();
    else
        selectStoredFile(index);
    dropIfLost();
}

// A print file chosen on disk and its font file go to the controller, which then prints
// the new file.
void Dravolink1::uploadNewFile()
{
    ConnectStat->setText(SendingFile);
    // Without a chooser set, this counts as a cancelled choice.
    const QString file = openFileDialog1 ? openFileDialog1(this) : QString();
    if (file.isEmpty()) {
        ConnectStat->setText(Connected);
        return;
    }
    const QFileInfo chosen(file);
    // The font file sits beside the print file, with the last extension replaced: /data/LABEL.prn
    // gives /data/LABEL.fnt.
    const QString font = chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".fnt"));
    if (!QFileInfo(font).isFile()) {
        showMessage(QStringLiteral("ZT font file (*.fnt) not found"), QString(), true);
        ConnectStat->setText(Connected);
        return;
    }

    UploadProgress progress(this, uploadProgressAfterMs);
    // Print file first, then its font; the first failure ends both.
    for (const QString &path : {file, font}) {
        const int told = reportsShown;
        const int result = uploadFile(path, progress);
        if (linkLost())
            return;
        if (result != 0) {
            // A file the link refused before sending it was already told in words; the
            // bare number would only be a second box for the same failure.
            if (reportsShown == told)
                showMessage(QString::number(result), QLatin1String(Protocol::UploadFailedCaption), true);
            ConnectStat->setText(Connected);
            return;
        }
    }

    // The name under which the controller stored the print file. The link announced it
    // only after checking that it holds none of the protocol's separators.
    const QString name = chosen.fileName().section(u'.', 0, 0).toUpper();
    // The part before the first dot, upper-cased: label.v2.prn selects LABEL.
    msg = QLatin1String(Protocol::SelectFilePrefix) + name + Protocol::MessageEnd;
    ZT_Device.SendMsg(msg);
    const int result = ZT_Device.ReceiveMsg();
    if (linkLost())
        return;
    // A refused selection is shown, but the lists are still read again.
    if (result != 0)
        showMessage(QStringLiteral("Filename error"), QStringLiteral("File error"), true);

    SetFileList();
    if (lostMidway())
        return;
    SetObjectList();
    if (lostMidway())
        return;
    ConnectStat->setText(Connected);
}

// One file through SendFile with the progress dialog up while its data goes out.
int Dravolink1::uploadFile(const QString &path, UploadProgress &progress)
{
    const QString shown = QFileInfo(path).fileName();
    // A report with nothing sent opens the dialog for this file, and later reports move it. The
    // callback holds a reference to progress, so it is cleared before this returns.
    ZT_Device.setUploadProgress([&progress, shown](qint64 sent, qint64 total) {
        if (sent == 0)
            progress.begin(shown, total);
        else
            progress.advance(sent, total);
    });
    const int result = ZT_Device.SendFile(path);
    ZT_Device.setUploadProgress({});
    progress.end();
    return result;
}

void Dravolink1::selectStoredFile(int index)
{
    // Selecting a file always stops printing first; both results are of no concern here.
    msg = QLatin1String(Protocol::StopPrint);
    ZT_Device.SendMsg(msg);
    ZT_Device.ReceiveMsg();
    if (linkLost())
        return;
    // The list's own text names the file, as SetFileList took it from the controller.
    msg = QLatin1String(Protocol::SelectFilePrefix) + PrintFiles->itemText(index) + Protocol::MessageEnd;
    ZT_Device.SendMsg(msg);
    ZT_Device.ReceiveMsg();
    if (linkLost())
        return;
    SetObjectList();
}

// After a step that may run this handler nested (a list selecting its entry): that run
// may already have let go of a lost link and told the operator.
bool Dravolink1::lostMidway() const
{
    return linkLost() || !ZT_Device.connected;
}

void Dravolink1::CmdBox_SelectedIndexChanged(int index)
{
    if (index <= 0 || !ZT_Device.connected)
        return;
    // The hidden box's entry at the same position gives the message.
    CmdListBox->setCurrentIndex(index);
    msg = CmdListBox->currentText();
    ZT_Device.SendMsg(msg);
    const int result = ZT_Device.ReceiveMsg();
    // A link that died has its own box; the -1 it caused needs none.
    if (!dropIfLost() && result != 0)
        showMessage(QString::number(result), QStringLiteral("Error response"), true);
    // Back to the caption entry, whose index this handler ignores, so the same command can be
    // chosen again.
    CmdBox->setCurrentIndex(0);
}

void Dravolink1::ObjectsList_SelectedIndexChanged(int index)
{
    // Without a selected entry there is no object to ask for.
    if (!ZT_Device.connected || index < 0 || index >= MaxObjects)
        return;
    const PollPause pause(*this);
    // List index 0 is slot 1, since slots start at 1.
    const auto slot = std::size_t(index + 1);
    ZT_Device.reqObjectData(ObjectType[slot], ObjectNr[slot]);
    dropIfLost();
}

void Dravolink1::ObjectEdit_Click()
{
    // The object editors come later.
}

void Dravolink1::ParmsBut_Click()
{
    // The print-parameters dialog comes later.
}

void Dravolink1::RunExample_Click()
{
    // The demo comes later.
}

void Dravolink1::UpdateTextObject()
{
    // One demo update; comes with the demo.
}

} // namespace Dravolink
