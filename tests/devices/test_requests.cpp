// Status, version and directory requests of a session: exact bytes against a scripted
// controller, the same requests against the simulated controller, and their replies decoded.
#include "devices/controller_session.h"
#include "devices/record_codecs.h"
#include "sim/simulator.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QDateTime>

using namespace std::chrono_literals;
using Devices::ControllerSession;
using TestSupport::ScriptedPeer;

// Each slot builds its own session and peer, so no slot depends on what another left behind. The
// scripted slots compare exact bytes sent and fields decoded; againstSimulator checks the same
// requests against the simulated controller.
class TestRequests : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one complete status reply paired with the values the session should decode from
    // it.
    void statusFields_data();
    void statusFields();
    void statusKeepsWhatItCannotDecode();
    void versionAndName_data();
    void versionAndName();
    void listRequestsLeaveTheReply();
    void againstSimulator();
};

namespace {
// Expected decoded values. time and date are the strings the session composes from the clock
// fields, not raw numbers.
struct Status {
    bool printActive;
    QString file;
    int count;
    QString time;
    QString date;
};
// A session logged in to `peer`, whose script begins with the accepted login.
bool logIn(ControllerSession &session, ScriptedPeer &peer)
{
    TestSupport::useShortTimeouts(session);
    Devices::Endpoints endpoints = session.endpoints();
    endpoints.macPort = peer.port(); // nobody answers "REQ:MAC#" there
    session.setEndpoints(endpoints);
    // The peer is started before connectTcp, so the login the session sends already meets the
    // running script.
    peer.start();
    // The password "pw" becomes the "CMD:C;pw#" that the tests expect as the first bytes received.
    return session.connectTcp(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("pw")).ok();
}
} // namespace
// Needed so QTest::addColumn<Status> and QFETCH can carry the struct.
Q_DECLARE_METATYPE(Status)

void TestRequests::statusFields_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Status>("expected");

    // The clock fields are hour;minute;second;day;month;year. 9;5;7;31;12;99 gives "9:05", with
    // the minute padded to two digits and the seconds dropped, and the date "31-12-99", unpadded
    // and with the year as sent.
    QTest::newRow("minute below ten")
        << QByteArray("STA:print;1#STA:file;DEMO#STA:count;42#STA:clock;9;5;7;31;12;99#RES:0#")
        << Status{true, "DEMO", 42, "9:05", "31-12-99"};
    QTest::newRow("two-digit minute, not printing")
        << QByteArray("STA:print;0#STA:file;LABEL#STA:count;0#STA:clock;9;12;0;1;2;2026#RES:0#")
        << Status{false, "LABEL", 0, "9:12", "1-2-2026"};
    // A print flag of 2 counts as printing just as 1 does. A negative count such as -3 is taken as
    // it stands.
    QTest::newRow("print flag 2 is printing")
        << QByteArray("STA:print;2#STA:file;X#STA:count;-3#STA:clock;23;59;59;28;2;26#RES:0#")
        << Status{true, "X", -3, "23:59", "28-2-26"};
    // Only the minute is padded. "07" and "05" were sent that way and are kept rather than
    // renormalised.
    QTest::newRow("fields as received, leading zeros kept")
        << QByteArray("STA:print;1#STA:file;A B#STA:count;7#STA:clock;07;5;0;05;06;2026#RES:0#")
        << Status{true, "A B", 7, "07:05", "05-06-2026"};
    // "PRESS" contains "RES", so this row shows that the file value is not mistaken for the result
    // line.
    QTest::newRow("file name holding the letters RES")
        << QByteArray("STA:print;1#STA:file;PRESS#STA:count;8#STA:clock;10;30;0;2;3;2026#RES:0#")
        << Status{true, "PRESS", 8, "10:30", "2-3-2026"};
}

void TestRequests::statusFields()
{
    QFETCH(QByteArray, reply);
    QFETCH(Status, expected);

    ControllerSession session;
    QStringList reports;
    session.setReporter([&](const Devices::LinkError &e) { reports << Devices::describe(e); });
    ScriptedPeer peer;
    // The script is the login, then one status request answered by the row's reply.
    TestSupport::expectLoginAccepted(peer).expect(QByteArray("REQ:status#")).send(reply);
    QVERIFY(logIn(session, peer));
    const Devices::Outcome<Devices::status_type> read = session.status();
    QVERIFY(read);
    const Devices::status_type &status = *read;
    QCOMPARE(status.printActive, expected.printActive);
    QCOMPARE(status.selectedFile, expected.file);
    QCOMPARE(status.printCount, expected.count);
    QCOMPARE(status.sysTime.time, expected.time);
    QCOMPARE(status.sysTime.date, expected.date);
    QVERIFY(peer.finish());
    // Exactly the login and one request were sent, with no retries or extra requests.
    QCOMPARE(peer.received(), QByteArray("CMD:C;pw#REQ:status#"));
    // A well-formed reply reports nothing to the reporter.
    QCOMPARE(reports, QStringList());
}

void TestRequests::statusKeepsWhatItCannotDecode()
{
    ControllerSession session;
    QStringList reports;
    session.setReporter([&](const Devices::LinkError &e) { reports << Devices::describe(e); });
    ScriptedPeer peer;
    TestSupport::expectLoginAccepted(peer)
        .expect(QByteArray("REQ:status#"))
        .send("STA:print;1#STA:file;DEMO#STA:count;42#STA:clock;9;5;7;31;12;99#RES:0#")
        // Numbers that are not numbers: the previous values stay.
        .expect(QByteArray("REQ:status#"))
        .send("STA:print;-1#STA:file;LABEL#STA:count;4x#STA:clock;9;;7;31;12;99#RES:0#")
        // Seven fields, then the result: its code is not the count.
        .expect(QByteArray("REQ:status#"))
        .send("STA:print;1#STA:file;SHORT#STA#RES:0#")
        // A reply cut short after the file: the clock and the count stay.
        .expect(QByteArray("REQ:status#"))
        .send("STA:print;0#STA:file;PALLET#")
        .idle(600);
    QVERIFY(logIn(session, peer));
    // The reply bound of 300ms is shorter than the peer's closing idle of 600ms. The fourth,
    // truncated reply therefore runs out of time and is not waited on.
    Devices::Timeouts bounds = session.timeouts();
    bounds.reply = 300ms;
    session.setTimeouts(bounds);

    // This consumes the first reply, whose values become the baseline. The status() on the next
    // line reads the second reply.
    QVERIFY(session.status());
    Devices::status_type status = session.status().value();
    QCOMPARE(status.printActive, true);
    // The file from the second reply is taken, while its print flag -1, count "4x" and empty
    // minute left the first reply's values in place.
    QCOMPARE(status.selectedFile, QStringLiteral("LABEL"));
    QCOMPARE(status.printCount, 42);
    QCOMPARE(status.sysTime.time, QStringLiteral("9:05"));
    QCOMPARE(status.sysTime.minute, 5);
    QCOMPARE(status.sysTime.date, QStringLiteral("31-12-99"));

    // In the third reply a bare "STA" stands where the count would be, so the count keeps 42.
    status = session.status().value();
    QCOMPARE(status.selectedFile, QStringLiteral("SHORT"));
    QCOMPARE(status.printCount, 42);

    // The reply that never completed is an error, its bytes no status.
    QCOMPARE(session.status().error().kind, Devices::LinkError::Kind::Incomplete);
    // Only the incomplete read produced a report; the undecodable numbers did not.
    QCOMPARE(reports.size(), 1);
    // The failed read leaves the session's known status at the third reply's values.
    QCOMPARE(session.known().status->selectedFile, QStringLiteral("SHORT"));
    // Decoded, a reply cut short after the file keeps the clock and the count.
    Devices::ReplyReader cut(QStringLiteral("STA:print;0#STA:file;PALLET#"));
    // decodeStatus starts from the status passed in, so fields missing from a cut-off reply keep
    // their earlier values.
    status = Devices::decodeStatus(cut, status);
    QCOMPARE(status.printActive, false);
    QCOMPARE(status.selectedFile, QStringLiteral("PALLET"));
    QCOMPARE(status.printCount, 42);
    QCOMPARE(status.sysTime.time, QStringLiteral("9:05"));
}

void TestRequests::versionAndName_data()
{
    QTest::addColumn<QByteArray>("versionReply");
    QTest::addColumn<QByteArray>("nameReply");
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("name");

    // Versions are the four ';'-separated values after "VER:". The name is the text after the
    // "device name" key.
    QTest::newRow("complete") << QByteArray("VER:R1.2;uP 3;FPGA 4;E5#RES:0#")
                              << QByteArray("device name;Line 3#RES:0#")
                              << QStringList{"R1.2", "uP 3", "FPGA 4", "E5"} << "Line 3";
    // The name keeps its ';' and ':'. Everything after the key belongs to the name.
    QTest::newRow("name holding a separator")
        << QByteArray("VER:a;b;c;d#RES:0#") << QByteArray("device name;Hall;East:2#RES:0#")
        << QStringList{"a", "b", "c", "d"} << "Hall;East:2";
    // With only two values the decoder reads on past '#' into "RES:0". A name reply without the
    // key decodes to an empty name, and the identity is refused.
    QTest::newRow("short version reply, no name key")
        << QByteArray("VER:a;b#RES:0#") << QByteArray("RES:4#")
        << QStringList{"a", "b", "RES", "0"} << "";
}

void TestRequests::versionAndName()
{
    QFETCH(QByteArray, versionReply);
    QFETCH(QByteArray, nameReply);
    QFETCH(QStringList, versions);
    QFETCH(QString, name);

    ControllerSession session;
    ScriptedPeer peer;
    TestSupport::expectLoginAccepted(peer)
        .expect(QByteArray("REQ:version#")).send(versionReply)
        .expect(QByteArray("REQ:device name#")).send(nameReply);
    QVERIFY(logIn(session, peer));
    // identity() sends both requests. The expected bytes show both are sent even when the name is
    // refused.
    const Devices::Outcome<Devices::identity_type> read = session.identity();
    // The replies as the session decodes them.
    Devices::ReplyReader versionReader(QString::fromLatin1(versionReply));
    const Devices::version_type version = Devices::decodeVersion(versionReader);
    QCOMPARE((QStringList{version.release, version.uPVersion, version.FPGAVersion, version.enetVersion}), versions);
    QCOMPARE(Devices::ReplyReader(QString::fromLatin1(nameReply)).SearchNextMsg(QStringLiteral("device name")), name);
    // A name reply that is only a result line takes the refused branch. The error keeps the raw
    // bytes received.
    if (nameReply.startsWith("RES:")) {
        // A name refused: the identity is not known.
        QCOMPARE(read.error().kind, Devices::LinkError::Kind::Refused);
        QCOMPARE(read.error().received, nameReply);
    } else {
        QVERIFY(read);
        const Devices::identity_type &identity = *read;
        QCOMPARE((QStringList{identity.version.release, identity.version.uPVersion, identity.version.FPGAVersion,
                              identity.version.enetVersion}),
                 versions);
        QCOMPARE(identity.deviceName, name);
    }
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(), QByteArray("CMD:C;pw#REQ:version#REQ:device name#"));
}

// Each request takes only its own reply and leaves the next reply for the next request, as the
// exact byte sequence checked below shows.
void TestRequests::listRequestsLeaveTheReply()
{
    ControllerSession session;
    ScriptedPeer peer;
    TestSupport::expectLoginAccepted(peer)
        .expect(QByteArray("REQ:dir#")).send("DIR:DEMO#RES:0#")
        .expect(QByteArray("REQ:object list#")).send("OBJ:0;1;Lot#RES:0#")
        .expect(QByteArray("REQ:object data;3;2#")).send("active;1#RES:0#")
        .expect(QByteArray("REQ:object data;-1;0#")).send("RES:5#");
    QVERIFY(logIn(session, peer));
    QCOMPARE(session.printFiles().value(), QStringList{QStringLiteral("DEMO")});
    // "OBJ:0;1;Lot" decodes as kind 0, number 1 and name "Lot".
    const QList<ControllerSession::ObjectEntry> objects = session.objects().value();
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first().kind, 0);
    QCOMPARE(objects.first().number, 1);
    QCOMPARE(objects.first().name, QStringLiteral("Lot"));
    // The reply "active;1" sets Active.
    QVERIFY(session.readObject(3, 2).value().Active);
    // "RES:5#" comes back as a Refused error with code 5 and the request text that drew it.
    const Devices::Outcome<Devices::object_type> refused = session.readObject(-1, 0);
    QCOMPARE(refused.error().kind, Devices::LinkError::Kind::Refused);
    QCOMPARE(refused.error().code, 5);
    QCOMPARE(refused.error().request, QStringLiteral("REQ:object data;-1;0#"));
    QVERIFY(peer.finish());
    QCOMPARE(peer.received(),
             QByteArray("CMD:C;pw#REQ:dir#REQ:object list#REQ:object data;3;2#REQ:object data;-1;0#"));
}

void TestRequests::againstSimulator()
{
    ZtSim::Options options;
    // Port 0 lets the simulator bind free ports. Their actual numbers are read back through
    // udpPort() and tcpPort().
    options.tcpPort = 0;
    options.udpPort = 0;
    // A name containing ';' checks that the whole name survives the round trip.
    options.name = QStringLiteral("Line;3");
    options.password = QStringLiteral("secret");
    ZtSim::SimThread sim(options);
    QVERIFY(sim.start());

    ControllerSession session;
    TestSupport::useShortTimeouts(session);
    Devices::Endpoints endpoints = session.endpoints();
    // macPort is pointed at the simulator's UDP port, so the login finds something to answer
    // there.
    endpoints.macPort = sim.sim()->udpPort();
    session.setEndpoints(endpoints);
    QVERIFY(session.connectTcp(QStringLiteral("127.0.0.1"), sim.sim()->tcpPort(), QStringLiteral("secret")));

    const Devices::identity_type identity = session.identity().value();
    QCOMPARE(identity.deviceName, QStringLiteral("Line;3"));
    QVERIFY(!identity.version.release.isEmpty());
    QVERIFY(!identity.version.enetVersion.isEmpty());

    // These two instants bracket the status request, so the controller's clock reading must fall
    // between them.
    const QDateTime before = QDateTime::currentDateTime();
    const Devices::status_type status = session.status().value();
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(status.selectedFile, sim.sim()->selectedFile());
    QCOMPARE(status.printActive, sim.sim()->printing());
    QCOMPARE(status.printCount, sim.sim()->printCount());
    // The controller's clock is the system's: the reading lies between the two instants.
    const auto &t = status.sysTime;
    const QDateTime reported(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // One second of slack on each side covers the whole-second clock reading against the
    // millisecond instants.
    QVERIFY2(reported >= before.addSecs(-1) && reported <= after.addSecs(1),
             qPrintable(reported.toString(Qt::ISODate)));
    // Time pads only the minute to two digits. The date is day-month-year, unpadded.
    QCOMPARE(t.time, QStringLiteral("%1:%2").arg(t.hour).arg(t.minute, 2, 10, QLatin1Char('0')));
    QCOMPARE(t.date, QStringLiteral("%1-%2-%3").arg(t.day).arg(t.month).arg(t.year));

    (void)session.readObject(3, 2);
    QCOMPARE(sim.sim()->requests().last(), QStringLiteral("tcp REQ:object data;3;2#"));
    session.disconnect();
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestRequests>(argc, argv);
}

#include "test_requests.moc"
