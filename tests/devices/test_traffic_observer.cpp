// What the link tells its traffic observer: every message sent and every reply received,
// in order, with the transport; failed replies with their reason, told before the report
// about them; an upload as announcement, go-ahead, one entry for the file data and the
// final reply; discovery datagrams and name queries. The password never appears.
#include "devices/zt.h"
#include "sim/simulator.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Devices::TrafficEntry;
using Devices::ZT;
using TestSupport::ScriptedPeer;

namespace {

// The entries as one line each: direction, transport, text, the address of a datagram and
// the reason of a failure. A datagram's binary bytes are left out, its first two kept.
QString line(const TrafficEntry &e)
{
    static const char *const transports[] = {"tcp", "serial", "udp"};
    const bool datagram = e.transport == TrafficEntry::Transport::Udp;
    // Received datagrams are cut to their first two characters, so the discovery answer shows as
    // "ZT" with no address bytes, while sent datagrams such as "REQ:MAC#" stay whole.
    QString s = QLatin1String(e.direction == TrafficEntry::Direction::Sent ? "sent " : "received ")
        + QLatin1String(transports[int(e.transport)]) + u' '
        + (datagram && e.direction == TrafficEntry::Direction::Received ? e.text.left(2) : e.text);
    if (!e.peer.isEmpty())
        s += QStringLiteral(" @") + e.peer;
    // A failure with no text gives two spaces before the bracket, as in "received tcp  [timeout]".
    if (e.failed())
        s += QStringLiteral(" [") + e.failure + u']';
    return s;
}

// Collects every entry the link reports, in the order the observer is called.
struct Recorder {
    QList<TrafficEntry> entries;
    void install(ZT &link)
    {
        // The lambda keeps this Recorder's address, so the Recorder must stay where it is for as
        // long as the link can call the observer.
        link.setTrafficObserver([this](const TrafficEntry &e) { entries.append(e); });
    }
    // A nonzero from skips what came before, e.g. the login, so a test compares only the exchanges
    // it caused.
    QStringList lines(qsizetype from = 0) const
    {
        QStringList out;
        for (qsizetype i = from; i < entries.size(); ++i)
            out << line(entries.at(i));
        return out;
    }
    // Equal timestamps pass; only an entry stamped earlier than the one before it fails.
    bool inTimeOrder() const
    {
        for (qsizetype i = 1; i < entries.size(); ++i) {
            if (entries.at(i).when < entries.at(i - 1).when)
                return false;
        }
        return true;
    }
    // Searches the text, the failure and the peer, so a password that leaked into any field of any
    // entry is found.
    bool mentions(const QString &text) const
    {
        for (const TrafficEntry &e : entries) {
            if (e.text.contains(text) || e.failure.contains(text) || e.peer.contains(text))
                return true;
        }
        return false;
    }
};

// Port 0 leaves the ports to be chosen at start; tests read them back through sim()->tcpPort() and
// udpPort(). The password has to match the one logIn() sends.
ZtSim::Options simOptions()
{
    ZtSim::Options o;
    o.tcpPort = 0;
    o.udpPort = 0;
    o.password = QStringLiteral("secret");
    o.paceSerial = false;
    return o;
}

// ztsim on its own thread and a link to it, with short bounds, its reports and traffic
// recorded, and every endpoint on the simulator's ports.
struct SimLink {
    // The constructor cannot fail a test, so the start result is kept in started and why, and each
    // test checks it with QVERIFY2 before going on.
    explicit SimLink(ZtSim::Options options = simOptions()) : simulator(std::move(options))
    {
        started = simulator.start(&why);
        TestSupport::useShortTimeouts(link);
        reporter.install(link);
        traffic.install(link);
        // The MAC query and the discovery broadcast both go to the simulator's UDP port, and the
        // name query goes to its TCP port, so no fixed port is needed.
        TestSupport::setEndpoint(link, &Devices::Endpoints::macPort, sim()->udpPort());
        // A loopback broadcast address keeps discovery on this machine while still reaching the
        // simulator.
        TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryAddress, QStringLiteral("127.255.255.255"));
        TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryPort, sim()->udpPort());
        TestSupport::setEndpoint(link, &Devices::Endpoints::nameQueryPort, sim()->tcpPort());
    }
    ZtSim::Simulator *sim() { return simulator.sim(); }
    // True only when Connect returns LoginAccepted; the password "secret" is the one simOptions()
    // gives the simulator.
    bool logIn()
    {
        return link.Connect(true, QStringLiteral("127.0.0.1"), sim()->tcpPort(), QStringLiteral("secret"))
            == Devices::Protocol::LoginAccepted;
    }

    ZtSim::SimThread simulator;
    QString why;
    bool started = false;
    ZT link;
    TestSupport::RecordingReporter reporter;
    Recorder traffic;
};

} // namespace

class TestTrafficObserver : public QObject
{
    Q_OBJECT

private slots:
    void tcpConnectionInOrder();
    void serialConnection();
    void failedReply_data();
    void failedReply();
    void lateBytesShownWhenDiscarded_data();
    void lateBytesShownWhenDiscarded();
    void upload();
    void uploadWithoutGoAhead();
    void discovery();
};

// Checks that one login and two requests each give a sent entry followed by its reply, with the
// MAC query over UDP first and the password shown as "***".
void TestTrafficObserver::tcpConnectionInOrder()
{
    SimLink t;
    QVERIFY2(t.started, qPrintable(t.why));
    ZT &link = t.link;
    // Gives the UDP MAC answer a full second so the first two expected entries are not lost to a
    // short bound.
    TestSupport::setBound(link, &Devices::Timeouts::macAnswer, 1000ms);
    QVERIFY(t.logIn());
    const QString loginReply = link.lastReply().text;
    // The expected replies are read from the link itself, so the test follows whatever text the
    // simulator answers with.
    const QString statusReply = link.exchange(QStringLiteral("REQ:status#"), link.replyBound()).value().text;
    const QString dirReply = link.exchange(QStringLiteral("REQ:dir#"), link.replyBound()).value().text;

    const QString mac = QStringLiteral("127.0.0.1:%1").arg(t.sim()->udpPort());
    QCOMPARE(t.traffic.lines(), (QStringList{
        "sent udp REQ:MAC# @" + mac,
        "received udp ZT @" + mac,
        "sent tcp CMD:C;***#",
        "received tcp " + loginReply,
        "sent tcp REQ:status#",
        "received tcp " + statusReply,
        "sent tcp REQ:dir#",
        "received tcp " + dirReply,
    }));
    QVERIFY(statusReply.contains(QStringLiteral("RES")));
    // The password appears in no text, failure or peer of any entry.
    QVERIFY(!t.traffic.mentions(QStringLiteral("secret")));
    QVERIFY(t.traffic.inTimeOrder());
    QVERIFY(t.reporter.reports.isEmpty());
}

// Over serial there is no login: the traffic starts with the REQ:status# probe that Connect sends.
void TestTrafficObserver::serialConnection()
{
    ZtSim::Options options = simOptions();
    options.serial = true;
    SimLink t(options);
    QVERIFY2(t.started, qPrintable(t.why));
    // Index 4 is the port number passed to Connect below; it is mapped to the simulator's serial
    // device.
    TestSupport::mapSerialPort(4, t.sim()->serialDevice());

    QCOMPARE(t.link.Connect(false, QString(), 4, QString()), 0);
    const QString probeReply = t.link.lastReply().text;
    const QString dirReply = t.link.exchange(QStringLiteral("REQ:dir#"), t.link.replyBound()).value().text;
    QCOMPARE(t.traffic.lines(), (QStringList{"sent serial REQ:status#", "received serial " + probeReply,
                                             "sent serial REQ:dir#", "received serial " + dirReply}));
    QVERIFY(t.reporter.reports.isEmpty());
    t.link.Disconnect();
}

void TestTrafficObserver::failedReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<QString>("line");

    // Each row gives the bytes the peer answers with and the whole line expected for the failed
    // reply; in the last row it gives only the reason, since the text is too long to spell out.
    QTest::newRow("nothing") << QByteArray() << false << "received tcp  [timeout]";
    QTest::newRow("a data message, no result") << QByteArray("DIR;A#") << false << "received tcp DIR;A# [timeout]";
    QTest::newRow("connection closed midway") << QByteArray("DIR;A") << true << "received tcp DIR;A [connection closed]";
    QTest::newRow("result code not decimal") << QByteArray("RES;1x#") << false << "received tcp RES;1x# [no result code]";
    // This reply is MaxReplyBytes plus 100 bytes, so only the bracketed reason at the end of the
    // line is compared.
    QTest::newRow("past the size cap") << QByteArray(Devices::Protocol::MaxReplyBytes + 100, 'x') << false
                                       << "reply too long";
}

void TestTrafficObserver::failedReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, closeAfter);
    QFETCH(QString, line);

    ZT link;
    ScriptedPeer peer;
    TestSupport::useShortTimeouts(link);
    // Ten seconds lets the login through. Only the rows that end in a timeout, an empty or
    // '#'-terminated reply, get 300 ms below; the other two keep 10 s, so their failure has to
    // come from the close or the size cap and not from the timer.
    TestSupport::setBound(link, &Devices::Timeouts::reply, 10s);
    Recorder traffic;
    traffic.install(link);
    // The failure's entry is there before the operator is told of it.
    QList<qsizetype> entriesAtReport;
    // Records how many entries exist at each report; {from + 2} means there was exactly one report
    // and that it came after both the request and its failed reply were recorded.
    link.setReporter([&](const Devices::LinkError &) { entriesAtReport << traffic.entries.size(); });
    TestSupport::expectLogin(peer).send("RES;10#").expect(QByteArray("REQ:dir#"));
    if (!reply.isEmpty())
        peer.send(reply);
    if (closeAfter)
        peer.close();
    else
        peer.idle(reply.size() > 1000 ? 3000 : 600);
    peer.start();
    QCOMPARE(TestSupport::connectTcp(link, peer), 10);
    if (reply.isEmpty() || reply.endsWith('#'))
        TestSupport::setBound(link, &Devices::Timeouts::reply, 300ms);

    // Taken after the login, so lines(from) holds just this exchange.
    const qsizetype from = traffic.entries.size();
    QVERIFY(!link.exchange(QStringLiteral("REQ:dir#"), link.replyBound()));
    const QStringList lines = traffic.lines(from);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("sent tcp REQ:dir#"));
    if (line.startsWith(QLatin1String("received")))
        QCOMPARE(lines.at(1), line);
    else
        QVERIFY2(lines.at(1).endsWith(QStringLiteral(" [") + line + u']'), qPrintable(lines.at(1).right(40)));
    QCOMPARE(entriesAtReport, QList<qsizetype>{from + 2});
    QVERIFY(peer.finish());
}

void TestTrafficObserver::lateBytesShownWhenDiscarded_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QByteArray>("late");
    QTest::addColumn<QString>("shown");
    // Short late bytes show whole with "[late, discarded]"; the 5000-byte flood shows its first
    // 4096 characters and the full count in the reason.
    QTest::newRow("tcp, a second reply") << false << QByteArray("RES:9#") << "received tcp RES:9# [late, discarded]";
    QTest::newRow("serial, bytes after the result") << true << QByteArray("late#")
                                                    << "received serial late# [late, discarded]";
    const QByteArray flood(5000, 'x');
    QTest::newRow("tcp, more than is shown") << false << flood
                                             << "received tcp " + QString(4096, u'x') + " [late, 5000 bytes discarded]";
}

// Bytes dropped before a request are shown where they were dropped: a controller's late
// or doubled answer is otherwise invisible.
void TestTrafficObserver::lateBytesShownWhenDiscarded()
{
    QFETCH(bool, serial);
    QFETCH(QByteArray, late);
    QFETCH(QString, shown);

    ScriptedPeer peer(serial ? ScriptedPeer::Transport::Pty : ScriptedPeer::Transport::Tcp);
    ZT link;
    TestSupport::useShortTimeouts(link);
    Recorder traffic;
    traffic.install(link);
    if (!serial)
        TestSupport::expectLogin(peer).send("RES;10#");
    peer.expect(QByteArray("REQ:status#"));
    // The bytes after the reply come with it: a controller sends nothing unasked otherwise.
    peer.send("RES:0#" + late);
    peer.expect(QByteArray("REQ:version#")).send("RES:2#");
    qsizetype from = 0;
    if (serial) {
        // Serial has no login, so Connect's probe is the REQ:status# exchange itself, and from is
        // set back two entries to take in its request and reply.
        TestSupport::mapSerialPort(5, peer.devicePath());
        peer.start();
        // The probe is this script's first exchange.
        QCOMPARE(link.Connect(false, QString(), 5, QString()), 0);
        from = traffic.entries.size() - 2;
    } else {
        peer.start();
        QCOMPARE(TestSupport::connectTcp(link, peer), 10);
        from = traffic.entries.size();
        QCOMPARE(link.exchange(QStringLiteral("REQ:status#"), link.replyBound()).value().code, 0);
    }
    // Waits until the late bytes are surely there, so they are found and dropped when REQ:version#
    // is sent; the expected list puts their entry between RES:0# and that request.
    QTest::qWait(400);
    QCOMPARE(link.exchange(QStringLiteral("REQ:version#"), link.replyBound()).value().code, 2);
    const QString transport = serial ? QStringLiteral("serial ") : QStringLiteral("tcp ");
    QCOMPARE(traffic.lines(from), (QStringList{"sent " + transport + "REQ:status#", "received " + transport + "RES:0#",
                                               shown, "sent " + transport + "REQ:version#",
                                               "received " + transport + "RES:2#"}));
    QVERIFY(traffic.inTimeOrder());
    QVERIFY(peer.finish());
    link.Disconnect();
}

void TestTrafficObserver::upload()
{
    SimLink t;
    QVERIFY2(t.started, qPrintable(t.why));
    QVERIFY(t.logIn());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.zt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 2500 bytes are more than two blocks, but the data is expected as one entry all the same.
    file.write(QByteArray(2500, 'z'));
    file.close();

    const qsizetype from = t.traffic.entries.size();
    QCOMPARE(t.link.SendFile(path), 0);
    // The announcement carries the upper-cased stem and type and the size; the go-ahead and the
    // final reply are taken from what the link kept.
    QCOMPARE(t.traffic.lines(from), (QStringList{"sent tcp FIL:N;DEMO;ZT;2500#", "received tcp " + t.link.uploadAnswer(),
                                                 "sent tcp [2500 bytes of file data]", "received tcp " + t.link.lastReply().text}));
    QVERIFY(t.link.uploadAnswer().startsWith(QStringLiteral("FIL:G")));
    QCOMPARE(t.sim()->storedFile(QStringLiteral("DEMO.ZT")), QByteArray(2500, 'z'));
    QVERIFY(t.reporter.reports.isEmpty());
}

void TestTrafficObserver::uploadWithoutGoAhead()
{
    ZT link;
    ScriptedPeer peer;
    TestSupport::useShortTimeouts(link);
    TestSupport::RecordingReporter reporter;
    reporter.install(link);
    Recorder traffic;
    traffic.install(link);
    // An empty file announced with size 0, answered with FIL:E#, so SendFile returns -1 without
    // sending data.
    TestSupport::expectLoginAccepted(peer).expect(QByteArray("FIL:N;EMPTY;ZT;0#")).send("FIL:E#").idle(300);
    peer.start();
    QCOMPARE(TestSupport::connectTcp(link, peer), 10);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.zt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(link.SendFile(path), -1);
    // No file data went out, so there is no entry for it.
    QCOMPARE(traffic.lines(1), (QStringList{"sent tcp CMD:C;***#", "received tcp RES:10#", "sent tcp FIL:N;EMPTY;ZT;0#",
                                            "received tcp FIL:E#"}));
    QVERIFY(peer.finish());
}

void TestTrafficObserver::discovery()
{
    ZtSim::Options options = simOptions();
    options.name = QStringLiteral("Line");
    SimLink t(options);
    QVERIFY2(t.started, qPrintable(t.why));

    QCOMPARE(t.link.SearchZTs().size(), 1);
    const QString udp = QString::number(t.sim()->udpPort());
    QCOMPARE(t.traffic.lines(), (QStringList{"sent udp PNG:ZT# @127.255.255.255:" + udp,
                                             "received udp ZT @127.0.0.1:" + udp, "sent tcp REQ:device name#",
                                             "received tcp device name;Line#RES:0#"}));
    // The search's exchange is its own: the link's last reply is untouched.
    QCOMPARE(t.link.lastReply().text, QString());
    // The answer is given whole: its address bytes are the controller's.
    const QString answer = t.traffic.entries.at(1).text;
    // The recorded text is the whole 20-character answer; only line() shortens it.
    QCOMPARE(answer.size(), 20);
    // The four bytes at offset 10 are compared with a fixed value.
    QCOMPARE(answer.mid(10, 4), QString::fromLatin1("\x7f\x00\x00\x01", 4));
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestTrafficObserver>(argc, argv);
}

#include "test_traffic_observer.moc"
