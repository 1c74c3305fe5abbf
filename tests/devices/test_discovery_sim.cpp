// Device discovery against the simulated controller with several controllers on
// consecutive loopback addresses.
#include "devices/zt.h"
#include "sim/simulator.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QtTest>

using Devices::ZT;

class TestDiscoverySim : public QObject
{
    Q_OBJECT

private slots:
    void controllers_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("seventeen") << 17;
    }

    void controllers()
    {
        QFETCH(int, count);
        ZtSim::Options options;
        options.tcpPort = 0;
        options.udpPort = 0;
        options.controllers = count;
        options.name = QStringLiteral("Line");
        ZtSim::SimThread simulator(options);
        QString why;
        QVERIFY2(simulator.start(&why), qPrintable(why));

        ZT link;
        TestSupport::RecordingReporter reporter;
        reporter.install(link);
        TestSupport::useShortTimeouts(link);
        link.endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
        link.endpoints.discoveryPort = simulator.sim()->udpPort();
        link.endpoints.nameQueryPort = simulator.sim()->tcpPort();

        link.SearchZTs();

        const int listed = qMin(count, 16);
        QCOMPARE(link.FoundZTs, listed);
        for (int i = 0; i < listed; ++i) {
            QCOMPARE(link.ZTCon.ZTDevice[size_t(i)].IP, QStringLiteral("127.0.0.%1").arg(i + 1));
            QCOMPARE(link.ZTCon.ZTDevice[size_t(i)].Name,
                     i == 0 ? QStringLiteral("Line") : QStringLiteral("Line-%1").arg(i + 1));
        }
        const QStringList requests = simulator.sim()->requests();
        QCOMPARE(requests.count(QStringLiteral("udp PNG:ZT#")), 1);
        QCOMPARE(requests.count(QStringLiteral("tcp REQ:device name#")), listed);
        QVERIFY(reporter.reports.isEmpty());
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestDiscoverySim>(argc, argv);
}

#include "test_discovery_sim.moc"
