// Object and parameter codecs against the simulated controller: read, change, write, and
// read again gives back what was written.
#include "devices/zt.h"
#include "sim/simulator.h"
#include "tests/common/link_fixture.h"
#include "tests/common/record_text.h"
#include "tests/common/test_main.h"

#include <QtTest>

#include <functional>
#include <memory>

using Devices::ZT;
using Object = Devices::object_type;
using Parms = Devices::parms_type;
using Change = std::function<void(Object &)>;

// Registering the std::function alias as a metatype lets addColumn<Change> and QFETCH carry a
// per-row edit lambda through the test data table.
Q_DECLARE_METATYPE(Change)

using TestSupport::describe;

// Every slot gets its own simulator and logged-in link through init and cleanup, so no state
// carries over from one row to the next.
class TestCodecsSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZtSim::SimThread> simulator;
    std::unique_ptr<ZT> link;
    // This reporter is a member that every test reuses, so init clears it. Each round trip then
    // requires that no report was recorded.
    TestSupport::RecordingReporter reporter;

    // The simulator logs requests with their transport prefixed. Only "tcp " entries are kept,
    // with the four-character prefix cut off, so "tcp REQ:status#" becomes "REQ:status#".
    QStringList tcpRequests() const
    {
        QStringList out;
        for (const QString &r : simulator->sim()->requests()) {
            if (r.startsWith(QStringLiteral("tcp ")))
                out << r.mid(4);
        }
        return out;
    }

private slots:
    // A fresh controller and a logged-in link for every test.
    void init()
    {
        ZtSim::Options options;
        // Port 0 leaves the choice of free ports to the system. The ports actually bound are read
        // back from the simulator when the link is set up.
        options.tcpPort = 0;
        options.udpPort = 0;
        options.password = QStringLiteral("pw");
        simulator = std::make_unique<ZtSim::SimThread>(options);
        QString why;
        // On failure, start fills in why, and QVERIFY2 prints it.
        QVERIFY2(simulator->start(&why), qPrintable(why));
        link = std::make_unique<ZT>();
        reporter.reports.clear();
        reporter.install(*link);
        // The link's UDP endpoint is pointed at the simulator's UDP port, and short timeouts keep
        // failing cases quick.
        TestSupport::useShortTimeouts(*link);
        TestSupport::setEndpoint(*link, &Devices::Endpoints::macPort, simulator->sim()->udpPort());
        // Every test depends on this login, so init stops here unless Connect returns 10.
        QCOMPARE(link->Connect(true, QStringLiteral("127.0.0.1"), simulator->sim()->tcpPort(), QStringLiteral("pw")), 10);
        // The login traffic is dropped so that the tests can compare exact request sequences from
        // their own first read.
        simulator->sim()->clearRequests();
    }

    // The link is released before the simulator, so it closes while the controller is still
    // running.
    void cleanup()
    {
        link.reset();
        simulator.reset();
    }

    // Each row gives the object's type and index, the name the simulator reports for it, an edit
    // to apply, and the exact write commands that edit must produce.
    void objectRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("obj");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("writes");

        // Setting Active to false sends "deactivate" before the text, while the other rows send
        // "activate".
        QTest::newRow("text") << 0 << 2 << QStringLiteral("Lot") << Change([](Object &o) {
            o.Active = false;
            o.Text = QStringLiteral("Lot: 9; Line: 1");
        }) << QStringList{"OBJ:0;2;deactivate#", "OBJ:0;2;TEX;Lot: 9; Line: 1#"};
        // An empty text is still written, as "TEX;#".
        QTest::newRow("text, empty") << 0 << 1 << QStringLiteral("Product")
                                     << Change([](Object &o) { o.Text.clear(); })
                                     << QStringList{"OBJ:0;1;activate#", "OBJ:0;1;TEX;#"};
        QTest::newRow("counter") << 1 << 2 << QStringLiteral("Batch") << Change([](Object &o) {
            o.Decimals = 4;
            o.Count = 42;
            o.Direction = false;
            o.Leadin = false;
            o.Max = 500;
            o.Min = -2;
            o.Repeat = 3;
        }) << QStringList{"OBJ:1;2;activate#", "OBJ:1;2;DIG;4#", "OBJ:1;2;CUR;42#", "OBJ:1;2;DIR;-#",
                          "OBJ:1;2;LDN;0#", "OBJ:1;2;MAX;500#", "OBJ:1;2;MIN;-2#", "OBJ:1;2;REP;3#"};
        // No activate command is expected here. Every counter field is still sent, including the
        // unchanged ones read from the simulator (DIG 6, MAX 99999).
        QTest::newRow("counter as barcode content") << 1 << 1 << QStringLiteral("Serial")
                                                    << Change([](Object &o) { o.Count = 9; })
                                                    << QStringList{"OBJ:1;1;DIG;6#", "OBJ:1;1;CUR;9#", "OBJ:1;1;DIR;+#",
                                                                   "OBJ:1;1;LDN;0#", "OBJ:1;1;MAX;99999#",
                                                                   "OBJ:1;1;MIN;0#", "OBJ:1;1;REP;1#"};
        QTest::newRow("time") << 2 << 1 << QStringLiteral("Clock") << Change([](Object &o) {
            o.Format = QStringLiteral("MM:HH");
            o.Offset = 15;
        }) << QStringList{"OBJ:2;1;activate#", "OBJ:2;1;FOR;MM:HH#", "OBJ:2;1;TIM;15#"};
        QTest::newRow("date") << 3 << 1 << QStringLiteral("Best before") << Change([](Object &o) {
            o.Format = QStringLiteral("YY/MM/DD");
            o.Offset = -3;
        }) << QStringList{"OBJ:3;1;activate#", "OBJ:3;1;FOR;YY/MM/DD#", "OBJ:3;1;DAT;-3#"};
        QTest::newRow("barcode") << 4 << 1 << QStringLiteral("Serial code")
                                 << Change([](Object &o) { o.Symbology = 3; })
                                 << QStringList{"OBJ:4;1;activate#", "OBJ:4;1;TYP;3#"};
        // Only the deactivate command is expected for the logo.
        QTest::newRow("logo") << 5 << 1 << QStringLiteral("Logo") << Change([](Object &o) { o.Active = false; })
                              << QStringList{"OBJ:5;1;deactivate#"};
    }

    // The expected traffic is one read, the row's writes, then the same read again. For type 2,
    // object 1, the read is "REQ:object data;2;1#".
    void objectRoundTrip()
    {
        QFETCH(int, type);
        QFETCH(int, obj);
        QFETCH(QString, name);
        QFETCH(Change, change);
        QFETCH(QStringList, writes);

        const std::optional<Object> read = TestSupport::readObject(*link, type, obj);
        QVERIFY(read);
        QCOMPARE(read->Name, name);
        Object written = *read;
        change(written);
        // The written copy, not the one read, is what the read-back must match.
        TestSupport::writeObject(*link, type, obj, written);

        const std::optional<Object> readBack = TestSupport::readObject(*link, type, obj);

        QVERIFY(readBack);
        // Both sides are compared as their describe texts.
        QCOMPARE(describe(*readBack), describe(written));
        const QString request = QStringLiteral("REQ:object data;%1;%2#").arg(type).arg(obj);
        QCOMPARE(tcpRequests(), QStringList{request} + writes + QStringList{request});
        QCOMPARE(reporter.texts(), QStringList());
    }

    // The simulator's defaults are checked first (StartDelay 1250, Velocity 30), so the changed
    // values are known to differ from them.
    void parmsRoundTrip()
    {
        const std::optional<Parms> read = TestSupport::readParms(*link);
        QVERIFY(read);
        const Parms original = *read;
        QCOMPARE(original.StartDelay, 1250);
        QCOMPARE(original.Velocity, 30);

        Parms changed = original;
        changed.StartDelay = -5;
        // Edge and Endless are toggled rather than set, so the write differs whatever the
        // simulator started with.
        changed.Edge = !original.Edge;
        changed.Endless = !original.Endless;
        changed.FireMode = 1;
        changed.Position = 1234;
        changed.Velocity = 45;
        changed.Direction = !original.Direction; // not sent: the controller keeps its own
        TestSupport::writeParms(*link, changed);

        const std::optional<Parms> readBack = TestSupport::readParms(*link);

        // The read-back keeps the original Direction, since that change is never sent.
        Parms expected = changed;
        expected.Direction = original.Direction;
        QVERIFY(readBack);
        QCOMPARE(describe(*readBack), describe(expected));
        // mid(1, 6) skips the opening read and takes the six writes. FireMode 1 is expected to go
        // out as "PAR:mode;pos#".
        QCOMPARE(tcpRequests().mid(1, 6),
                 QStringList({"PAR:start;-5#", QStringLiteral("PAR:edge;%1#").arg(changed.Edge ? "+" : "-"),
                              QStringLiteral("PAR:endless;%1#").arg(changed.Endless ? "+" : "-"), "PAR:mode;pos#",
                              "PAR:encoder;1234#", "PAR:velocity;45#"}));
        QCOMPARE(reporter.texts(), QStringList());
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestCodecsSim>(argc, argv);
}

#include "test_codecs_sim.moc"
