// The main window against controllers on loopback: start and device search, the choice
// of transport, connecting (TCP with login, RS232), disconnecting, status polling and a
// controller lost while connected. What the controller received is compared in order.
#include "app/main_window/dravolink1.h"
#include "app/main_window/password_ctrl.h"
#include "tests/app/window_fixture.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTimer>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using namespace WindowTest;
using Dravolink::Dravolink1;
using TestSupport::ScriptedPeer;

namespace {

// The enabled state of the controls that Connecting and Disconnecting switch.
struct Enabled {
    // groups stands for all four group boxes that compareState checks, and radios for both
    // transport buttons, so the two radio buttons are always expected to agree with each other.
    bool groups, ipNr, comPort, radios;
};

// Compares each control's isEnabled with the flags in e. A failing QCOMPARE returns only from this
// helper, so the calling test function keeps running after a mismatch and reports any later
// failures as well.
void compareState(Dravolink1 &w, const Enabled &e)
{
    // All four groups must share one state: connecting turns every one of them on, and
    // disconnecting or losing the controller turns every one of them off.
    for (const char *group : {"VersionGroup", "FileGroup", "ExampleGroup", "CmdGroup"})
        QCOMPARE(child<QGroupBox>(w, group)->isEnabled(), e.groups);
    QCOMPARE(child<QComboBox>(w, "IPNr")->isEnabled(), e.ipNr);
    QCOMPARE(child<QComboBox>(w, "COMPortLst")->isEnabled(), e.comPort);
    QCOMPARE(child<QRadioButton>(w, "EthernetBut")->isEnabled(), e.radios);
    QCOMPARE(child<QRadioButton>(w, "RS232But")->isEnabled(), e.radios);
}

// Replies of the scripted controller.
const QByteArray StatusReply = "STA;0;1;0;0;LABEL2;0;0;42;0;0;9;5;0;1;2;2024#RES;0#";
// The four fields before the result message fill the version labels in order: ReleaseLabel shows
// R1.20, uPVersionLabel shows uP 2.3, FPGAVersionLabel shows FPGA 4.5 and EnetVersionLabel shows
// EN 6.7, as rs232ConnectAndDisconnect checks.
const QByteArray VersionReply = "VER:R1.20;uP 2.3;FPGA 4.5;EN 6.7#RES;0#";
// The name Line3 ends up in the window title after the separator, so the connected title reads
// "... - Line3".
const QByteArray NameReply = "device name;Line3#RES;0#";
// Two files, then the result message that ends the list. The window makes LABEL2 current, which is
// also the name that StatusReply carries.
const QByteArray DirReply = "DIR;LABEL1#DIR;LABEL2#RES;0#";
// Each entry's first two fields come back in the object data request: selecting Title sends
// "REQ:object data;0;1#" and selecting Count sends "REQ:object data;1;3#". The third field is the
// name shown in ObjectsList.
const QByteArray ObjectListReply = "OBJ;0;1;Title#OBJ;1;3;Count#RES;0#";
// A bare result with no data lines. As the reply to the file or object list, it stands for an
// empty list.
const QByteArray Ok = "RES;0#";

// The connection sequence from the versions to the object list, as the controller must
// receive it, answered with the given file and object lists.
ScriptedPeer &upToObjectList(ScriptedPeer &peer, const QByteArray &dirReply = DirReply,
                             const QByteArray &objectListReply = ObjectListReply)
{
    // Chains the peer's expectations in the order the window must send them, with status asked
    // twice between the file list and the object list. The opening status probe is not part of
    // this chain, so callers script it first. The peer is returned so that callers can append more
    // expectations.
    return peer.expect("REQ:version#").send(VersionReply)
        .expect("REQ:device name#").send(NameReply)
        .expect("REQ:dir#").send(dirReply)
        .expect("REQ:status#").send(StatusReply)
        .expect("REQ:status#").send(StatusReply)
        .expect("REQ:object list#").send(objectListReply);
}

// Must name exactly the requests that upToObjectList expects, in the same order, because
// peer.received() is compared byte for byte with strings built from it.
const QByteArray UpToObjectListSent = "REQ:version#REQ:device name#REQ:dir#REQ:status#REQ:status#"
                                      "REQ:object list#";

// The whole connection sequence from the versions on, the first object's data last.
ScriptedPeer &connectionSequence(ScriptedPeer &peer)
{
    // With ObjectListReply the first entry is "OBJ;0;1;Title", so the window follows the list at
    // once with the data request for 0;1.
    return upToObjectList(peer).expect("REQ:object data;0;1#").send(Ok);
}

// Everything connectionSequence expects, concatenated. Callers put the opening "REQ:status#" probe
// in front of it.
const QByteArray SequenceSent = UpToObjectListSent + "REQ:object data;0;1#";

// Chooses RS232 on COM port `index` and connects.
void connectRs232(Dravolink1 &w, int index)
{
    // RS232 is chosen first. After this click the COM box and Connect are enabled, which
    // switchToRs232AndBack checks, and only then are the port chosen and Connect pressed.
    child<QRadioButton>(w, "RS232But")->click();
    child<QComboBox>(w, "COMPortLst")->setCurrentIndex(index);
    // The click runs synchronously, but the exchanges it starts need an event loop, so every
    // caller settles the window afterwards.
    child<QPushButton>(w, "Connect")->click();
}

// What a connection sends from "REQ:MAC#" on, before the first poll.
QStringList tcpConnectionRequests(const QString &firstObject)
{
    // The UDP MAC request comes first, then the login, where the password appears as *** in the
    // recorded requests. After that comes the same sequence that RS232 sends, minus the opening
    // status probe. The first object's arguments are passed in because they depend on the
    // simulator's object list.
    return {"udp REQ:MAC#", "tcp CMD:C;***#", "tcp REQ:version#", "tcp REQ:device name#", "tcp REQ:dir#",
            "tcp REQ:status#", "tcp REQ:status#", "tcp REQ:object list#", "tcp REQ:object data;" + firstObject + "#"};
}

int countOf(const QStringList &list, const QString &item)
{
    // QStringList::count returns qsizetype. It is narrowed to int so the result can be compared
    // with plain int literals.
    return int(list.count(item));
}

} // namespace

// Each private slot is one test function, and each _data slot supplies the rows of the test
// function named before it. The rows run as separate cases, each with its own window and its own
// peer or simulator.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and every data row. Each case therefore starts
    // from TestSupport's defaults rather than from what the previous case left behind.
    void init() { TestSupport::startFromDefaults(); }
    void startWithoutControllers();
    void layoutAndInitialState();
    void switchToRs232AndBack();
    void typedAddressIsNeverUsed_data();
    void typedAddressIsNeverUsed();
    void rs232ConnectAndDisconnect();
    void rs232ControllerLost();
    void emptyObjectListSendsNoRequest();
    void objectListEndsAtTableSize();
    void namesHoldingResultLetters();
    void startWithTwoControllers();
    void tcpConnectAndDisconnect();
    void closingWhileConnectedSendsNothing();
    void wrongPassword_data();
    void wrongPassword();
    void noValidReplyToLogin();
    void statusBar();
    void tcpControllerLost_data();
    void tcpControllerLost();
    void rs232ConnectionToSimulator_data();
    void rs232ConnectionToSimulator();
};

void TestMainWindow::startWithoutControllers()
{
    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    auto *ipNr = child<QComboBox>(w, "IPNr");
    // The combo box is editable. "No devices found" is only its edit text, not an entry, so
    // currentIndex is -1 and the only real entry is "Search...".
    QCOMPARE(ipNr->currentText(), QStringLiteral("No devices found"));
    QCOMPARE(ipNr->currentIndex(), -1);
    QCOMPARE(entries(ipNr), QStringList{QStringLiteral("Search...")});
    // With nothing found there is nothing to connect to, so Connect stays disabled until a search
    // finds a controller or RS232 is chosen.
    QVERIFY(!child<QPushButton>(w, "Connect")->isEnabled());
    QVERIFY(child<QRadioButton>(w, "EthernetBut")->isChecked());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink"));
}

void TestMainWindow::layoutAndInitialState()
{
    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Not resizable, no maximize button.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));

    // The initial state is: groups off, the address box on, the COM box off, and both transport
    // buttons on, because Ethernet is the default transport.
    compareState(w, {false, true, false, true});
    auto *com = child<QComboBox>(w, "COMPortLst");
    // The seven fixed port names. rs232ConnectionToSimulator shows that devices the system reports
    // are appended after COM7, starting at index 7.
    QCOMPARE(entries(com), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7"}));
    QCOMPARE(com->currentText(), QStringLiteral("COM1"));
    QVERIFY(!child<QRadioButton>(w, "RS232But")->isChecked());

    auto *cmdListBox = child<QComboBox>(w, "CmdListBox");
    QVERIFY(cmdListBox->isHidden());
    QVERIFY(!cmdListBox->isEnabled());
    // The hidden box holds the raw messages in the same order as the visible CmdBox entries after
    // its prompt. Start print maps to CMD:R#, Stop print to CMD:S#, Update print buffer to CMD:U#
    // and Purge to CMD:P#.
    QCOMPARE(entries(cmdListBox), (QStringList{"Commands", "CMD:R#", "CMD:S#", "CMD:U#", "CMD:P#"}));
    QCOMPARE(entries(child<QComboBox>(w, "CmdBox")),
             (QStringList{"Select command...", "Start print", "Stop print", "Update print buffer", "Purge"}));
    QCOMPARE(child<QComboBox>(w, "CmdBox")->currentText(), QStringLiteral("Select command..."));
    QCOMPARE(child<QPushButton>(w, "RunExample")->text(), QStringLiteral("Run"));
    // The log starts with three lines, the demo's heading first. The demo tests rely on this count
    // before Run replaces the log.
    QCOMPARE(child<QListWidget>(w, "CmdList")->count(), 3);
    QCOMPARE(child<QListWidget>(w, "CmdList")->item(0)->text(), QStringLiteral("Text object demo."));
    // Three text objects. The demo tests name them Apples, Oranges and Bananas and cycle the
    // highlight through them.
    QCOMPARE(child<QListWidget>(w, "TextObjects")->count(), 3);

    // Status bar: four panels, the first takes the free width, PrinterStatus is twice PrintCounter.
    auto *bar = child<QStatusBar>(w, "statusBar1");
    QVERIFY(!bar->isSizeGripEnabled());
    auto *connectStat = child<QLabel>(w, "ConnectStat");
    auto *printerStatus = child<QLabel>(w, "PrinterStatus");
    auto *printCounter = child<QLabel>(w, "PrintCounter");
    auto *sysTime = child<QLabel>(w, "SysTime");
    // The exact factor of two is compared, so changing either panel's stretch or width breaks this
    // check.
    QCOMPARE(printerStatus->width(), 2 * printCounter->width());
    QVERIFY(connectStat->x() < printerStatus->x());
    QVERIFY(printerStatus->x() < printCounter->x());
    QVERIFY(printCounter->x() < sysTime->x());
    // The first panel, with what the others leave, still shows its longest text whole.
    for (const char *state : {"Disconnected", "Connecting...", "Sending file..."})
        QVERIFY2(connectStat->contentsRect().width() >= connectStat->fontMetrics().horizontalAdvance(QLatin1String(state)), state);
    // The line overview's button sits beside the traffic button, at the far end.
    QVERIFY(sysTime->x() < child<QToolButton>(w, "TrafficBut")->x());
    // The order left to right is SysTime, TrafficBut, LineBut, so LineBut is the right-most widget
    // in the bar.
    QVERIFY(child<QToolButton>(w, "TrafficBut")->x() < child<QToolButton>(w, "LineBut")->x());
    // Only the right-alignment bit is compared, so vertical alignment flags do not affect the
    // result.
    QCOMPARE(sysTime->alignment() & Qt::AlignRight, Qt::AlignRight);

    // Every label naming an input is its buddy.
    QCOMPARE(child<QLabel>(w, "label1")->buddy(), child<QComboBox>(w, "IPNr"));
    QCOMPARE(child<QLabel>(w, "label11")->buddy(), com);
    QCOMPARE(child<QLabel>(w, "label6")->buddy(), child<QComboBox>(w, "PrintFiles"));
    QCOMPARE(child<QLabel>(w, "label7")->buddy(), child<QComboBox>(w, "ObjectsList"));
    QCOMPARE(child<QLabel>(w, "label8")->buddy(), child<QListWidget>(w, "TextObjects"));

    // A screen reader can name every control; the status panels and version values it reads
    // as what they show, with what that means as their description.
    QStringList controls;
    // Walks every child widget, and counts a widget as a control if it is a button, a combo box, a
    // list widget, or a label whose object name does not start with "label". Widgets without an
    // object name are skipped.
    for (QWidget *c : w.findChildren<QWidget *>()) {
        const auto *value = qobject_cast<QLabel *>(c);
        // Captions named label... are cleared here. A plain QLabel then matches none of the casts
        // and is left out, while value labels stay in the check.
        if (value && c->objectName().startsWith(u"label"))
            value = nullptr;
        const bool isControl = qobject_cast<QAbstractButton *>(c) || qobject_cast<QComboBox *>(c)
            || qobject_cast<QListWidget *>(c) || value;
        if (!isControl || c->objectName().isEmpty())
            continue;
        controls << c->objectName();
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(c);
        // queryAccessibleInterface can return null when no interface is available for a widget, so
        // a missing one fails here with the widget's name.
        QVERIFY2(named, qPrintable(c->objectName()));
        // For value labels the accessible name must equal the shown text, except when the text is
        // empty, and a description must still be present. Other controls only need a non-empty
        // name.
        if (value) {
            if (!value->text().isEmpty())
                QCOMPARE(named->text(QAccessible::Name), value->text());
            QVERIFY2(!named->text(QAccessible::Description).isEmpty(), qPrintable(c->objectName()));
        } else {
            QVERIFY2(!named->text(QAccessible::Name).isEmpty(), qPrintable(c->objectName()));
        }
    }
    // Without this list, a control that lost its object name or its type would simply drop out of
    // the loop above. Each named control must have been checked.
    for (const char *name : {"IPNr", "COMPortLst", "Connect", "RS232But", "EthernetBut", "ReleaseLabel", "PrintFiles",
                             "ObjectsList", "ObjectEdit", "CmdBox", "ParmsBut", "CmdList", "RunExample", "TextObjects",
                             "ConnectStat", "PrinterStatus", "PrintCounter", "SysTime"})
        QVERIFY2(controls.contains(QLatin1String(name)), name);
}

void TestMainWindow::switchToRs232AndBack()
{
    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *ipNr = child<QComboBox>(w, "IPNr");
    auto *com = child<QComboBox>(w, "COMPortLst");
    auto *connectBut = child<QPushButton>(w, "Connect");

    child<QRadioButton>(w, "RS232But")->click();
    QVERIFY(settle(w));
    QVERIFY(!ipNr->isEnabled());
    QVERIFY(com->isEnabled());
    // Connect is on for RS232 without any search, because a port can always be tried.
    QVERIFY(connectBut->isEnabled());
    // Without a controller there is nothing to poll: the window sleeps.
    QVERIFY(!w.pollingActive());
    // Focus moves through the event loop, so QTRY waits for it instead of reading it once.
    QTRY_COMPARE(QApplication::focusWidget(), com);
    // No search ran: the box still reads as the last search left it.
    QCOMPARE(ipNr->currentText(), QStringLiteral("No devices found"));

    // The typed text must not survive the switch back: the search that Ethernet triggers replaces
    // it with "No devices found".
    ipNr->setEditText(QStringLiteral("typed"));
    child<QRadioButton>(w, "EthernetBut")->click();
    QVERIFY(settle(w));
    QVERIFY(ipNr->isEnabled());
    QVERIFY(!com->isEnabled());
    // The search ran again: nothing found, so Connect is off again.
    QVERIFY(!connectBut->isEnabled());
    QCOMPARE(ipNr->currentText(), QStringLiteral("No devices found"));
    QCOMPARE(entries(ipNr), QStringList{QStringLiteral("Search...")});
    QVERIFY(!w.pollingActive());
    QTRY_COMPARE(QApplication::focusWidget(), ipNr);
}

void TestMainWindow::typedAddressIsNeverUsed_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    // The TCP row types a loopback address. The window must refuse it because it was not chosen
    // from the list.
    QTest::newRow("TCP, an address typed") << false << "127.0.0.1" << "Choose a controller from the list.";
    // The selected port stays COM2 while the box reads COM5.
    QTest::newRow("RS232, another port typed") << true << "COM5" << "Choose a COM port from the list.";
}

// Only an entry chosen from the list is connected to, never what the box merely shows.
void TestMainWindow::typedAddressIsNeverUsed()
{
    QFETCH(bool, serial);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    // The selected port leads to a controller that must hear nothing.
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    // Port index 1 is COM2. It is mapped to a live peer, so any byte the window sent there would
    // show up in received().
    TestSupport::mapSerialPort(1, peer.devicePath());
    // The peer stays open for a while, giving any stray request time to arrive before finish()
    // ends the script.
    peer.idle(200);
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *connectBut = child<QPushButton>(w, "Connect");
    if (serial) {
        child<QRadioButton>(w, "RS232But")->click();
        auto *com = child<QComboBox>(w, "COMPortLst");
        com->setCurrentIndex(1);
        com->setEditText(typed);
        // On an editable combo box, setEditText leaves currentIndex unchanged, so the selected
        // port stays COM2 while the box reads COM5.
        QCOMPARE(com->currentIndex(), 1);
    } else {
        child<QComboBox>(w, "IPNr")->setEditText(typed);
        // On loopback no search finds anything, so the button is turned on by hand to reach the
        // connect path.
        connectBut->setEnabled(true); // as if a search had found something before
    }
    ModalDriver driver;
    connectBut->click();
    QVERIFY(settle(w));
    // Exactly one message box, carrying the told text. No login dialog and no second box may
    // follow.
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.at(0).kind, QStringLiteral("box"));
    QCOMPARE(driver.seen.at(0).text, told);
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QVERIFY(!w.isConnected());
    // isLinkOpen being false shows that no transport was opened at all, not only that the login
    // never happened.
    QVERIFY(!w.isLinkOpen());
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(), QByteArray());
}

void TestMainWindow::rs232ConnectAndDisconnect()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(2, peer.devicePath());
    // Connecting over RS232 starts with a bare status probe. The rest of the sequence follows only
    // after its reply.
    peer.expect("REQ:status#").send(StatusReply);
    // After the sequence the peer stays open for 400 ms while the window polls. Any extra byte
    // sent over RS232 would then break the comparison with received().
    connectionSequence(peer).idle(400);
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalDriver driver;
    connectRs232(w, 2);
    QVERIFY(settle(w));

    QVERIFY(w.isConnected());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Connected"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink - Line3"));
    QCOMPARE(child<QPushButton>(w, "Connect")->text(), QStringLiteral("Disconnect"));
    // While connected, the groups are on, and the address box, the COM box and both transport
    // buttons are off, so the transport cannot change under a live link.
    compareState(w, {true, false, false, false});
    QCOMPARE(child<QLabel>(w, "ReleaseLabel")->text(), QStringLiteral("R1.20"));
    QCOMPARE(child<QLabel>(w, "uPVersionLabel")->text(), QStringLiteral("uP 2.3"));
    QCOMPARE(child<QLabel>(w, "FPGAVersionLabel")->text(), QStringLiteral("FPGA 4.5"));
    QCOMPARE(child<QLabel>(w, "EnetVersionLabel")->text(), QStringLiteral("EN 6.7"));
    auto *files = child<QComboBox>(w, "PrintFiles");
    QCOMPARE(entries(files), (QStringList{"LABEL1", "LABEL2", "New file..."}));
    // LABEL2 is current, the file named in StatusReply, not the first file in the list.
    QCOMPARE(files->currentText(), QStringLiteral("LABEL2"));
    QCOMPARE(entries(child<QComboBox>(w, "ObjectsList")), (QStringList{"Title", "Count"}));
    QCOMPARE(child<QComboBox>(w, "ObjectsList")->currentIndex(), 0);
    QCOMPARE(child<QListWidget>(w, "TextObjects")->currentItem()->text(), QStringLiteral("Apples"));
    QVERIFY(w.pollingActive());

    // Ticks over RS232 send nothing and write no status panel.
    QTest::qWait(150);
    w.grab().save(TestSupport::screenshotPath(QStringLiteral("dravolink_connected_rs232.png")));
    // Empty panels show that RS232 ticks never fill the status panels the way TCP polls do.
    QCOMPARE(panel(w, "PrinterStatus"), QString());
    QCOMPARE(panel(w, "SysTime"), QString());

    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QVERIFY(peer.finish());
    // Over RS232 the disconnect adds nothing after the connection sequence. Over TCP it ends with
    // CMD:D#, as tcpConnectAndDisconnect checks.
    QCOMPARE(peer.received(), QByteArray("REQ:status#") + SequenceSent);
    QVERIFY(driver.seen.isEmpty());

    QVERIFY(!w.isConnected());
    QVERIFY(!w.pollingActive());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink"));
    QCOMPARE(child<QPushButton>(w, "Connect")->text(), QStringLiteral("Connect"));
    // RS232 is still the chosen transport, so after the disconnect the COM box and radios are on
    // and the address box stays off.
    compareState(w, {false, false, true, true});
    // What was shown stays.
    QCOMPARE(child<QLabel>(w, "ReleaseLabel")->text(), QStringLiteral("R1.20"));
    QCOMPARE(files->count(), 3);
}

void TestMainWindow::rs232ControllerLost()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(3, peer.devicePath());
    peer.expect("REQ:status#").send(StatusReply);
    // The peer closes the link as soon as the second object's data is requested. Selecting index
    // 1, Count with arguments 1;3, triggers that request.
    connectionSequence(peer).expect("REQ:object data;1;3#").close();
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    connectRs232(w, 3);
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());

    // The driver is created after connecting, so it sees only the dialogs that follow the
    // selection.
    ModalDriver driver;
    child<QComboBox>(w, "ObjectsList")->setCurrentIndex(1);
    QVERIFY(settle(w));
    QVERIFY(peer.finish());
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.at(0).kind, QStringLiteral("box"));
    QCOMPARE(driver.seen.at(0).title, QStringLiteral("Connection lost"));
    QVERIFY(!w.isConnected());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink"));
    // Losing the controller leaves the same controls enabled as an ordinary RS232 disconnect.
    compareState(w, {false, false, true, true});
    QVERIFY(!w.pollingActive());
}

void TestMainWindow::emptyObjectListSendsNoRequest()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(4, peer.devicePath());
    // Both lists are answered with a bare result, so no files and no objects. With no first
    // object, no object data request may follow.
    peer.expect("REQ:status#").send(StatusReply)
        .expect("REQ:version#").send(VersionReply)
        .expect("REQ:device name#").send(NameReply)
        .expect("REQ:dir#").send(Ok)
        .expect("REQ:status#").send(StatusReply)
        .expect("REQ:object list#").send(Ok)
        .idle(300);
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    ModalDriver driver;
    connectRs232(w, 4);
    QVERIFY(settle(w));
    // finish() returns after the peer's idle time, so a late object data request would already be
    // in received() and fail the comparison.
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(), QByteArray("REQ:status#REQ:version#REQ:device name#REQ:dir#REQ:status#"
                                         "REQ:object list#"));
    QVERIFY(driver.seen.isEmpty());
    QVERIFY(w.isConnected());
    // No files: "New file..." alone, and not selected, since the current file is not listed.
    QCOMPARE(entries(child<QComboBox>(w, "PrintFiles")), QStringList{"New file..."});
    // The list holds only "New file...", and it is not selected either, so the index stays at -1.
    QCOMPARE(child<QComboBox>(w, "PrintFiles")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(w, "ObjectsList")->count(), 0);
    QCOMPARE(child<QComboBox>(w, "ObjectsList")->currentIndex(), -1);
}

void TestMainWindow::objectListEndsAtTableSize()
{
    QByteArray list;
    // Builds 61 entries. Entry i carries i % 7, then 100 + i, then the name obj followed by i.
    // Entry 1 becomes "OBJ;1;101;obj1", and entry 59 becomes "OBJ;3;159;obj59" because 59 % 7 is
    // 3.
    for (int i = 1; i <= 61; ++i)
        list += "OBJ;" + QByteArray::number(i % 7) + ";" + QByteArray::number(100 + i) + ";obj" + QByteArray::number(i)
            + "#";
    list += "RES;0#";

    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(5, peer.devicePath());
    peer.expect("REQ:status#").send(StatusReply);
    // The peer expects the first object's request, 1;101, at connect time. Later it expects the
    // request for index 58, which is obj59 with 3;159.
    upToObjectList(peer, DirReply, list)
        .expect("REQ:object data;1;101#").send(Ok)
        .expect("REQ:object data;3;159#").send(Ok)
        .idle(300);
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    ModalDriver driver;
    connectRs232(w, 5);
    QVERIFY(settle(w));
    auto *objects = child<QComboBox>(w, "ObjectsList");
    // The reply is longer than the table, and the combo box holds exactly MaxObjects entries. The
    // itemText check shows that index 58 still falls inside that bound.
    QCOMPARE(objects->count(), Dravolink1::MaxObjects);
    QCOMPARE(objects->itemText(58), QStringLiteral("obj59"));
    objects->setCurrentIndex(58);
    QVERIFY(settle(w));
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(),
             "REQ:status#" + UpToObjectListSent + "REQ:object data;1;101#REQ:object data;3;159#");
    QVERIFY(driver.seen.isEmpty());
}

void TestMainWindow::namesHoldingResultLetters()
{
    // "RES" inside a name is no result message: the lists go on past it.
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(3, peer.devicePath());
    peer.expect("REQ:status#").send(StatusReply);
    // PRESS and ADDRESS contain RES, and one file is named RES itself. Only the "RES;0#" message
    // ends each list, so all three names appear as entries.
    upToObjectList(peer, "DIR;PRESS#DIR;LABEL2#DIR;RES#RES;0#", "OBJ;0;1;ADDRESS#OBJ;1;2;Count#RES;0#")
        .expect("REQ:object data;0;1#").send(Ok)
        .idle(300);
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    ModalDriver driver;
    connectRs232(w, 3);
    QVERIFY(settle(w));
    QVERIFY(peer.finish());
    QVERIFY(driver.seen.isEmpty());
    QCOMPARE(entries(child<QComboBox>(w, "PrintFiles")), (QStringList{"PRESS", "LABEL2", "RES", "New file..."}));
    QCOMPARE(child<QComboBox>(w, "PrintFiles")->currentText(), QStringLiteral("LABEL2"));
    QCOMPARE(entries(child<QComboBox>(w, "ObjectsList")), (QStringList{"ADDRESS", "Count"}));
}

void TestMainWindow::startWithTwoControllers()
{
    Sim sim(2);
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    auto *ipNr = child<QComboBox>(w, "IPNr");
    // Each entry joins a controller's name and its address with no separator. Search... always
    // comes last.
    QCOMPARE(entries(ipNr), (QStringList{"ZT-Sim127.0.0.1", "ZT-Sim-2127.0.0.2", "Search..."}));
    QCOMPARE(ipNr->currentIndex(), 0);
    QCOMPARE(ipNr->currentText(), QStringLiteral("ZT-Sim127.0.0.1"));
    QVERIFY(child<QPushButton>(w, "Connect")->isEnabled());

    // "Search..." searches again and selects the first controller found.
    const qsizetype before = sim->requests().size();
    // Choosing Search... starts a new search. Its first request is the UDP ping, and afterwards
    // the selection returns to the first controller rather than staying on Search....
    ipNr->setCurrentIndex(2);
    QVERIFY(settle(w));
    QCOMPARE(sim.requestsFrom(before).value(0), QStringLiteral("udp PNG:ZT#"));
    QCOMPARE(entries(ipNr), (QStringList{"ZT-Sim127.0.0.1", "ZT-Sim-2127.0.0.2", "Search..."}));
    QCOMPARE(ipNr->currentIndex(), 0);
    QVERIFY(child<QPushButton>(w, "Connect")->isEnabled());

    // RS232 and back to TCP: a new search, the first controller selected again.
    child<QRadioButton>(w, "RS232But")->click();
    QVERIFY(settle(w));
    // This is taken after the switch to RS232, so only what the switch back to Ethernet sends is
    // examined, and that begins with a new ping.
    const qsizetype beforeSwitch = sim->requests().size();
    child<QRadioButton>(w, "EthernetBut")->click();
    QVERIFY(settle(w));
    QCOMPARE(sim.requestsFrom(beforeSwitch).value(0), QStringLiteral("udp PNG:ZT#"));
    QCOMPARE(ipNr->currentIndex(), 0);
}

void TestMainWindow::tcpConnectAndDisconnect()
{
    Sim sim(2);
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    // The side link asks for the first object before the window exists, so its own requests come
    // before the value of before.
    const QString first = SideLink(sim).firstObject();
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const qsizetype before = sim->requests().size();
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.at(0).kind, QStringLiteral("login"));
    // The first login dialog carries "..." as its text. A retry after a refused password carries
    // the reason instead, as wrongPassword checks.
    QCOMPARE(driver.seen.at(0).text, QStringLiteral("..."));
    // The first nine requests after the click are the whole connection sequence. Polls may follow
    // at once, so only those nine are compared.
    QCOMPARE(sim.requestsFrom(before).mid(0, 9), tcpConnectionRequests(first));

    QVERIFY(w.isConnected());
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink - ZT-Sim"));
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Connected"));
    QCOMPARE(child<QPushButton>(w, "Connect")->text(), QStringLiteral("Disconnect"));
    compareState(w, {true, false, false, false});
    QVERIFY(!child<QLabel>(w, "ReleaseLabel")->text().isEmpty());
    // The version labels must show what the session learned of the controller's identity. value_or
    // gives empty fields if no identity is known.
    QCOMPARE(child<QLabel>(w, "ReleaseLabel")->text(), w.controller().session()->known().identity.value_or(Devices::ControllerSession::Identity()).version.release);
    QCOMPARE(child<QLabel>(w, "uPVersionLabel")->text(), w.controller().session()->known().identity.value_or(Devices::ControllerSession::Identity()).version.uPVersion);
    QCOMPARE(child<QLabel>(w, "FPGAVersionLabel")->text(), w.controller().session()->known().identity.value_or(Devices::ControllerSession::Identity()).version.FPGAVersion);
    QCOMPARE(child<QLabel>(w, "EnetVersionLabel")->text(), w.controller().session()->known().identity.value_or(Devices::ControllerSession::Identity()).version.enetVersion);
    auto *files = child<QComboBox>(w, "PrintFiles");
    QStringList expectedFiles = sim->files();
    expectedFiles << QStringLiteral("New file...");
    QCOMPARE(entries(files), expectedFiles);
    QCOMPARE(files->currentText(), sim->selectedFile());
    QCOMPARE(child<QComboBox>(w, "ObjectsList")->currentIndex(), 0);
    QCOMPARE(child<QListWidget>(w, "TextObjects")->currentItem()->text(), QStringLiteral("Apples"));

    // The polls follow, one status request each.
    QTRY_VERIFY(countOf(sim.requestsFrom(before + 9), QStringLiteral("tcp REQ:status#")) >= 3);
    const QStringList polls = sim.requestsFrom(before + 9);
    QCOMPARE(QSet<QString>(polls.begin(), polls.end()), QSet<QString>{QStringLiteral("tcp REQ:status#")});
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));
    w.grab().save(TestSupport::screenshotPath(QStringLiteral("dravolink_connected.png")));

    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    // A TCP disconnect logs out with CMD:D#, and that is the last request the simulator records.
    QCOMPARE(sim->requests().constLast(), QStringLiteral("tcp CMD:D#"));
    const qsizetype afterLogout = sim->requests().size();
    QVERIFY(!w.isConnected());
    QVERIFY(!w.isLinkOpen());
    QVERIFY(!w.pollingActive());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink"));
    QCOMPARE(child<QPushButton>(w, "Connect")->text(), QStringLiteral("Connect"));
    // Ethernet is still chosen, so after the disconnect the address box and the radios are on and
    // the COM box stays off.
    compareState(w, {false, true, false, true});
    // Lists and panels keep what they showed.
    QCOMPARE(entries(files), expectedFiles);
    QCOMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));
    // The 100 ms wait would reveal a poll or a second logout arriving after the disconnect.
    QTest::qWait(100);
    QCOMPARE(sim->requests().size(), afterLogout);
    QCOMPARE(driver.seen.size(), 1);
}

void TestMainWindow::closingWhileConnectedSendsNothing()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    auto w = std::make_unique<Dravolink1>(sim.settings());
    QVERIFY(settle(*w));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    child<QPushButton>(*w, "Connect")->click();
    QVERIFY(settle(*w));
    QVERIFY(w->isConnected());
    QTRY_COMPARE(panel(*w, "PrinterStatus"), QStringLiteral("printer inactive"));

    // The program ends with its window: no logout, and no poll after it.
    QVERIFY(w->close());
    w.reset();
    const qsizetype closed = sim->requests().size();
    QTest::qWait(200);
    QCOMPARE(sim->requests().size(), closed);
    // Closing is not a disconnect: no CMD:D# is sent, unlike a press of Disconnect.
    QVERIFY(!sim->requests().contains(QStringLiteral("tcp CMD:D#")));
    QCOMPARE(driver.seen.size(), 1);
}

void TestMainWindow::wrongPassword_data()
{
    QTest::addColumn<bool>("thenRight");
    QTest::newRow("then Cancel") << false;
    QTest::newRow("then the right one") << true;
}

void TestMainWindow::wrongPassword()
{
    QFETCH(bool, thenRight);
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    const qsizetype before = sim->requests().size();
    ModalDriver driver({ModalDriver::login(QStringLiteral("wrong")),
                        thenRight ? ModalDriver::login(QStringLiteral("zt")) : ModalDriver::cancel()});
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));

    QCOMPARE(driver.seen.size(), 2);
    QCOMPARE(driver.seen.at(0).text, QStringLiteral("..."));
    // A fresh dialog: empty, with the reason.
    QCOMPARE(driver.seen.at(1).kind, QStringLiteral("login"));
    QCOMPARE(driver.seen.at(1).title, QStringLiteral("ZT Login"));
    // The second login dialog shows the reason for the retry and starts with an empty field.
    QCOMPARE(driver.seen.at(1).text, QStringLiteral("Password error"));
    QCOMPARE(driver.seen.at(1).content, QString());
    // A refused login is followed by CMD:D#, so the controller hears a logout before any second
    // attempt.
    const QStringList refused{"udp REQ:MAC#", "tcp CMD:C;***#", "tcp CMD:D#"};
    QCOMPARE(sim.requestsFrom(before).mid(0, 3), refused);
    if (thenRight) {
        // A retry starts over from the MAC request, followed by a new login.
        QCOMPARE(sim.requestsFrom(before + 3).mid(0, 2), (QStringList{"udp REQ:MAC#", "tcp CMD:C;***#"}));
        QVERIFY(w.isConnected());
        QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Connected"));
    } else {
        // After Cancel, nothing follows the refused exchange, and the window is back in its
        // disconnected TCP state.
        QCOMPARE(sim.requestsFrom(before), refused);
        QVERIFY(!w.isConnected());
        QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
        compareState(w, {false, true, false, true});
    }
}

void TestMainWindow::noValidReplyToLogin()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    // Replies without their result message: the login is never answered validly.
    sim->setFault(QStringLiteral("noresult"));
    const qsizetype before = sim->requests().size();
    // The three actions, in order: a password for the login dialog, a dismissal for the link's
    // message box, and Cancel for the login dialog that comes back.
    ModalDriver driver({ModalDriver::login(QStringLiteral("typed")), ModalDriver::dismiss(), ModalDriver::cancel()});
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));

    QCOMPARE(driver.seen.size(), 3);
    QCOMPARE(driver.seen.at(0).kind, QStringLiteral("login"));
    QCOMPARE(driver.seen.at(1).kind, QStringLiteral("box")); // the link's own report
    // The same dialog again, with what was typed before.
    QCOMPARE(driver.seen.at(2).kind, QStringLiteral("login"));
    QCOMPARE(driver.seen.at(2).text, QStringLiteral("..."));
    // Unlike a refused password, this retry keeps what was typed and does not show a reason.
    QCOMPARE(driver.seen.at(2).content, QStringLiteral("typed"));
    // Only the MAC request and the login attempt were sent: no CMD:D# follows a login without a
    // valid answer, and the cancelled retry sends nothing.
    QCOMPARE(sim.requestsFrom(before), (QStringList{"udp REQ:MAC#", "tcp CMD:C;***#"}));
    QVERIFY(!w.isConnected());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
}

void TestMainWindow::statusBar()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());
    const Devices::status_type &status = w.statusShown();
    // The lambda reads the live reference each time it is called, so it always builds the text
    // from the latest status the window shows.
    const auto shownTime = [&] { return status.sysTime.time + QStringLiteral("   ") + status.sysTime.date; };

    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));
    // While the printer is inactive, the counter panel stays empty.
    QCOMPARE(panel(w, "PrintCounter"), QString());
    // The first poll writes the time unless the controller's minute is 0, the minute last shown.
    const int minute = status.sysTime.minute;
    // The panel starts out showing minute 0. A first poll in minute 0 therefore finds nothing
    // changed and writes nothing, so the expected value depends on the minute the controller
    // reports.
    QCOMPARE(panel(w, "SysTime"), minute != 0 ? shownTime() : QString());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}   \\d{1,2}-\\d{1,2}-\\d{4}$"))
                .match(shownTime()).hasMatch());

    // Within the same minute the panel is not written again.
    child<QLabel>(w, "SysTime")->setText(QStringLiteral("marker"));
    const qsizetype polled = sim->requests().size();
    // The check waits for at least four more requests so the window has polled again. It then
    // checks whether those polls wrote the panel over the marker.
    QTRY_VERIFY(sim->requests().size() >= polled + 4);
    if (status.sysTime.minute == minute)
        QCOMPARE(panel(w, "SysTime"), QStringLiteral("marker"));
    else
        QCOMPARE(panel(w, "SysTime"), shownTime());

    SideLink side(sim);
    // A second link, separate from the window's own, starts printing. The window must learn of it
    // only through its polls.
    QCOMPARE(side.send(QStringLiteral("CMD:R#")), 0);
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer active"));
    QTRY_VERIFY(status.printCount > 0);
    // While printing, the counter panel shows the count as a plain number.
    QTRY_COMPARE(panel(w, "PrintCounter"), QString::number(status.printCount));
    w.grab().save(TestSupport::screenshotPath(QStringLiteral("dravolink_printing.png")));

    QCOMPARE(side.send(QStringLiteral("CMD:S#")), 0);
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));
    // Stopping clears the counter panel again, as it was before the print.
    QCOMPARE(panel(w, "PrintCounter"), QString());
    QCOMPARE(driver.seen.size(), 1);
}

void TestMainWindow::tcpControllerLost_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("connection closed") << "close";
    // silent leaves the connection open but never answers. The window must still decide that the
    // controller is lost and leave the same state as after a closed connection.
    QTest::newRow("no answer") << "silent";
}

void TestMainWindow::tcpControllerLost()
{
    QFETCH(QString, fault);
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));

    sim->setFault(fault);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isConnected(), 10000);
    // The driver sees two dialogs: the login dialog from connecting and one box for the lost
    // connection.
    QTRY_COMPARE(driver.seen.size(), 2);
    // One box, however many ticks would have come since.
    QTest::qWait(300);
    QCOMPARE(driver.seen.size(), 2);
    QCOMPARE(driver.seen.at(1).kind, QStringLiteral("box"));
    QCOMPARE(driver.seen.at(1).title, QStringLiteral("Connection lost"));
    // No logout is sent to a controller that has been lost.
    QVERIFY(!sim->requests().contains(QStringLiteral("tcp CMD:D#")));
    QVERIFY(!w.pollingActive());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink"));
    QCOMPARE(child<QPushButton>(w, "Connect")->text(), QStringLiteral("Connect"));
    compareState(w, {false, true, false, true});
}

void TestMainWindow::rs232ConnectionToSimulator_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("COM7 mapped to the device") << false;
    // After COM7, as a serial device the system reports, without any environment variable.
    QTest::newRow("device listed after COM7") << true;
}

void TestMainWindow::rs232ConnectionToSimulator()
{
    QFETCH(bool, listed);
    // The simulator also serves a serial device whose path is under the temporary directory and
    // includes the process id, so parallel runs do not share it.
    Sim sim(1, QDir::temp().filePath(QStringLiteral("dravolink-test-%1-com").arg(QCoreApplication::applicationPid())));
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink::Settings settings = sim.settings();
    const QString device = sim->serialDevice();
    if (listed) {
        // Earlier tests left COMn mapped to ptys whose numbers the system hands out again.
        for (int n = 1; n <= Devices::Protocol::SerialPortCount; ++n)
            qunsetenv(QStringLiteral("DRAVOLINK_COM%1").arg(n).toLatin1().constData());
        // One reported device. It is listed after COM7, at index 7, and its entry shows the path
        // followed by the description in parentheses.
        settings.serialDevices = [device] { return QList<Devices::SerialDevice>{{device, QStringLiteral("ZT simulator")}}; };
    } else {
        // Port index 6 is COM7. Here the entry keeps its plain name and reaches the device through
        // the mapping.
        TestSupport::mapSerialPort(6, device);
    }
    Dravolink1 w(settings);
    QVERIFY(settle(w));
    child<QRadioButton>(w, "RS232But")->click();
    QVERIFY(settle(w));
    auto *com = child<QComboBox>(w, "COMPortLst");
    com->setCurrentIndex(listed ? 7 : 6);
    QVERIFY(settle(w));
    QCOMPARE(com->currentText(), listed ? device + QStringLiteral(" (ZT simulator)") : QStringLiteral("COM7"));
    const qsizetype before = sim->requests().size();
    ModalDriver driver;
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());
    QVERIFY(driver.seen.isEmpty());
    const QStringList sent = sim.requestsFrom(before);
    QCOMPARE(sent.mid(0, 7), (QStringList{"serial REQ:status#", "serial REQ:version#", "serial REQ:device name#",
                                          "serial REQ:dir#", "serial REQ:status#", "serial REQ:status#",
                                          "serial REQ:object list#"}));
    // The data request's arguments depend on the simulator's first object, so only its prefix is
    // checked.
    QVERIFY(sent.value(7).startsWith(QLatin1String("serial REQ:object data;")));
    QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink - ZT-Sim"));

    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    // After the disconnect, the requests since before are exactly the eight connection requests.
    // Neither polls nor a logout were sent over serial.
    QCOMPARE(sim.requestsFrom(before), sent.mid(0, 8));
    compareState(w, {false, false, true, true});
}


int main(int argc, char **argv)
{
    // The test object is passed to TestSupport::run, and its result becomes the exit code.
    return TestSupport::run<TestMainWindow>(argc, argv);
}

#include "test_main_window.moc"
