// The link's framing, connecting and disconnecting, against a scripted controller on
// loopback TCP and on a pty.
#include "devices/serial_port.h"
#include "devices/zt.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Devices::ZT;
using TestSupport::RecordingReporter;
using TestSupport::ScriptedPeer;

// Each private slot is one test, and QtTest runs them in declaration order. A slot whose name ends
// in _data runs before its partner and fills a table; each row then runs the partner once, read
// back with QFETCH. Tests over TCP use a loopback ScriptedPeer, and the serial tests talk to a pty
// mapped to a port index.
class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void replyFraming_data();
    void replyFraming();
    void resultOnlyReply();
    void fieldsAndKeys_data();
    void fieldsAndKeys();
    void loginMessage_data();
    void loginMessage();
    void macRequestGoesFirst();
    void badAddressSendsNothing_data();
    void badAddressSendsNothing();
    void refusedConnection();
    void connectionNotAccepted();
    void silentControllerTimesOut();
    void unfinishedReplyTimesOut_data();
    void unfinishedReplyTimesOut();
    void closedConnectionEndsReceive();
    void eachExchangeKeepsItsOwnBound();
    void lateReplyIsDiscarded();
    void bytesAfterAReplyAreDiscarded();
    void oversizedReply();
    void serialProbeAndExchange_data();
    void serialProbeAndExchange();
    void serialReplyEndsAtFirstHashAfterResult();
    void serialProbeTimeoutThenReconnect();
    void serialProbeOfATalkingDevice();
    void serialSetupFailures_data();
    void serialSetupFailures();
    void serialReadTimeoutAfterConnect();
    void serialDisconnectSendsNothing();
    void serialDeviceMapping();
};

namespace {
// A link to a scripted peer, logged in with "pw".
struct Linked {
    // The link, the peer and the reporter are built in this order, so all three exist before the
    // constructor body uses them.
    ZT link;
    ScriptedPeer peer;
    RecordingReporter reporter;
    // Scripts only the login answer and does not start the peer, so each test adds its own
    // expectations after the login's and then calls open().
    Linked()
    {
        TestSupport::useShortTimeouts(link);
        reporter.install(link);
        TestSupport::expectLoginAccepted(peer);
    }
    // Starts the peer and logs in over TCP; the peer's record in later checks shows the login as
    // "CMD:C;pw#". Returns true only when the login's code equals Protocol::LoginAccepted.
    bool open()
    {
        peer.start();
        return TestSupport::connectTcp(link, peer) == Devices::Protocol::LoginAccepted;
    }
};

// One reply delivered in the given pieces, with a pause between pieces.
using Pieces = QList<QByteArray>;

// One exchange under the link's own bound, or the one given: the reply's code, -1 when the
// exchange failed.
int exchange(ZT &link, const QString &request, std::optional<std::chrono::milliseconds> bound = {})
{
    // With no bound given, the link's own reply bound is passed, so both kinds of call go through
    // the same exchange.
    const Devices::Outcome<Devices::Reply> reply = link.exchange(request, bound.value_or(link.replyBound()));
    // A failed Outcome gives Protocol::NoReply, the -1 the tests compare against; otherwise the
    // reply's own code is returned.
    return reply ? reply->code : Devices::Protocol::NoReply;
}
} // namespace

// Each row holds the bytes the peer sends in answer (one piece per send), the code exchange() must
// return, and the text the link must keep as lastReply. In "result digits in a second read",
// "RES:" alone is not a complete result, so the link waits for "12#" and joins both into "RES:12#"
// with code 12.
void TestLink::replyFraming_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reply");

    QTest::newRow("one read") << Pieces{"status;1#RES:0#"} << 0 << "status;1#RES:0#";
    QTest::newRow("result digits in a second read")
        << Pieces{"RES:", "12#"} << 12 << "RES:12#";
    // The first piece ends with '#' but holds no result, so reading goes on; a result written with
    // ';' instead of ':' still yields code 0.
    QTest::newRow("data message ends a read before any result")
        << Pieces{"dir;DEMO#", "RES;0#"} << 0 << "dir;DEMO#RES;0#";
    // The sign belongs to the code: "RES:-7#" gives -7, and it is not taken as a failure.
    QTest::newRow("negative code") << Pieces{"RES:-7#"} << -7 << "RES:-7#";
    // What comes after the result message in the same read belongs to no reply.
    QTest::newRow("first result counts") << Pieces{"RES:3#RES:4#"} << 3 << "RES:3#";
    // Each of the next rows completes a reply whose code cannot be read, so the text is still kept
    // but the result is -1.
    QTest::newRow("code is not decimal") << Pieces{"RES:1x#"} << -1 << "RES:1x#";
    QTest::newRow("code is empty") << Pieces{"RES:#"} << -1 << "RES:#";
    QTest::newRow("marker ends the reply") << Pieces{"RES#"} << -1 << "RES#";
    // Eleven nines lie beyond the range of a 32-bit int, and the row expects -1 rather than a
    // wrapped value.
    QTest::newRow("code too large") << Pieces{"RES:99999999999#"} << -1 << "RES:99999999999#";
    // Only a message that begins with "RES" is the result: data may hold the letters.
    QTest::newRow("letters RES end a read inside a value")
        << Pieces{"STA:file;PRESS#", "RES:0#"} << 0 << "STA:file;PRESS#RES:0#";
    QTest::newRow("letters RES inside values of one read")
        << Pieces{"DIR:ADDRESS#DIR:RESULT#RES:4#"} << 4 << "DIR:ADDRESS#DIR:RESULT#RES:4#";
    // The first read ends in "R", which alone cannot be told apart from data, so the marker must
    // be judged across both reads to end the reply at "RES:6#".
    QTest::newRow("result marker split over two reads") << Pieces{"DIR:A#R", "ES:6#"} << 6 << "DIR:A#RES:6#";
}

// The peer answers the request with the row's pieces, pausing 60 ms after each one, and the
// exchange runs under the link's own reply bound.
void TestLink::replyFraming()
{
    QFETCH(Pieces, pieces);
    QFETCH(int, code);
    QFETCH(QString, reply);

    Linked t;
    t.peer.expect(QByteArray("REQ:status#"));
    for (const QByteArray &piece : pieces)
        t.peer.send(piece).pause(60);
    QVERIFY(t.open());
    QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#")), code);
    QCOMPARE(t.link.lastReply().text, reply);
    // finish() succeeds when the peer's whole script has run. received() then shows just the login
    // and the one request, so the link sent nothing more on a bad code.
    QVERIFY(t.peer.finish());
    QCOMPARE(t.peer.received(), QByteArray("CMD:C;pw#REQ:status#"));
    // A reply that is complete but carries no valid code is reported, never taken as a result.
    QCOMPARE(t.reporter.reports.size(), code == -1 ? 1 : 0);
    QCOMPARE(t.link.exchangeFailed(), code == -1);
}

// The reader splits "RES:0#" at ':' and '#' and tells which character ended each field.
void TestLink::resultOnlyReply()
{
    Linked t;
    t.peer.expect(QByteArray("CMD:U#")).send("RES:0#");
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("CMD:U#")), 0);
    Devices::ReplyReader reader(t.link.lastReply());
    QCOMPARE(reader.ReadNextMsg(), QStringLiteral("RES"));
    QCOMPARE(reader.lastEndChar(), ':');
    QCOMPARE(reader.ReadNextMsg(), QStringLiteral("0"));
    QCOMPARE(reader.lastEndChar(), '#');
    // Past the end, three further reads each give an empty string with '#' as the end character,
    // so reading too far yields nothing rather than failing.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(reader.ReadNextMsg(), QString());
        QCOMPARE(reader.lastEndChar(), '#');
    }
}

// Each row is a complete reply, the steps to apply to a ReplyReader over it, and the field each
// step must return, in order.
void TestLink::fieldsAndKeys_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Steps: "next" reads a field, anything else searches that key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");

    // Two separators in a row give an empty field. After "b#" the reader goes on into the result
    // message and returns "RES", stopping at its ':'.
    QTest::newRow("adjacent separators")
        << QByteArray("a;;b#RES:0#") << QStringList{"next", "next", "next", "next"}
        << QStringList{"a", "", "b", "RES"};
    // A found key returns the rest of its message up to '#', so the ';' and ':' inside the value
    // are kept, giving "HH:MM;x".
    QTest::newRow("value holding separators")
        << QByteArray("format;HH:MM;x#RES:0#") << QStringList{"format", "next"}
        << QStringList{"HH:MM;x", "RES"};
    // The first search for "name" is satisfied by the field "device name", which only ends with
    // the key; the second search starts after it and finds the next message.
    QTest::newRow("key inside an earlier word")
        << QByteArray("device name;Line3#name;Other#RES:0#") << QStringList{"name", "name"}
        << QStringList{"Line3", "Other"};
    // An absent key gives an empty string without moving the cursor, so "next" still reads "text".
    // The search for "text" that follows starts after that field and finds nothing.
    QTest::newRow("absent key leaves the cursor")
        << QByteArray("text;hello#RES:0#") << QStringList{"nothere", "next", "text"}
        << QStringList{"", "text", ""};
    QTest::newRow("keys in reply order")
        << QByteArray("active;1#name;Lot#font;3#RES:0#") << QStringList{"active", "name", "font"}
        << QStringList{"1", "Lot", "3"};
    // Once "name" has been passed, "active", which lies before it, is no longer found.
    QTest::newRow("search only moves forward")
        << QByteArray("active;1#name;Lot#RES:0#") << QStringList{"name", "active"}
        << QStringList{"Lot", ""};
}

// The reply answers "REQ:x#" with code 0, and the steps are then replayed on a reader over
// lastReply().
void TestLink::fieldsAndKeys()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);

    Linked t;
    t.peer.expect(QByteArray("REQ:x#")).send(reply);
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:x#")), 0);
    Devices::ReplyReader reader(t.link.lastReply());
    QStringList got;
    for (const QString &step : steps)
        got << (step == u"next" ? reader.ReadNextMsg() : reader.SearchNextMsg(step));
    QCOMPARE(got, results);
}

// The password is placed verbatim between "CMD:C;" and "#". An empty password leaves the field
// empty, and any ';' or ':' in it is sent unchanged.
void TestLink::loginMessage_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << "secret" << QByteArray("CMD:C;secret#");
    QTest::newRow("empty") << "" << QByteArray("CMD:C;#");
    QTest::newRow("separators kept") << "a;b:c" << QByteArray("CMD:C;a;b:c#");
}

// The peer answers the login with code 10, and connectTcp must return that code as it is.
void TestLink::loginMessage()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, wire);

    ZT link;
    TestSupport::useShortTimeouts(link);
    ScriptedPeer peer;
    peer.expect(wire).send("RES:10#");
    peer.start();
    QCOMPARE(TestSupport::connectTcp(link, peer, password), 10);
    QVERIFY(link.overTcp());
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(), wire);
}

// A UDP socket on loopback receives what the link sends to its MAC port. The datagram must already
// be waiting when Connect returns, since hasPendingDatagrams() is checked without any wait.
void TestLink::macRequestGoesFirst()
{
    QUdpSocket controllerUdp;
    QVERIFY(controllerUdp.bind(QHostAddress::LocalHost, 0));
    ZT link;
    TestSupport::useShortTimeouts(link);
    TestSupport::setEndpoint(link, &Devices::Endpoints::macPort, controllerUdp.localPort());
    ScriptedPeer peer;
    TestSupport::expectLoginAccepted(peer);
    peer.start();
    // A first argument of true selects TCP; the login is accepted and Connect returns 10.
    QCOMPARE(link.Connect(true, QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("pw")), 10);
    QVERIFY(peer.finish());
    QVERIFY(controllerUdp.hasPendingDatagrams());
    QCOMPARE(controllerUdp.receiveDatagram().data(), QByteArray("REQ:MAC#"));
}

// Each row holds an address that is not four decimal IPv4 octets, or, in the last row, a password
// whose '#' would end the login message and leave "CMD:P" to be read as another message.
void TestLink::badAddressSendsNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::newRow("octet out of range") << "127.0.0.300" << "pw";
    QTest::newRow("three octets") << "127.0.1" << "pw";
    QTest::newRow("host name") << "localhost" << "pw";
    QTest::newRow("trailing text") << "127.0.0.1;x" << "pw";
    QTest::newRow("empty") << "" << "pw";
    QTest::newRow("ipv6") << "::1" << "pw";
    QTest::newRow("password would end the login early") << "127.0.0.1" << "pw#CMD:P";
}

// Connect must turn each row down with -1 and one non-empty report before sending anything: no MAC
// datagram arrives within 100 ms, and no TCP connection reaches the peer.
void TestLink::badAddressSendsNothing()
{
    QFETCH(QString, address);
    QFETCH(QString, password);

    QUdpSocket controllerUdp;
    QVERIFY(controllerUdp.bind(QHostAddress::LocalHost, 0));
    ZT link;
    TestSupport::useShortTimeouts(link);
    RecordingReporter reporter;
    reporter.install(link);
    TestSupport::setEndpoint(link, &Devices::Endpoints::macPort, controllerUdp.localPort());
    ScriptedPeer peer;
    peer.start();
    QCOMPARE(link.Connect(true, address, peer.port(), password), -1);
    QCOMPARE(reporter.reports.size(), 1);
    QVERIFY(!reporter.reports.first().text.isEmpty());
    QVERIFY(!controllerUdp.waitForReadyRead(100));
    QVERIFY(!peer.finish(300ms)); // nobody connected
    QCOMPARE(peer.received(), QByteArray());
}

void TestLink::refusedConnection()
{
    // The inner peer takes a port and releases it when it leaves scope, so a connection to that
    // port is expected to be refused.
    quint16 closedPort = 0;
    {
        ScriptedPeer gone; // a port that was just free, and is closed again
        closedPort = gone.port();
    }
    ZT link;
    TestSupport::useShortTimeouts(link);
    RecordingReporter reporter;
    reporter.install(link);
    // The MAC port also points at the closed port, so no UDP listener hears that request either.
    TestSupport::setEndpoint(link, &Devices::Endpoints::macPort, closedPort);
    QCOMPARE(link.Connect(true, QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("pw")), -1);
    // Exactly one report is expected, it must mention "refused", and the link stays closed.
    QCOMPARE(reporter.reports.size(), 1);
    QVERIFY2(reporter.reports.first().text.contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(reporter.reports.first().text));
    QVERIFY(!link.isOpen());
}

void TestLink::connectionNotAccepted()
{
    // A listener whose queue is full: the kernel drops further connection requests unanswered,
    // as a controller that has hung does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // addr is zero-initialised, so its port is 0 and bind lets the kernel pick a free one.
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&addr), len) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    // getsockname reads back the port the kernel chose; sin_port is in network byte order, hence
    // ntohs.
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0);
    const quint16 port = ntohs(addr.sin_port);
    QTcpSocket queued; // fills the queue, never accepted
    queued.connectToHost(QHostAddress::LocalHost, port);
    // This connection completes in the kernel although nobody accepts it, and it stays open for
    // the rest of the test.
    QVERIFY(queued.waitForConnected(2000));

    ZT link;
    TestSupport::useShortTimeouts(link);
    // setTimeouts takes a whole set, so the short bounds are copied and only tcpConnect is cut to
    // 300 ms, the figure the report must name.
    Devices::Timeouts bounds = TestSupport::shortTimeouts();
    bounds.tcpConnect = 300ms;
    link.setTimeouts(bounds);
    TestSupport::setEndpoint(link, &Devices::Endpoints::macPort, port);
    RecordingReporter reporter;
    reporter.install(link);
    // Connect gives up with -1 once tcpConnect runs out, and the report names both the address and
    // the 300 ms bound.
    QCOMPARE(link.Connect(true, QStringLiteral("127.0.0.1"), port, QStringLiteral("pw")), -1);
    QCOMPARE(reporter.texts(),
             QStringList{QStringLiteral("The controller at 127.0.0.1 did not accept a connection within 300 ms.")});
    QVERIFY(!link.isOpen());
    ::close(listener);
}

// The peer stays connected but silent for 1500 ms, five times the 300 ms bound, so only the bound
// can end the exchange, and the report quotes the request.
void TestLink::silentControllerTimesOut()
{
    Linked t;
    TestSupport::setBound(t.link, &Devices::Timeouts::reply, 300ms);
    t.peer.expect(QByteArray("REQ:status#")).idle(1500);
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#")), -1);
    QCOMPARE(t.reporter.texts(),
             QStringList{QStringLiteral("The controller did not answer \"REQ:status#\" within 300 ms.")});
    QVERIFY(t.link.exchangeFailed());
    // Nothing came, so there is nothing to read.
    QCOMPARE(t.link.lastReply().text, QString());
}

// Each row is what the peer sends without completing a reply, together with the report, which
// counts the bytes that came. "status;0;1#" is 11 bytes with no result, the 9-byte string follows
// no protocol, "RES:0" lacks its closing '#', and a single byte takes the singular "byte".
void TestLink::unfinishedReplyTimesOut_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("told");
    const QString start = QStringLiteral("The controller's reply to \"REQ:status#\" could not be read: ");
    QTest::newRow("data message, no result") << QByteArray("status;0;1#")
                                             << start + QStringLiteral("11 bytes came within 300 ms without completing it.");
    // The length 9 is passed with the literal, so all nine bytes are used as given.
    QTest::newRow("no protocol at all") << QByteArray("\xff\xfe?ZT\x01\r\n", 9)
                                        << start + QStringLiteral("9 bytes came within 300 ms without completing it.");
    QTest::newRow("result without its end") << QByteArray("RES:0")
                                            << start + QStringLiteral("5 bytes came within 300 ms without completing it.");
    QTest::newRow("one byte") << QByteArray("s") << start + QStringLiteral("1 byte came within 300 ms without completing it.");
}

// The peer sends the row's bytes and then idles 1500 ms, past the 300 ms bound, so the exchange
// ends on time with only a partial reply.
void TestLink::unfinishedReplyTimesOut()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, told);
    Linked t;
    TestSupport::setBound(t.link, &Devices::Timeouts::reply, 300ms);
    t.peer.expect(QByteArray("REQ:status#")).send(sent).idle(1500);
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#")), -1);
    // A controller that answered something is not reported as silent.
    QCOMPARE(t.reporter.texts(), QStringList{told});
    QVERIFY(t.link.exchangeFailed());
    // The partial bytes stay readable as lastReply, each as one Latin-1 character, as the
    // comparison with fromLatin1 requires.
    QCOMPARE(t.link.lastReply().text, QString::fromLatin1(sent));
}

// The peer sends part of a reply and then closes. With a ten-minute bound, the -1 can only come
// from the close, and the partial text is still kept.
void TestLink::closedConnectionEndsReceive()
{
    Linked t;
    // A bound far longer than the test may take: only the closed connection can end the wait.
    TestSupport::setBound(t.link, &Devices::Timeouts::reply, 10min);
    t.peer.expect(QByteArray("REQ:status#")).send("status;0").close();
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#")), -1);
    QCOMPARE(t.link.lastReply().text, QStringLiteral("status;0"));
    QCOMPARE(t.reporter.reports.size(), 1);
    QVERIFY2(t.reporter.reports.first().text.contains(QStringLiteral("closed"), Qt::CaseInsensitive),
             qPrintable(t.reporter.reports.first().text));
    // The next exchange on the dead link fails at once as well.
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#")), -1);
}

// The socket's wait is set once and reused while bounds stay alike; a bound that changes
// must still hold, shorter or longer.
void TestLink::eachExchangeKeepsItsOwnBound()
{
    // The peer answers status after 100 ms and never answers dir, pausing 400 ms after it. dir's
    // 200 ms bound ends first, so version goes out about 200 ms after dir, sits until the pause
    // ends at 400 ms, and is answered at about 800 ms. That is some 600 ms after it was sent,
    // which only its own 5 s bound lets through.
    Linked t;
    t.peer.expect(QByteArray("REQ:status#")).pause(100).send("RES:0#")
        .expect(QByteArray("REQ:dir#")).pause(400)
        .expect(QByteArray("REQ:version#")).pause(400).send("RES:3#");
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#"), 10min), 0);
    // Were the long bound still in force, this wait would not end before the test's own limit.
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:dir#"), 200ms), -1);
    QCOMPARE(t.reporter.texts(),
             QStringList{QStringLiteral("The controller did not answer \"REQ:dir#\" within 200 ms.")});
    // A reply later than the bound before it but within its own is read.
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:version#"), 5s), 3);
    QCOMPARE(t.link.lastReply().text, QStringLiteral("RES:3#"));
}

// The status reply comes 500 ms after its request, 300 ms after the 200 ms bound gave up. The 700
// ms wait lets it arrive, and the version exchange must then return 2, not the stale 1.
void TestLink::lateReplyIsDiscarded()
{
    Linked t;
    t.peer.expect(QByteArray("REQ:status#")).pause(500).send("RES:1#")
        .expect(QByteArray("REQ:version#")).send("RES:2#");
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#"), 200ms), -1);
    QTest::qWait(700); // the late reply arrives while no exchange is in progress
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:version#")), 2);
    QCOMPARE(t.link.lastReply().text, QStringLiteral("RES:2#"));
    QVERIFY(t.peer.finish());
    // Each request went out once; the timed-out status was not sent again.
    QCOMPARE(t.peer.received(), QByteArray("CMD:C;pw#REQ:status#REQ:version#"));
}

// A controller that sends more than the reply: what came with it is dropped, and so is what
// follows it later, before the next request goes out.
void TestLink::bytesAfterAReplyAreDiscarded()
{
    // "RES:1#RES:2#" comes in one send and "RES:3#" 100 ms later. The reply ends at the first
    // result, and none of the rest may be taken as the answer to the version request.
    Linked t;
    t.peer.expect(QByteArray("REQ:status#")).send("RES:1#RES:2#").pause(100).send("RES:3#")
        .expect(QByteArray("REQ:version#")).send("RES:4#");
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:status#")), 1);
    QCOMPARE(t.link.lastReply().text, QStringLiteral("RES:1#"));
    QTest::qWait(400); // the runaway's last bytes arrive while no exchange is in progress
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:version#")), 4);
    QCOMPARE(t.link.lastReply().text, QStringLiteral("RES:4#"));
    QVERIFY(t.peer.finish());
    QCOMPARE(t.peer.received(), QByteArray("CMD:C;pw#REQ:status#REQ:version#"));
    // Dropping the surplus bytes raises no report.
    QVERIFY(t.reporter.reports.isEmpty());
}

// The flood has no '#' and is 100 bytes over Protocol::MaxReplyBytes. The 30 s bound keeps time
// from ending the exchange, so the one report must speak of the size being exceeded.
void TestLink::oversizedReply()
{
    Linked t;
    TestSupport::setBound(t.link, &Devices::Timeouts::reply, 30s);
    const QByteArray flood(Devices::Protocol::MaxReplyBytes + 100, 'x');
    t.peer.expect(QByteArray("REQ:dir#")).send(flood).idle(500);
    QVERIFY(t.open());
        QCOMPARE(exchange(t.link, QStringLiteral("REQ:dir#")), -1);
    QCOMPARE(t.reporter.reports.size(), 1);
    QVERIFY(t.reporter.reports.first().text.contains(QStringLiteral("exceeds")));
}

// --- Serial, over a pty --------------------------------------------------------------

void TestLink::serialProbeAndExchange_data()
{
    QTest::addColumn<QByteArray>("probeReply");
    QTest::newRow("refusal") << QByteArray("status;0;1#RES:5#");
    QTest::newRow("refusal with -1") << QByteArray("RES:-1#");
}

// mapSerialPort points port index 3 at the peer's pty. Connect with false opens that port and
// probes it with "REQ:status#", and neither the address nor the password is used.
void TestLink::serialProbeAndExchange()
{
    QFETCH(QByteArray, probeReply);
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(3, peer.devicePath());
    peer.expect(QByteArray("REQ:status#")).send(probeReply)
        .expect(QByteArray("REQ:version#")).sendSplit("version;R1#RES:0#", 2);
    peer.start();

    ZT link;
    TestSupport::useShortTimeouts(link);
    RecordingReporter reporter;
    reporter.install(link);
    // Any complete answer to the probe shows a controller, whatever its code.
    QCOMPARE(link.Connect(false, QString(), 3, QString()), 0);
    QVERIFY(!link.overTcp());
    // After Connect, lastReply holds the probe's answer.
    QCOMPARE(link.lastReply().text, QString::fromLatin1(probeReply));
        QCOMPARE(exchange(link, QStringLiteral("REQ:version#")), 0);
    QCOMPARE(link.lastReply().text, QStringLiteral("version;R1#RES:0#"));
    QVERIFY(peer.finish());
    // No login message goes out over serial: the peer saw only the probe and the one request.
    QCOMPARE(peer.received(), QByteArray("REQ:status#REQ:version#"));
    QVERIFY(reporter.reports.isEmpty());
    link.Disconnect();
}

// "RES:0#stale#" comes in one send, and the reply ends at the '#' after the result. The 200 ms
// wait lets "stale#" arrive before "CMD:S#", whose answer must still be 4.
void TestLink::serialReplyEndsAtFirstHashAfterResult()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(0, peer.devicePath());
    peer.expect(QByteArray("REQ:status#")).send("RES:0#")
        .expect(QByteArray("CMD:R#")).send("RES:0#stale#").pause(100)
        .expect(QByteArray("CMD:S#")).send("RES:4#")
        .expect(QByteArray("CMD:F;PRESS#")).send("FIL:PRESS#RES:0#");
    peer.start();
    ZT link;
    TestSupport::useShortTimeouts(link);
    QCOMPARE(link.Connect(false, QString(), 0, QString()), 0);
        QCOMPARE(exchange(link, QStringLiteral("CMD:R#")), 0);
    QCOMPARE(link.lastReply().text, QStringLiteral("RES:0#"));
    QTest::qWait(200);
        QCOMPARE(exchange(link, QStringLiteral("CMD:S#")), 4);
    QCOMPARE(link.lastReply().text, QStringLiteral("RES:4#"));
    // The letters RES inside a value end nothing.
        QCOMPARE(exchange(link, QStringLiteral("CMD:F;PRESS#")), 0);
    QCOMPARE(link.lastReply().text, QStringLiteral("FIL:PRESS#RES:0#"));
    QVERIFY(peer.finish());
}

// The peer pauses 1300 ms on the first probe, so Connect fails with a NoDevice report and leaves
// the port closed. A second Connect to the same index then succeeds without a new report.
void TestLink::serialProbeTimeoutThenReconnect()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(6, peer.devicePath());
    // Nobody answers the first probe; the second is answered.
    peer.expect(QByteArray("REQ:status#")).pause(1300).expect(QByteArray("REQ:status#")).send("RES:0#");
    peer.start();

    ZT link;
    TestSupport::useShortTimeouts(link);
    RecordingReporter reporter;
    reporter.install(link);
    QCOMPARE(link.Connect(false, QString(), 6, QString()), -1);
    QCOMPARE(reporter.reports.size(), 1);
    QCOMPARE(reporter.reports.first().text, QStringLiteral("No device connected to port"));
    QCOMPARE(reporter.reports.first().kind, Devices::LinkError::Kind::NoDevice);
    QVERIFY(!link.isOpen());
    QTest::qWait(300); // let the first probe's wait on the peer side pass
    // The port was closed: it opens again at once.
    QCOMPARE(link.Connect(false, QString(), 6, QString()), 0);
    QCOMPARE(reporter.reports.size(), 1);
    QVERIFY(peer.finish());
    link.Disconnect();
}

// The 'x' stream keeps arriving, but the reply bound is cut to 300 ms. The probe must give up on
// total time and report NoDevice rather than read the "#RES:0#" that follows.
void TestLink::serialProbeOfATalkingDevice()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(2, peer.devicePath());
    // Something that sends a byte well within every per-byte wait, for longer than a reply
    // may take, and only then what would pass for a result.
    peer.expect(QByteArray("REQ:status#")).sendSplit(QByteArray(200, 'x'), 10).send("#RES:0#");
    peer.start();

    ZT link;
    TestSupport::useShortTimeouts(link);
    TestSupport::setBound(link, &Devices::Timeouts::reply, 300ms);
    RecordingReporter reporter;
    reporter.install(link);
    QCOMPARE(link.Connect(false, QString(), 2, QString()), -1);
    QCOMPARE(reporter.texts(), QStringList{QStringLiteral("No device connected to port")});
    QCOMPARE(reporter.reports.first().kind, Devices::LinkError::Kind::NoDevice);
    QVERIFY(!link.isOpen());
    QVERIFY(peer.finish());
}

// Each row names a port index and a device: a path that does not exist, "busy" for a port another
// ZT holds open, or "" to leave the index as it is. Indexes -1 and 7 lie below COM1 and beyond
// COM7, as the rows name them, and every row expects "Com port not available".
void TestLink::serialSetupFailures_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device"); // "" = leave the mapping alone, "busy" = held by another opener
    QTest::newRow("no such device") << 1 << "/nonexistent/ttyZT";
    QTest::newRow("port held by another program") << 2 << "busy";
    QTest::newRow("index below COM1") << -1 << "";
    QTest::newRow("index beyond COM7") << 7 << "";
}

void TestLink::serialSetupFailures()
{
    QFETCH(int, port);
    QFETCH(QString, device);

    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    Devices::SerialPort holder;
    // The first ZT opens the pty and passes the probe. The peer then idles 300 ms, so the port is
    // still held when the second ZT tries it and fails with PortNotAvailable.
    if (device == u"busy") {
        TestSupport::mapSerialPort(port, peer.devicePath());
        ZT first;
        peer.expect(QByteArray("REQ:status#")).send("RES:0#").idle(300);
        peer.start();
        TestSupport::useShortTimeouts(first);
        QCOMPARE(first.Connect(false, QString(), port, QString()), 0);
        ZT second;
        RecordingReporter reporter;
        reporter.install(second);
        QCOMPARE(second.Connect(false, QString(), port, QString()), -1);
        QCOMPARE(reporter.texts(), QStringList{QStringLiteral("Com port not available")});
        QCOMPARE(reporter.reports.first().kind, Devices::LinkError::Kind::PortNotAvailable);
        first.Disconnect();
        peer.finish();
        // The peer's record holds a single probe, so the refused opener sent nothing.
        QCOMPARE(peer.received(), QByteArray("REQ:status#")); // the refused opener sent nothing
        return;
    }
    // Only a non-empty device is mapped; the out-of-range indexes keep no mapping.
    if (!device.isEmpty())
        TestSupport::mapSerialPort(port, device);
    ZT link;
    RecordingReporter reporter;
    reporter.install(link);
    QCOMPARE(link.Connect(false, QString(), port, QString()), -1);
    QCOMPARE(reporter.texts(), QStringList{QStringLiteral("Com port not available")});
    QVERIFY(!link.isOpen());
}

// Only serialRead is cut to 300 ms. The peer sends "RES" with no code or '#' and then idles 1200
// ms, so the exchange fails and the report counts 3 bytes against the 300 ms serialRead bound.
void TestLink::serialReadTimeoutAfterConnect()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(4, peer.devicePath());
    peer.expect(QByteArray("REQ:status#")).send("RES:0#").expect(QByteArray("REQ:wait next#")).send("RES")
        .idle(1200);
    peer.start();
    ZT link;
    TestSupport::useShortTimeouts(link);
    Devices::Timeouts bounds = TestSupport::shortTimeouts();
    bounds.serialRead = 300ms;
    link.setTimeouts(bounds);
    RecordingReporter reporter;
    reporter.install(link);
    QCOMPARE(link.Connect(false, QString(), 4, QString()), 0);
        QCOMPARE(exchange(link, QStringLiteral("REQ:wait next#")), -1);
    QCOMPARE(link.lastReply().text, QStringLiteral("RES"));
    QCOMPARE(reporter.texts(),
             QStringList{QStringLiteral("The controller's reply to \"REQ:wait next#\" could not be read: "
                                        "3 bytes came within 300 ms without completing it.")});
    link.Disconnect();
}

// The peer idles 400 ms after the probe, so anything Disconnect sent would show in its record;
// only the probe appears.
void TestLink::serialDisconnectSendsNothing()
{
    ScriptedPeer peer(ScriptedPeer::Transport::Pty);
    TestSupport::mapSerialPort(5, peer.devicePath());
    peer.expect(QByteArray("REQ:status#")).send("RES:0#").idle(400);
    peer.start();
    ZT link;
    TestSupport::useShortTimeouts(link);
    QCOMPARE(link.Connect(false, QString(), 5, QString()), 0);
    link.Disconnect();
    QVERIFY(!link.isOpen());
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(), QByteArray("REQ:status#"));
}

// The variable is cleared first, so index 1 gives its default "/dev/ttyS1"; after mapSerialPort(1,
// …) it gives the mapped path, and the variable is cleared again at the end.
void TestLink::serialDeviceMapping()
{
    qunsetenv("DRAVOLINK_COM2");
    QCOMPARE(ZT::serialDeviceFor(1), QStringLiteral("/dev/ttyS1"));
    TestSupport::mapSerialPort(1, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(ZT::serialDeviceFor(1), QStringLiteral("/dev/ttyUSB0"));
    qunsetenv("DRAVOLINK_COM2");
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestLink>(argc, argv);
}

#include "test_link.moc"
