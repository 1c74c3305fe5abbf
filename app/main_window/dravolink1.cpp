/*
 * Builds the main window and sizes it for good. The constructor copies the settings into members,
 * builds the control groups, status bar, traffic, session, line overview and menus in a fixed
 * order, then attaches the handlers. Each group builder fills member pointers and returns its
 * group; buildControls places the groups in one column. The groups start disabled, and the window
 * is fixed at its size hint once everything is in. Status bar panels get widths from the font, so
 * changing values do not resize them.
 */
#include "app/main_window/dravolink1.h"
#include "app/main_window/dravolink1_internal.h"
#include "app/main_window/demo_panel.h"
#include "app/line/line_overview.h"
#include "app/traffic/traffic_view.h"

#include "app/widgets/enter_presses_button.h"
#include "app/widgets/own_name_combo_box.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QStatusBar>
#include <QStyle>
#include <QThread>

#include <algorithm>

namespace Dravolink {

namespace {

// An editable combo box whose typed text never becomes an entry of its own.
QComboBox *editableCombo(QWidget *parent, const char *name, const QString &accessibleName, int minimumChars)
{
    // NoInsert keeps typed text from becoming an entry on Enter.
    // AdjustToMinimumContentsLengthWithIcon sizes the box by minimumChars rather than by its
    // longest entry, so a long entry cannot widen the fixed window.
    auto *box = named(new QComboBox(parent), name, accessibleName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(minimumChars);
    return box;
}

} // namespace

// The line overview's endpoints and timeouts start as copies of the same settings but are kept in
// members of their own.
Dravolink1::Dravolink1(const Settings &settings, QWidget *parent)
    : QMainWindow(parent)
    , endpoints(settings.endpoints)
    , timeouts(settings.timeouts)
    , serialDevices(settings.serialDevices)
    , tcpPort(settings.tcpPort)
    , uploadProgressAfterMs(settings.uploadProgressAfterMs)
    , lineEndpoints(settings.endpoints)
    , lineTimeouts(settings.timeouts)
    , linePassword(settings.linePassword)
    , lineJob(settings.lineJob)
{
    setObjectName(QStringLiteral("Dravolink1"));
    setWindowTitle(Caption);
    // Fixed border: no resizing, no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // Must come first: the connects below use the widgets it creates.
    buildControls(settings.demoLogLines);
    buildStatusBar();
    buildTraffic(settings.traffic);
    buildSession();
    buildLineOverview();
    buildMenus();
    EnterPressesButton::install(this);

    connect(Connect, &QPushButton::clicked, this, &Dravolink1::Connect_Click);
    connect(EthernetBut, &QRadioButton::toggled, this, &Dravolink1::EthernetBut_CheckedChanged);
    connect(RS232But, &QRadioButton::toggled, this, &Dravolink1::RS232But_CheckedChanged);
    // Attached after the builders have filled and set these boxes, so those first changes run no
    // handler.
    connect(IPNr, &QComboBox::currentIndexChanged, this, &Dravolink1::IPNr_SelectedIndexChanged);
    connect(PrintFiles, &QComboBox::currentIndexChanged, this, &Dravolink1::PrintFiles_SelectedIndexChanged);
    connect(ObjectsList, &QComboBox::currentIndexChanged, this, &Dravolink1::ObjectsList_SelectedIndexChanged);
    connect(CmdBox, &QComboBox::currentIndexChanged, this, &Dravolink1::CmdBox_SelectedIndexChanged);
    connect(ObjectEdit, &QPushButton::clicked, this, &Dravolink1::ObjectEdit_Click);
    connect(ParmsBut, &QPushButton::clicked, this, &Dravolink1::ParmsBut_Click);

    // Every group but the connection controls starts disabled; the COM port box does too, with TCP
    // checked at the start.
    VersionGroup->setEnabled(false);
    FileGroup->setEnabled(false);
    ExampleGroup->setEnabled(false);
    COMPortLst->setEnabled(false);
    CmdGroup->setEnabled(false);

    oldMinute = 0;

    fillComPorts();

    restoreRemembered();
    // The list fills once the search has ended; the window is up meanwhile.
    FindZts();

    // Last, once every widget and the status bar are in, so the fixed size fits them all; with the
    // window flags above, the window cannot be resized.
    setFixedSize(sizeHint());
}

// Breaks the traffic window's and the search's connections to this window, so neither reaches a
// window that is being destroyed.
Dravolink1::~Dravolink1()
{
    // The traffic window goes with the window's children, after its members.
    if (trafficView)
        disconnect(trafficView, nullptr, this, nullptr);
    // A search under way ends by itself; what it finds has nowhere to go.
    if (search)
        search->disconnect(this);
}

// ---------------------------------------------------------------------------------
// Controls

void Dravolink1::buildControls(int demoLogLines)
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);

    ConnectGroup = buildConnectGroup();
    VersionGroup = buildVersionGroup();
    FileGroup = buildFileGroup();
    CmdGroup = buildCmdGroup();
    groupBox1 = named(new QGroupBox(central), "groupBox1");
    groupBox1->setFlat(true);
    groupBox1->setFocusPolicy(Qt::NoFocus);
    // The panel gets this window as its host. Its parent is the window itself, but adding it to
    // the column's layout re-parents it to the central widget.
    ExampleGroup = new DemoPanel(*this, demoLogLines, this);

    auto *middle = new QHBoxLayout;
    middle->addWidget(VersionGroup);
    // The file group takes any spare width; the version group keeps its own.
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
    // The disambiguation lets translators word this group's "Connect" apart from the button's.
    auto *group = named(new QGroupBox(tr("Connect", "group of the connection controls"), this), "ConnectGroup");

    label1 = named(new QLabel(tr("IP Device:"), group), "label1");
    IPNr = editableCombo(group, "IPNr", tr("IP device"), 28);
    // Shown as edit text, not as an entry; the box has no items yet.
    IPNr->setEditText(tr("Searching..."));
    label1->setBuddy(IPNr);

    label11 = named(new QLabel(tr("COM port:"), group), "label11");
    COMPortLst = editableCombo(group, "COMPortLst", tr("COM port"), 8);
    label11->setBuddy(COMPortLst);

    // Buttons are known by their captions, which change ("Connect", "Disconnect").
    Connect = named(new QPushButton(tr("Connect"), group), "Connect");

    // Caption on the left, the check mark on the right.
    EthernetBut = named(new QRadioButton(QStringLiteral("TCP"), group), "EthernetBut");
    RS232But = named(new QRadioButton(QStringLiteral("RS232"), group), "RS232But");
    for (QRadioButton *radio : {EthernetBut, RS232But})
        radio->setLayoutDirection(Qt::RightToLeft);
    // Set before the handlers are attached: no handler runs for the initial choice.
    EthernetBut->setChecked(true);

    // Row 0 holds the IP device, the TCP choice and Connect; row 1 holds the COM port and the
    // RS232 choice. Only the box column stretches.
    auto *grid = new QGridLayout(group);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(IPNr, 0, 1);
    grid->addWidget(EthernetBut, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Connect, 0, 3);
    grid->addWidget(label11, 1, 0);
    grid->addWidget(COMPortLst, 1, 1);
    grid->addWidget(RS232But, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    return group;
}

QGroupBox *Dravolink1::buildVersionGroup()
{
    auto *group = named(new QGroupBox(tr("Version Info"), this), "VersionGroup");
    auto *form = new QFormLayout(group);
    // The width of thirteen digits: every value label keeps at least this width, even while empty.
    const int valueWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000000"));
    // Takes the member pointers by reference, so each call both creates and stores its caption and
    // value labels.
    auto pair = [&](QLabel *&caption, const char *captionName, const QString &text, QLabel *&value,
                    const char *valueName) {
        caption = named(new QLabel(text, group), captionName);
        value = named(new QLabel(group), valueName);
        makeValueLabel(value, text);
        value->setMinimumWidth(valueWidth);
        // The operator can select a version and copy it.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, value);
    };
    pair(label2, "label2", tr("Release"), ReleaseLabel, "ReleaseLabel");
    pair(label3, "label3", tr("uP version"), uPVersionLabel, "uPVersionLabel");
    pair(label5, "label5", tr("FPGA version"), FPGAVersionLabel, "FPGAVersionLabel");
    pair(label4, "label4", tr("Enet version"), EnetVersionLabel, "EnetVersionLabel");
    return group;
}

QGroupBox *Dravolink1::buildFileGroup()
{
    auto *group = named(new QGroupBox(tr("File Info"), this), "FileGroup");
    label6 = named(new QLabel(tr("Files:"), group), "label6");
    PrintFiles = editableCombo(group, "PrintFiles", tr("Print files"), 20);
    label6->setBuddy(PrintFiles);
    label7 = named(new QLabel(tr("Objects:"), group), "label7");
    ObjectsList = editableCombo(group, "ObjectsList", tr("Print objects"), 20);
    label7->setBuddy(ObjectsList);
    ObjectEdit = named(new QPushButton(tr("Edit object"), group), "ObjectEdit");

    auto *grid = new QGridLayout(group);
    grid->addWidget(label6, 0, 0);
    grid->addWidget(PrintFiles, 0, 1);
    grid->addWidget(label7, 1, 0);
    grid->addWidget(ObjectsList, 1, 1);
    grid->addWidget(ObjectEdit, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // An empty last row takes the spare height, which keeps the three rows at the top.
    grid->setRowStretch(3, 1);
    return group;
}

QGroupBox *Dravolink1::buildCmdGroup()
{
    auto *group = named(new QGroupBox(tr("Commands"), this), "CmdGroup");
    CmdBox = editableCombo(group, "CmdBox", tr("Command"), 20);
    giveOwnAccessibleName(CmdBox); // no label stands beside it to name it
    // Entry 0 is only a prompt; entries 1 to 4 are the commands.
    CmdBox->addItems({tr("Select command..."), tr("Start print"), tr("Stop print"), tr("Update print buffer"),
                      tr("Purge")});
    CmdBox->setCurrentIndex(0);
    ParmsBut = named(new QPushButton(tr("Set Parameters"), group), "ParmsBut");
    // The messages of the CmdBox entries, position for position; never shown.
    CmdListBox = named(new QComboBox(group), "CmdListBox", tr("Command messages"));
    using PrintCommand = Devices::ControllerSession::PrintCommand;
    // A placeholder at index 0 matches CmdBox's prompt, so one index picks the same command in
    // both: index 2, "Stop print", pairs with the Stop message.
    CmdListBox->addItem(QStringLiteral("Commands"));
    for (const PrintCommand command :
         {PrintCommand::Start, PrintCommand::Stop, PrintCommand::UpdateBuffer, PrintCommand::Purge})
        CmdListBox->addItem(Devices::ControllerSession::commandMessage(command));
    CmdListBox->setEditable(true);
    CmdListBox->setEditText(QStringLiteral("cmd list"));
    // A hidden widget takes no room in its layout, so adding it to the row costs no space.
    CmdListBox->setVisible(false);
    CmdListBox->setEnabled(false);

    auto *row = new QHBoxLayout(group);
    row->addWidget(CmdBox, 1);
    row->addWidget(ParmsBut);
    row->addWidget(CmdListBox);
    return group;
}

void Dravolink1::buildStatusBar()
{
    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar1"));
    // The window has a fixed size, so there is nothing to resize.
    bar->setSizeGripEnabled(false);

    auto panel = [bar](const char *name, const QString &meaning) {
        auto *label = named(new QLabel(bar), name);
        makeValueLabel(label, meaning);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return label;
    };
    ConnectStat = panel("ConnectStat", tr("Connection state"));
    showValue(ConnectStat, Disconnected());
    PrinterStatus = panel("PrinterStatus", tr("Printer state"));
    PrintCounter = panel("PrintCounter", tr("Print count"));
    SysTime = panel("SysTime", tr("Controller time"));
    SysTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Ten digits plus the frame and margin on both sides: with a 7-pixel digit, a 1-pixel frame
    // and no margin, that is 70 + 2 = 72.
    const int counterWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000"))
        + 2 * PrintCounter->frameWidth() + 2 * PrintCounter->margin();
    // Fixed in both directions: a new count, with every print, then repaints its own panel
    // only; a panel that may change size makes the status bar repaint all of them.
    const int panelHeight = ConnectStat->sizeHint().height();
    PrintCounter->setFixedSize(counterWidth, panelHeight);
    // Room for either state, in whichever language the window speaks.
    const int stateWidth = std::max(fontMetrics().horizontalAdvance(tr("printer active")),
                                    fontMetrics().horizontalAdvance(tr("printer inactive")))
        + 2 * PrinterStatus->frameWidth() + 2 * PrinterStatus->margin() + fontMetrics().averageCharWidth();
    // At least twice the counter's width, wider when either translated state needs more: a counter
    // of 72 and a state of 150 give 150.
    PrinterStatus->setFixedSize(std::max(2 * counterWidth, stateWidth), panelHeight);
    SysTime->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00   00-00-0000 ")));
    // Every state shows whole, in whichever language the window speaks.
    int stateTextWidth = 0;
    // The widest of the five states decides the minimum width.
    for (const QString &state : {Disconnected(), Connecting(), Connected(), SendingFile(), Running()})
        stateTextWidth = std::max(stateTextWidth, fontMetrics().horizontalAdvance(state));
    ConnectStat->setMinimumWidth(stateTextWidth + 2 * ConnectStat->frameWidth() + 2 * ConnectStat->margin()
                                 + fontMetrics().averageCharWidth());

    // The connection state takes the spare width; the other panels keep the sizes set above.
    bar->addWidget(ConnectStat, 1);
    bar->addWidget(PrinterStatus);
    bar->addWidget(PrintCounter);
    bar->addWidget(SysTime);
}

} // namespace Dravolink
