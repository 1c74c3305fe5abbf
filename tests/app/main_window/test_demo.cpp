// The text object demo of the main window: starting and stopping it, one logged update per
// print the controller reports (over TCP and over RS232), the highlighted text object, the
// figure logged for the timed exchange, the bound of the log, and a controller lost while
// the demo runs.
#include "app/main_window/dravolink1.h"
#include "app/widgets/exchange_figure.h"
#include "tests/app/window_fixture.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using namespace WindowTest;
using Dravolink::Dravolink1;
using TestSupport::ScriptedPeer;

namespace {

const QString Figure = QStringLiteral("<figure>");
const QStringList Started{"CMD:R#", "RES:0#"};
const QStringList Stopped{"CMD:S#", "RES:0#"};
const QStringList OneUpdate{Figure, "PAR:dir;0#", "RES:0#", "CMD:U#", "RES:0#"};

QStringList lines(Dravolink1 &w)
{
    QStringList out;
    const auto *log = child<QListWidget>(w, "CmdList");
    for (int i = 0; i < log->count(); ++i)
        out << log->item(i)->text();
    return out;
}

// The log with every figure of a timed exchange replaced by one placeholder, so that its
// shape can be compared whatever the exchanges took.
QStringList shape(const QStringList &log)
{
    QStringList out;
    for (const QString &line : log) {
        bool number = false;
        line.toDouble(&number);
        out << (number || line == QLatin1String("Infinity") ? Figure : line);
    }
    return out;
}

// What a run of `updates` updates logs, from "Run" to "Stop" if `stopped`.
QStringList runLog(qsizetype updates, bool stopped)
{
    QStringList out = Started;
    for (qsizetype i = 0; i < updates; ++i)
        out += OneUpdate;
    if (stopped)
        out += Stopped;
    return out;
}

// The demo's own messages among the requests of one transport: what polls and waits leave.
QStringList demoMessages(const QStringList &requests, const QString &transport)
{
    QStringList out;
    for (const QString &r : requests) {
        const QString text = r.section(u' ', 1);
        if (r.startsWith(transport + u' ') && text != QLatin1String("REQ:status#")
            && text != QLatin1String("REQ:wait next#"))
            out << text;
    }
    return out;
}

// Updates the window has made over TCP since request `from`.
qsizetype updatesSent(Sim &sim, qsizetype from)
{
    return sim.requestsFrom(from).count(QStringLiteral("tcp PAR:dir;0#"));
}

QStringList lastOf(const QStringList &list, qsizetype n)
{
    return list.mid(qMax<qsizetype>(0, list.size() - n));
}

// The window connected to ztsim over TCP (logged in) or over its pty; `later` answers the
// modal windows that come up after connecting.
struct DemoSession {
    explicit DemoSession(bool serial, int printIntervalMs = 40, int logLines = Dravolink::DemoLogLines,
                         const QList<ModalDriver::Action> &later = {})
        : sim(1, serial ? QDir::temp().filePath(QStringLiteral("dravolink-demo-%1-com")
                                                     .arg(QCoreApplication::applicationPid()))
                        : QString(),
              printIntervalMs)
        , transport(serial ? QStringLiteral("serial") : QStringLiteral("tcp"))
    {
        if (!sim.ok())
            return;
        Dravolink::Settings settings = sim.settings();
        settings.demoLogLines = logLines;
        w = std::make_unique<Dravolink1>(settings);
        settle(*w);
        if (serial) {
            TestSupport::mapSerialPort(6, sim->serialDevice());
            child<QRadioButton>(*w, "RS232But")->click();
            child<QComboBox>(*w, "COMPortLst")->setCurrentIndex(6);
            driver = std::make_unique<ModalDriver>(later);
        } else {
            driver = std::make_unique<ModalDriver>(QList<ModalDriver::Action>{ModalDriver::login(QStringLiteral("zt"))}
                                                   + later);
        }
        child<QPushButton>(*w, "Connect")->click();
        settle(*w);
    }
    bool connected() const { return w && w->isConnected(); }
    QPushButton *runButton() { return child<QPushButton>(*w, "RunExample"); }
    QListWidget *log() { return child<QListWidget>(*w, "CmdList"); }
    QListWidget *fruit() { return child<QListWidget>(*w, "TextObjects"); }

    Sim sim;
    QString transport;
    std::unique_ptr<Dravolink1> w;
    std::unique_ptr<ModalDriver> driver;
};

// The messages of an RS232 connection to a controller with neither files nor objects, each
// answered with result 0: the probe, the versions, the name, the files and the objects.
ScriptedPeer &bareConnection(ScriptedPeer &peer)
{
    for (const char *request : {"REQ:status#", "REQ:version#", "REQ:device name#", "REQ:dir#", "REQ:status#",
                                "REQ:object list#"})
        peer.expect(QByteArray(request)).send("RES:0#");
    return peer;
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }
    void runUpdatesAndStop_data();
    void runUpdatesAndStop();
    void firstTickAfterRunUpdatesOnChangedCount();
    void figure_data();
    void figure();
    void logKeepsMostRecentLines();
    void lostDuringDemoExchange_data();
    void lostDuringDemoExchange();
    void lostWhilePollingAndResumed();
};

void TestDemo::runUpdatesAndStop_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("TCP") << false;
    QTest::newRow("RS232") << true;
}

void TestDemo::runUpdatesAndStop()
{
    QFETCH(bool, serial);
    DemoSession s(serial);
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.connected());
    Dravolink1 &w = *s.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(lines(w).size(), 3);

    // The highlight goes on from the entry selected when the demo starts.
    s.fruit()->setCurrentRow(2);
    QVERIFY(settle(w));
    const qsizetype before = s.sim->requests().size();
    s.runButton()->click();
    QVERIFY(settle(w));
    QCOMPARE(lines(w), Started);
    QCOMPARE(s.log()->currentRow(), -1);
    QCOMPARE(s.runButton()->text(), QStringLiteral("Stop"));
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Running..."));

    // Four updates: the highlight has come round once.
    QTRY_VERIFY_WITH_TIMEOUT(lines(w).size() >= runLog(4, false).size(), 15000);
    QCOMPARE(s.log()->currentRow(), s.log()->count() - 1);
    QVERIFY(s.log()->updatesEnabled());
    if (!serial)
        w.grab().save(TestSupport::screenshotPath(QStringLiteral("demo.png")));

    s.runButton()->click();
    QVERIFY(settle(w));
    const QStringList log = lines(w);
    const qsizetype updates = (log.size() - Started.size() - Stopped.size()) / OneUpdate.size();
    QVERIFY(updates >= 4);
    QCOMPARE(shape(log), runLog(updates, true));
    QCOMPARE(s.log()->currentRow(), s.log()->count() - 1);
    QCOMPARE(s.runButton()->text(), QStringLiteral("Run"));
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Connected"));
    QCOMPARE(s.fruit()->currentItem()->text(),
             (QStringList{"Apples", "Oranges", "Bananas"}).at((2 + updates) % 3));

    // The controller heard the same: start, the two messages of each update, stop, and
    // each update came after the poll or wait that reported a print.
    QStringList expected{"CMD:R#"};
    for (qsizetype i = 0; i < updates; ++i)
        expected << "PAR:dir;0#" << "CMD:U#";
    expected << "CMD:S#";
    const QStringList sent = s.sim.requestsFrom(before);
    QCOMPARE(demoMessages(sent, s.transport), expected);
    const QString reporter = s.transport + (serial ? QStringLiteral(" REQ:wait next#") : QStringLiteral(" REQ:status#"));
    for (qsizetype i = 1; i < sent.size(); ++i) {
        if (sent.at(i) == s.transport + QStringLiteral(" PAR:dir;0#"))
            QCOMPARE(sent.at(i - 1), reporter);
    }
    QVERIFY(s.driver->boxes().isEmpty());

    // Nothing more goes to the log once stopped; a new run starts a fresh log.
    QTest::qWait(200);
    QCOMPARE(lines(w), log);
    s.runButton()->click();
    QVERIFY(settle(w));
    QCOMPARE(lines(w), Started);
    s.runButton()->click();
    QVERIFY(settle(w));
    QCOMPARE(lines(w), Started + Stopped);
}

void TestDemo::firstTickAfterRunUpdatesOnChangedCount()
{
    // Prints far apart: the first poll after "Run" comes long before the next print.
    DemoSession s(false, 400);
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.connected());
    SideLink side(s.sim);
    QCOMPARE(side.send(QStringLiteral("CMD:R#")), 0);
    QTRY_VERIFY_WITH_TIMEOUT(s.sim->printCount() > 0, 5000);
    QCOMPARE(side.send(QStringLiteral("CMD:S#")), 0);
    QTRY_COMPARE(s.w->statusShown().printCount, s.sim->printCount());

    // The count differs from the one of the last update (none yet): the first poll updates.
    const qsizetype before = s.sim->requests().size();
    s.runButton()->click();
    QVERIFY(settle(*s.w));
    QTRY_VERIFY(updatesSent(s.sim, before) >= 1);
    // A poll the session had already begun may come before the click's message.
    const QStringList sent = s.sim.requestsFrom(before);
    QCOMPARE(sent.mid(sent.indexOf(QStringLiteral("tcp CMD:R#")), 4),
             (QStringList{"tcp CMD:R#", "tcp REQ:status#", "tcp PAR:dir;0#", "tcp CMD:U#"}));
    // The log hears of the update once its answer has come back from the session's thread.
    QTRY_VERIFY(lines(*s.w).size() >= runLog(1, false).size());
    QCOMPARE(shape(lines(*s.w)).mid(0, 7), runLog(1, false));
}

void TestDemo::figure_data()
{
    QTest::addColumn<qint64>("ticksPerSecond");
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("figure");

    const qint64 ns = 1'000'000'000;
    QTest::newRow("3 ms") << ns << 3'000'000LL << 333.0 << "3.003003003003";
    QTest::newRow("3 ms, 10 MHz counter") << 10'000'000LL << 30'000LL << 333.0 << "3.003003003003";
    QTest::newRow("0.4 s") << ns << 400'000'000LL << 2.0 << "500";
    QTest::newRow("0.7 s") << ns << 700'000'000LL << 1.0 << "1000";
    QTest::newRow("1 s") << ns << ns << 1.0 << "1000";
    QTest::newRow("1.2 s") << ns << 1'200'000'000LL << 0.0 << "Infinity";
    QTest::newRow("a third of a second") << ns << 333'333'333LL << 3.0 << "333.333333333333";
    QTest::newRow("2 ms") << ns << 2'000'000LL << 500.0 << "2";
    QTest::newRow("under one count") << ns << 0LL << double(ns) << "1e-06";
}

void TestDemo::figure()
{
    QFETCH(qint64, ticksPerSecond);
    QFETCH(qint64, ticks);
    QFETCH(double, rate);
    QFETCH(QString, figure);
    QCOMPARE(Dravolink::exchangeRate(ticksPerSecond, ticks), rate);
    QCOMPARE(Dravolink::exchangeFigure(rate), figure);
}

void TestDemo::logKeepsMostRecentLines()
{
    const int bound = 12;
    DemoSession s(false, 40, bound);
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.connected());
    const qsizetype before = s.sim->requests().size();
    s.runButton()->click();
    QVERIFY(settle(*s.w));
    QTRY_VERIFY_WITH_TIMEOUT(updatesSent(s.sim, before) >= 4, 15000);
    QCOMPARE(shape(lines(*s.w)), lastOf(runLog(updatesSent(s.sim, before), false), bound));
    QCOMPARE(s.log()->currentRow(), bound - 1);

    s.runButton()->click();
    QVERIFY(settle(*s.w));
    QCOMPARE(shape(lines(*s.w)), lastOf(runLog(updatesSent(s.sim, before), true), bound));
    QCOMPARE(s.log()->currentRow(), bound - 1);
}

void TestDemo::lostDuringDemoExchange_data()
{
    QTest::addColumn<QByteArrayList>("answered"); // request, reply, request, reply, ...
    QTest::addColumn<QByteArray>("lostOn");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("caption");

    QTest::newRow("start print") << QByteArrayList{} << QByteArray("CMD:R#") << false << QStringList{} << "Run";
    // A refusal is the controller's answer: logged as it came.
    QTest::newRow("parameter message")
        << QByteArrayList{"CMD:R#", "RES:0#", "REQ:wait next#", "RES:0#"} << QByteArray("PAR:dir;0#") << false
        << Started << "Stop";
    QTest::newRow("buffer update")
        << QByteArrayList{"CMD:R#", "RES:0#", "REQ:wait next#", "RES:0#", "PAR:dir;0#", "RES:7#"}
        << QByteArray("CMD:U#") << false << (Started + QStringList{Figure, "PAR:dir;0#", "RES:7#"}) << "Stop";
    // Stopping ends the demo even when the controller is gone.
    QTest::newRow("stop print") << QByteArrayList{"CMD:R#", "RES:0#"} << QByteArray("CMD:S#") << true << Started
                                << "Run";
}

void TestDemo::lostDuringDemoExchange()
{
    QFETCH(QByteArrayList, answered);
    QFETCH(QByteArray, lostOn);
    QFETCH(bool, stop);
    QFETCH(QStringList, log);
    QFETCH(QString, caption);

    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(3, peer.devicePath());
    bareConnection(peer);
    QByteArray sent = "REQ:status#REQ:version#REQ:device name#REQ:dir#REQ:status#REQ:object list#";
    for (qsizetype i = 0; i + 1 < answered.size(); i += 2) {
        peer.expect(answered.at(i)).send(answered.at(i + 1));
        sent += answered.at(i);
    }
    peer.expect(lostOn).close();
    sent += lostOn;
    peer.start();

    Dravolink1 w(loopbackSettings());
    QVERIFY(settle(w));
    ModalDriver driver;
    child<QRadioButton>(w, "RS232But")->click();
    QVERIFY(settle(w));
    child<QComboBox>(w, "COMPortLst")->setCurrentIndex(3);
    QVERIFY(settle(w));
    child<QPushButton>(w, "Connect")->click();
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());

    child<QPushButton>(w, "RunExample")->click();
    QVERIFY(settle(w));
    if (stop)
        child<QPushButton>(w, "RunExample")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isConnected(), 10000);
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(), sent);

    // One message, the disconnected window, and no exchange logged that was not answered.
    QTest::qWait(100);
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.at(0).title, QStringLiteral("Connection lost"));
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QVERIFY(!w.pollingActive());
    QCOMPARE(shape(lines(w)), log);
    QVERIFY(child<QListWidget>(w, "CmdList")->updatesEnabled());
    QCOMPARE(child<QPushButton>(w, "RunExample")->text(), caption);
}

void TestDemo::lostWhilePollingAndResumed()
{
    DemoSession s(false, 40, Dravolink::DemoLogLines, {ModalDriver::dismiss(), ModalDriver::login(QStringLiteral("zt"))});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.connected());
    const qsizetype before = s.sim->requests().size();
    s.runButton()->click();
    QVERIFY(settle(*s.w));
    QTRY_VERIFY_WITH_TIMEOUT(updatesSent(s.sim, before) >= 2, 15000);

    // The next status poll finds the connection dropped.
    s.sim->setFault(QStringLiteral("close"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.w->isConnected(), 10000);
    QTest::qWait(100);
    QCOMPARE(s.driver->boxes().size(), 1);
    QCOMPARE(s.driver->boxes().at(0).title, QStringLiteral("Connection lost"));
    const qsizetype updates = updatesSent(s.sim, before);
    QCOMPARE(shape(lines(*s.w)), runLog(updates, false));
    QVERIFY(!s.sim->requests().contains(QStringLiteral("tcp CMD:D#")));

    // Losing the controller does not end the demo: it goes on after the next connection.
    QCOMPARE(s.runButton()->text(), QStringLiteral("Stop"));
    child<QPushButton>(*s.w, "Connect")->click();
    QVERIFY(settle(*s.w));
    QVERIFY(s.connected());
    QTRY_VERIFY_WITH_TIMEOUT(updatesSent(s.sim, before) > updates, 15000);
    QCOMPARE(shape(lines(*s.w)).mid(0, runLog(updates + 1, false).size()), runLog(updates + 1, false));
    s.runButton()->click();
    QVERIFY(settle(*s.w));
    QCOMPARE(s.runButton()->text(), QStringLiteral("Run"));
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestDemo>(argc, argv);
}

#include "test_demo.moc"
