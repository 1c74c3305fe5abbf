// The traffic with the controller as the operator sees it: the traffic window opened from
// the main window, what it lists against ztsim's transcript, failures, hidden status polls,
// following, the bound on kept entries, copy and save, and the --log file.
#include "app/main_window/dravolink1.h"
#include "app/traffic/traffic_file.h"
#include "app/traffic/traffic_model.h"
#include "app/traffic/traffic_text.h"
#include "app/traffic/traffic_view.h"
#include "tests/app/window_fixture.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using namespace std::chrono_literals;
using namespace WindowTest;
using Devices::TrafficEntry;
using Dravolink::Dravolink1;
using Dravolink::TrafficModel;
using Dravolink::TrafficView;

namespace {

using Direction = TrafficEntry::Direction;
using Transport = TrafficEntry::Transport;

// The login password of the simulator the window fixture starts.
const QString Password = QStringLiteral("zt");

// A line of the --log file and of saved traffic: ISO 8601 date and time to the millisecond
// with the offset from UTC, then direction, link and message.
const QRegularExpression LogLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z)  (sent|received)( \(failed\))? +(TCP|serial|UDP\S*) +\S)"));

// A row as the window shows it: direction, link and message.
QString row(const TrafficModel &model, int r)
{
    // Reads the cells from the Direction column through the Message column and joins them with
    // single spaces, giving for example "sent TCP REQ:status#"; the time is not among them, so
    // rows compare without timestamps.
    QStringList cells;
    for (int c = TrafficModel::Direction; c <= TrafficModel::Message; ++c)
        cells << model.index(r, c).data().toString();
    return cells.join(u' ');
}

// Lists the model's rows in order; while polls are hidden the hidden entries are not rows, so they
// are not listed here either.
QStringList rows(const TrafficModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << row(model, r);
    return out;
}

// Makes a TCP entry stamped now, for feeding a model without a link; an empty text with a failure
// makes a failed reply, which shows as "received (failed) TCP [timeout]".
TrafficEntry entry(Direction direction, const QString &text, const QString &failure = QString())
{
    return {std::chrono::steady_clock::now(), direction, Transport::Tcp, text, failure, QString()};
}

// The requests the rows show as sent, written as ztsim's transcript writes them.
QStringList sentAsTranscript(const TrafficModel &model)
{
    // Skips received entries and gives each sent one the transcript's link prefix; any transport
    // other than UDP or TCP is written as serial.
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const TrafficEntry &e = model.entry(r);
        if (e.direction != Direction::Sent)
            continue;
        const char *transport = e.transport == Transport::Udp ? "udp " : e.transport == Transport::Tcp ? "tcp " : "serial ";
        out << QLatin1String(transport) + e.text;
    }
    return out;
}

// Null while the traffic window is closed: a closed window is gone, not just hidden, so the tests
// read a null result as closed.
TrafficView *openedView(Dravolink1 &w)
{
    return w.findChild<TrafficView *>(QStringLiteral("TrafficView"));
}

// A missing or unreadable file reads as an empty string, so a line count then fails instead of the
// test crashing.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ztsim and the window on it with the traffic window open; the login is the driver's first
// action. The test checks that the simulator is up, then logs in.
struct Session {
    // Without a running simulator the window gets the silent loopback settings, so it can still be
    // built and the test's check of sim.ok() reports the error. The driver's single action answers
    // the first login. The traffic window opens before any connection so that it sees every
    // exchange.
    Session() : w(sim.ok() ? sim.settings() : loopbackSettings()), driver({ModalDriver::login(Password)})
    {
        w.showTraffic();
    }
    // Waits for the start-up search to end and clicks Connect, which brings up the login that the
    // driver answers. False when a wait runs out or the window is then not connected.
    bool logIn()
    {
        settle(w);
        child<QPushButton>(w, "Connect")->click();
        return settle(w) && w.isConnected();
    }
    TrafficView *view() { return openedView(w); }

    // Declared before the window: members are built in declaration order, and the window's
    // constructor reads the simulator's ports.
    Sim sim;
    Dravolink1 w;
    ModalDriver driver;
};

} // namespace

class TestTraffic : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot, so each test starts from the defaults.
    void init() { TestSupport::startFromDefaults(); }
    void openedByKeyAndButton();
    void connectionInOrder();
    void failedExchangeShownAsFailed();
    void hidingPolls();
    void followsUnlessScrolledUp();
    void rowsFollowWhileShown();
    void boundDropsOldest();
    void copyAndSave();
    void logFile();
    void logFileFromProgram();
};

void TestTraffic::openedByKeyAndButton()
{
    // Discovery goes to the silent port, so nothing answers and no simulator is needed.
    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    w.show();
    w.activateWindow();
    // The Ctrl+T key click only reaches the window once it is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(!openedView(w));

    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(settle(w));
    TrafficView *view = openedView(w);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    QVERIFY(!view->isModal());
    // The main window stays usable beside it.
    QVERIFY(!QApplication::activeModalWidget());

    // Closed, it is gone; the status bar's button opens it again.
    QVERIFY(view->close());
    QTRY_VERIFY(!openedView(w));
    auto *button = child<QToolButton>(w, "TrafficBut");
    QCOMPARE(button->parentWidget(), child<QStatusBar>(w, "statusBar1"));
    QVERIFY(!button->accessibleName().isEmpty());
    QVERIFY(button->toolTip().contains(QStringLiteral("Ctrl+T")));
    button->click();
    QVERIFY(settle(w));
    QVERIFY(openedView(w));
    // Asking again raises the same window.
    button->click();
    QVERIFY(settle(w));
    QCOMPARE(w.findChildren<TrafficView *>().size(), 1);
    // The start-up search is there already.
    TrafficModel &model = w.traffic();
    // Entries become rows in batches; flush turns the pending ones into rows now, so the count can
    // be read without waiting for the batch timer.
    model.flush();
    QVERIFY(model.rowCount() >= 1);
    // The first row is the start-up search's broadcast ping, sent to the silent port that the
    // loopback settings give.
    QCOMPARE(row(model, 0), QStringLiteral("sent UDP 127.255.255.255:%1 PNG:ZT#").arg(SilentUdpPort));
}

void TestTraffic::connectionInOrder()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    Dravolink1 &w = s.w;
    QVERIFY(s.view());
    // With polls shown, every sent message is a row, so the sent rows can match the simulator's
    // transcript one for one.
    child<QCheckBox>(*s.view(), "HidePolls")->setChecked(false);
    QVERIFY(settle(w));
    QVERIFY(s.logIn());
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));
    // Disconnecting ends the traffic, so the transcript and the rows can be compared whole.
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QVERIFY(!w.isConnected());
    TrafficModel &model = w.traffic();
    model.flush();

    // Every request the controller received, in its order, and nothing else sent.
    QCOMPARE(sentAsTranscript(model), s.sim->requests());
    const QStringList shown = rows(model);
    // The password is masked as *** in the login row, which is the first TCP row.
    const qsizetype login = shown.indexOf(QStringLiteral("sent TCP CMD:C;***#"));
    QVERIFY(login > 0);
    // Before the login come the MAC request over UDP to the simulator's port and its answer, in
    // that order.
    QCOMPARE(shown.at(login - 2), QStringLiteral("sent UDP 127.0.0.1:%1 REQ:MAC#").arg(s.sim->udpPort()));
    QVERIFY(shown.at(login - 1).startsWith(QStringLiteral("received UDP 127.0.0.1:")));
    // Over TCP each request is followed by its reply.
    for (qsizetype i = login; i < shown.size(); i += 2) {
        QVERIFY2(shown.at(i).startsWith(QStringLiteral("sent TCP ")), qPrintable(shown.at(i)));
        QVERIFY2(shown.value(i + 1).startsWith(QStringLiteral("received TCP ")), qPrintable(shown.value(i + 1)));
        QVERIFY(shown.value(i + 1).contains(QStringLiteral("RES")));
    }
    // The row at login + 1 is the login's reply, so the row at login + 2 is the first request
    // after it.
    QCOMPARE(shown.at(login + 2), QStringLiteral("sent TCP REQ:version#"));
    QCOMPARE(shown.last().left(13), QStringLiteral("received TCP "));
    QCOMPARE(shown.at(shown.size() - 2), QStringLiteral("sent TCP CMD:D#"));
    // The time to the millisecond, never going back.
    QTime previous;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QTime t = QTime::fromString(model.index(r, TrafficModel::Time).data().toString(), QStringLiteral("HH:mm:ss.zzz"));
        QVERIFY(t.isValid());
        // A time may go back only after an hour of 23, which allows for the clock wrapping past
        // midnight during the run.
        QVERIFY(!previous.isValid() || previous <= t || previous.hour() == 23);
        previous = t;
    }
    QVERIFY(!shown.join(u'\n').contains(Password));
}

void TestTraffic::failedExchangeShownAsFailed()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    Dravolink1 &w = s.w;
    QVERIFY(s.logIn());
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer inactive"));

    // The simulator stops answering, so the next status poll times out and the window drops the
    // connection. The driver has then seen two modal windows: the login, and one that came up
    // after the failure, which it closed because it had no action left.
    s.sim->setFault(QStringLiteral("silent"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isConnected(), 10000);
    QTRY_COMPARE(s.driver.seen.size(), 2);
    TrafficModel &model = w.traffic();
    model.flush();
    // Status polls are hidden, but not the one that failed.
    QVERIFY(model.hidePolls());
    // The failed reply carries an icon in its direction cell; the request before it has none.
    QCOMPARE(row(model, model.rowCount() - 1), QStringLiteral("received (failed) TCP [timeout]"));
    QVERIFY(!model.index(model.rowCount() - 1, TrafficModel::Direction).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(row(model, model.rowCount() - 2), QStringLiteral("sent TCP REQ:status#"));
    QVERIFY(model.index(model.rowCount() - 2, TrafficModel::Direction).data(Qt::DecorationRole).isNull());
}

void TestTraffic::hidingPolls()
{
    TrafficModel model;
    TrafficView view(model);
    view.show();
    const QList<TrafficEntry> sequence{
        entry(Direction::Sent, QStringLiteral("REQ:status#")),
        entry(Direction::Received, QStringLiteral("STA;0;1#RES;0#")),
        entry(Direction::Sent, QStringLiteral("REQ:dir#")),
        entry(Direction::Received, QStringLiteral("DIR;A#RES;0#")),
        entry(Direction::Sent, QStringLiteral("REQ:status#")),
        entry(Direction::Received, QStringLiteral("STA;0;1#RES;0#")),
        entry(Direction::Sent, QStringLiteral("CMD:R#")),
        entry(Direction::Received, QStringLiteral("RES;0#")),
        entry(Direction::Sent, QStringLiteral("REQ:status#")),
        entry(Direction::Received, QString(), QStringLiteral("timeout")),
    };
    for (const TrafficEntry &e : sequence)
        model.append(e);
    model.flush();

    auto *hide = child<QCheckBox>(view, "HidePolls");
    auto *hidden = child<QLabel>(view, "HiddenPolls");
    QVERIFY(hide->isChecked());
    // The two answered polls (four entries) are hidden. The last poll failed, so it and its
    // request stay, which leaves 6 of the 10 entries.
    QCOMPARE(rows(model), (QStringList{"sent TCP REQ:dir#", "received TCP DIR;A#RES;0#", "sent TCP CMD:R#",
                                       "received TCP RES;0#", "sent TCP REQ:status#",
                                       "received (failed) TCP [timeout]"}));
    // The failed poll stays in view with its request.
    QCOMPARE(hidden->text(), QStringLiteral("2 status polls hidden"));

    // Unchecking shows all ten entries at once, with no flush needed, and clears the hidden-count
    // label.
    hide->click();
    QCOMPARE(model.rowCount(), int(sequence.size()));
    QCOMPARE(row(model, 0), QStringLiteral("sent TCP REQ:status#"));
    QCOMPARE(hidden->text(), QString());
    hide->click();
    QCOMPARE(model.rowCount(), 6);
}

void TestTraffic::followsUnlessScrolledUp()
{
    TrafficModel model;
    TrafficView view(model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *entries = child<QTreeView>(view, "Entries");
    QScrollBar *scroll = entries->verticalScrollBar();
    const auto add = [&model](int count) {
        for (int i = 0; i < count; ++i)
            model.append(entry(Direction::Sent, QStringLiteral("CMD:%1#").arg(i)));
        model.flush();
    };

    add(500);
    // 500 rows overflow the view, so the scroll bar has a range and the view has scrolled to its
    // end.
    QVERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), scroll->maximum());
    QVERIFY(view.following());

    // Scrolling up from the bottom stops following, and new rows then leave the scroll position
    // where it was.
    scroll->setValue(scroll->maximum() / 2);
    QVERIFY(!view.following());
    const int kept = scroll->value();
    add(100);
    QCOMPARE(scroll->value(), kept);

    // Going back to the bottom resumes following, so the newest row ends up inside the viewport.
    scroll->setValue(scroll->maximum());
    QVERIFY(view.following());
    add(100);
    QCOMPARE(scroll->value(), scroll->maximum());
    const QModelIndex last = model.index(model.rowCount() - 1, 0);
    QVERIFY(entries->viewport()->rect().intersects(entries->visualRect(last)));
}

// Rows follow on their own while the window is open; while it is closed nothing is batched,
// and what came meanwhile is there the moment it opens again.
void TestTraffic::rowsFollowWhileShown()
{
    TrafficModel model;
    TrafficView view(model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    model.append(entry(Direction::Sent, QStringLiteral("CMD:1#")));
    // No flush here: the row comes by way of the batch timer alone while the window is shown.
    QTRY_COMPARE(model.rowCount(), 1);

    view.hide();
    model.append(entry(Direction::Sent, QStringLiteral("CMD:2#")));
    // Two batch intervals would be long enough for a batch to arrive if batching ran while the
    // window was hidden.
    QTest::qWait(2 * TrafficModel::BatchIntervalMs);
    QCOMPARE(model.rowCount(), 1);
    view.show();
    // Checked straight after show with no wait, so showing the window must bring in what came
    // meanwhile.
    QCOMPARE(rows(model), (QStringList{QStringLiteral("sent TCP CMD:1#"), QStringLiteral("sent TCP CMD:2#")}));
}

void TestTraffic::boundDropsOldest()
{
    TrafficModel model;
    TrafficView view(model);
    view.show();
    const int max = int(TrafficModel::MaxEntries);
    // Going over MaxEntries drops DropBatch entries at once, not just one, leaving `least`
    // entries.
    const int least = max - int(TrafficModel::DropBatch);
    QVERIFY(least >= 10000);
    for (int i = 0; i < max; ++i)
        model.append(entry(Direction::Sent, QStringLiteral("CMD:F;N%1#").arg(i)));
    model.flush();
    QCOMPARE(model.rowCount(), max);
    QCOMPARE(model.entry(0).text, QStringLiteral("CMD:F;N0#"));
    // One more, and the oldest go, down to the least kept.
    model.append(entry(Direction::Sent, QStringLiteral("CMD:F;N%1#").arg(max)));
    model.flush();
    QCOMPARE(model.rowCount(), least);
    // Of the max + 1 entries N0 to Nmax, the newest `least` remain, so the first is N(max + 1 -
    // least) and the last is Nmax.
    QCOMPARE(model.entry(0).text, QStringLiteral("CMD:F;N%1#").arg(max + 1 - least));
    QCOMPARE(model.entry(least - 1).text, QStringLiteral("CMD:F;N%1#").arg(max));

    // Status polls push the rest out too, and leave the count of those still kept.
    for (int i = 0; i < max / 2 + 10; ++i) {
        model.append(entry(Direction::Sent, QStringLiteral("REQ:status#")));
        model.append(entry(Direction::Received, QStringLiteral("RES;0#")));
    }
    model.flush();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.polls() >= least / 2);
    QCOMPARE(child<QLabel>(view, "HiddenPolls")->text(), QStringLiteral("%1 status polls hidden").arg(model.polls()));
    model.setHidePolls(false);
    // polls() counts request and reply pairs: once shown, each pair is two rows.
    QCOMPARE(model.rowCount(), 2 * model.polls());
    QVERIFY(model.rowCount() <= max);

    // Clear empties both the entries and the count of hidden polls.
    child<QPushButton>(view, "ClearBut")->click();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.polls(), 0);
}

void TestTraffic::copyAndSave()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    Dravolink1 &w = s.w;
    QVERIFY(s.logIn());
    TrafficView *view = s.view();
    QVERIFY(view);
    w.traffic().flush();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    int asked = 0;
    // Replaces the file dialog with a hook that returns the temporary path; the counter shows it
    // was asked exactly once.
    view->chooseSaveFile = [&](QWidget *) {
        ++asked;
        return path;
    };
    child<QPushButton>(*view, "SaveBut")->click();
    QVERIFY(settle(w));
    QCOMPARE(asked, 1);
    const QString saved = readAll(path);
    const QStringList lines = saved.split(u'\n', Qt::SkipEmptyParts);
    // The saved file has one line per row shown, and each line is checked against the log line
    // pattern.
    QCOMPARE(lines.size(), w.traffic().rowCount());
    for (const QString &line : lines)
        QVERIFY2(LogLine.match(line).hasMatch(), qPrintable(line));
    QVERIFY(saved.contains(QStringLiteral("CMD:C;***#")));
    QVERIFY(saved.contains(QStringLiteral("REQ:object list#")));
    // The login is saved masked, as it is shown, and the password never appears.
    QVERIFY(!saved.contains(Password));

    // Without a selection Copy takes what is shown; with one, the rows selected.
    child<QPushButton>(*view, "CopyBut")->click();
    QVERIFY(settle(w));
    // With nothing selected, the clipboard holds exactly the saved text, including the newline
    // that ends each line.
    QCOMPARE(QGuiApplication::clipboard()->text(), saved);
    auto *entries = child<QTreeView>(*view, "Entries");
    // Selecting row 2 makes Copy take only that row, which is the third saved line plus its
    // newline.
    entries->selectionModel()->select(w.traffic().index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    child<QPushButton>(*view, "CopyBut")->click();
    QVERIFY(settle(w));
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.at(2) + u'\n');

    // A cancelled dialog saves nothing.
    QFile::remove(path);
    // An empty path is how a cancelled dialog answers; nothing may be written then.
    view->chooseSaveFile = [](QWidget *) { return QString(); };
    child<QPushButton>(*view, "SaveBut")->click();
    QVERIFY(settle(w));
    QVERIFY(!QFile::exists(path));
}

void TestTraffic::logFile()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dravolink.log"));
    {
        // A line from an earlier run: the log file must be appended to, not replaced.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier run\n");
    }
    // The file is fed straight from a session's traffic observer, without the window.
    Dravolink::TrafficFile file;
    QVERIFY(file.open(path));
    Devices::ControllerSession session;
    TestSupport::useShortTimeouts(session);
    Devices::Endpoints endpoints = session.endpoints();
    endpoints.macPort = sim->udpPort();
    session.setEndpoints(endpoints);
    session.setTrafficObserver([&file](const TrafficEntry &e) { file.write(e); });
    QVERIFY(session.connectTcp(QStringLiteral("127.0.0.1"), sim->tcpPort(), Password));
    QVERIFY(session.status());

    // Appended, one line each, written at once.
    const QStringList lines = readAll(path).split(u'\n', Qt::SkipEmptyParts);
    // The earlier line, then three exchanges of two lines each: the MAC request and its answer,
    // the login and its reply, and the status request and its reply. The file is read as soon as
    // status() returns, so each line must already have been written.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.at(0), QStringLiteral("an earlier run"));
    for (const QString &line : lines.mid(1))
        QVERIFY2(LogLine.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" REQ:MAC#")));
    // The direction and the link are padded to fixed widths, so the columns line up.
    QVERIFY(lines.at(3).contains(QStringLiteral("  sent               TCP     CMD:C;***#")));
    QVERIFY(lines.at(5).endsWith(QStringLiteral(" REQ:status#")));
    QVERIFY(!readAll(path).contains(Password));
    // A datagram's bytes outside printable ASCII are written as \xNN.
    QVERIFY(lines.at(2).contains(QStringLiteral("ZT\\x02")));
}

void TestTraffic::logFileFromProgram()
{
    const QString program = qEnvironmentVariable("DRAVOLINK_BIN");
    // The program's path comes from the environment, which ctest sets; without it the test is
    // skipped rather than failed.
    if (program.isEmpty())
        QSKIP("DRAVOLINK_BIN is not set (run through ctest)");
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));

    QProcess dravolink;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    dravolink.setProcessEnvironment(env);
    // The broadcast and both ports point the program's start-up search and its name query at the
    // simulator.
    dravolink.start(program, {QStringLiteral("--log"), path, QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"),
                              QStringLiteral("--discovery-port"), QString::number(sim->udpPort()),
                              QStringLiteral("--tcp-port"), QString::number(sim->tcpPort())});
    QVERIFY(dravolink.waitForStarted(5000));
    // The start-up search: the ping, the answer, the name query and its reply.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains(QStringLiteral("device name;ZT-Sim")), 10000);
    dravolink.terminate();
    // If the program does not end on terminate within five seconds, it is killed, so that no
    // process outlives the test.
    if (!dravolink.waitForFinished(5000)) {
        dravolink.kill();
        dravolink.waitForFinished(5000);
    }
    const QStringList lines = readAll(path).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 4);
    for (const QString &line : lines)
        QVERIFY2(LogLine.match(line).hasMatch(), qPrintable(line));
    // The first line is the broadcast ping to the simulator's discovery port; the third is the
    // name query over TCP.
    QVERIFY(lines.at(0).endsWith(QStringLiteral("UDP 127.255.255.255:%1  PNG:ZT#").arg(sim->udpPort())));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("TCP     REQ:device name#")));
}

int main(int argc, char **argv)
{
    // Runs the test slots of TestTraffic through the shared test entry point.
    return TestSupport::run<TestTraffic>(argc, argv);
}

#include "test_traffic.moc"
