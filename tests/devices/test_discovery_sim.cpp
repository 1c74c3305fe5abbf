// Device discovery against the simulated controller with several controllers on
// consecutive loopback addresses.
#include "devices/controller_session.h"
#include "devices/discovery.h"
#include "devices/zt.h"
#include "sim/simulator.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QtTest>

using Devices::ZT;

namespace {
// Why an operation failed, for the message of a failed check; empty when it did not.
template <typename T>
QString reason(const Devices::Outcome<T> &outcome)
{
    // An Outcome that tests true yields an empty string, so the message of a passing check is
    // empty.
    return outcome ? QString() : Devices::describe(outcome.error());
}
} // namespace

class TestDiscoverySim : public QObject
{
    Q_OBJECT

private slots:
    void controllers_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        // Seventeen exceeds the 16 controllers a search lists.
        QTest::newRow("seventeen") << 17;
    }

    void controllers()
    {
        QFETCH(int, count);
        ZtSim::Options options;
        // Port 0 lets the system choose; the chosen ports are read back through udpPort and
        // tcpPort.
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
        TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryAddress, QStringLiteral("127.255.255.255"));
        TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryPort, simulator.sim()->udpPort());
        TestSupport::setEndpoint(link, &Devices::Endpoints::nameQueryPort, simulator.sim()->tcpPort());

        const QList<ZT::ZTCon_type> controllers = link.SearchZTs();

        // For example, count 17 gives listed = 16; counts 1 and 3 are listed in full.
        const int listed = qMin(count, 16);
        QCOMPARE(controllers.size(), listed);
        for (int i = 0; i < listed; ++i) {
            // The controllers sit on consecutive loopback addresses from 127.0.0.1. The first is
            // named as configured, and later ones get "-n" appended, such as "Line-2".
            QCOMPARE(controllers.at(i).IP, QStringLiteral("127.0.0.%1").arg(i + 1));
            QCOMPARE(controllers.at(i).Name, i == 0 ? QStringLiteral("Line") : QStringLiteral("Line-%1").arg(i + 1));
        }
        const QStringList requests = simulator.sim()->requests();
        // One ping covers every simulated controller, whatever their number, while name requests
        // equal the controllers listed.
        QCOMPARE(requests.count(QStringLiteral("udp PNG:ZT#")), 1);
        QCOMPARE(requests.count(QStringLiteral("tcp REQ:device name#")), listed);
        QVERIFY(reporter.reports.isEmpty());
    }

    void searchLeavesAnOpenSessionAlone_data()
    {
        QTest::addColumn<bool>("linkSearches");
        // false runs Devices::Discovery directly, and true runs it through ZT::SearchZTs.
        QTest::newRow("a search of its own") << false;
        QTest::newRow("a link's search") << true;
    }

    // The search has sockets of its own: a logged-in session keeps its connection through it.
    void searchLeavesAnOpenSessionAlone()
    {
        QFETCH(bool, linkSearches);
        ZtSim::Options options;
        options.tcpPort = 0;
        options.udpPort = 0;
        options.name = QStringLiteral("Line");
        ZtSim::SimThread simulator(options);
        QString why;
        QVERIFY2(simulator.start(&why), qPrintable(why));
        ZtSim::Simulator &sim = *simulator.sim();

        Devices::ControllerSession session;
        TestSupport::useShortTimeouts(session);
        Devices::Endpoints endpoints;
        endpoints.macPort = sim.udpPort();
        endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
        endpoints.discoveryPort = sim.udpPort();
        endpoints.nameQueryPort = sim.tcpPort();
        session.setEndpoints(endpoints);
        // Logs in on the simulator's TCP port with its configured password before the search
        // starts.
        const auto connected = session.connectTcp(QStringLiteral("127.0.0.1"), sim.tcpPort(), options.password);
        QVERIFY2(connected, qPrintable(reason(connected)));
        // Later checks look only at requests made after the login.
        const qsizetype before = sim.requests().size();

        QStringList found;
        if (linkSearches) {
            ZT link;
            TestSupport::useShortTimeouts(link);
            link.setEndpoints(endpoints);
            for (const ZT::ZTCon_type &c : link.SearchZTs())
                found << c.IP + u' ' + c.Name;
        } else {
            Devices::Discovery search;
            search.endpoints = endpoints;
            for (const Devices::Discovery::Found &f : search.search())
                found << f.IP + u' ' + f.Name;
        }
        QCOMPARE(found, QStringList{"127.0.0.1 Line"});

        // Still logged in on the same connection: a new one would be refused without a login.
        const auto status = session.status();
        QVERIFY2(status, qPrintable(reason(status)));
        QCOMPARE(status->selectedFile, QStringLiteral("DEMO"));
        // After the login there is exactly a ping, one name request and the status request, with
        // no new login, so the session's connection was neither closed nor replaced.
        QCOMPARE(sim.requests().mid(before),
                 (QStringList{"udp PNG:ZT#", "tcp REQ:device name#", "tcp REQ:status#"}));
    }
};

int main(int argc, char **argv)
{
    // Runs TestDiscoverySim through the shared test entry point.
    return TestSupport::run<TestDiscoverySim>(argc, argv);
}

#include "test_discovery_sim.moc"
