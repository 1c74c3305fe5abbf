// Device discovery against controllers played on loopback: one UDP socket answers the ping
// with crafted datagrams, and tiny name servers listen on 127.0.0.x addresses.
#include "devices/udp_client_class.h"
#include "devices/zt.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QAbstractEventDispatcher>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Devices::ZT;

namespace {

// An answer to the ping: `size` bytes with `address` in bytes 10 to 13, the rest filler.
QByteArray answer(const QString &address, int size = 14)
{
    QByteArray out(size, '\xA5');
    const quint32 ip = QHostAddress(address).toIPv4Address();
    for (int i = 0; i < 4 && 10 + i < size; ++i)
        out[10 + i] = char((ip >> (24 - 8 * i)) & 0xFF);
    return out;
}

// Sets how one controller's name server behaves. Answers writes `reply` once a full request has
// arrived. Silent accepts and reads but never writes. Refuses binds the address without listening,
// so connections to it fail.
struct NameServer {
    enum Kind { Answers, Silent, Refuses } kind = Answers;
    QByteArray reply; // what an answering server sends back
};

NameServer answers(const QByteArray &name, int result = 0)
{
    return {NameServer::Answers, "device name:" + name + "#RES:" + QByteArray::number(result) + '#'};
}

NameServer silent()
{
    return {NameServer::Silent, {}};
}

NameServer refuses()
{
    return {NameServer::Refuses, {}};
}

// Where a set of controllers listens: by default the ping on INADDR_ANY, which receives the
// 127.255.255.255 broadcast too, and ports the system picks.
struct Listening {
    QHostAddress ping = QHostAddress(QHostAddress::AnyIPv4);
    // Zero lets the system pick the port. everyNetworkInNamespace passes the first fixture's ports
    // so that two fixtures share them.
    quint16 pingPort = 0;
    quint16 namePort = 0;
};

// The controllers' side, on a thread of its own, since the link blocks while it queries.
class Controllers
{
public:
    // The constructor binds the ping socket, reads back its port, chooses the socket that replies
    // go out from, binds the name servers and only then starts the worker. The worker is started
    // last so that it sees every descriptor already in place. Failures of socket, bind and
    // setsockopt are not checked here; tests detect a failed name-server setup through namePort
    // staying 0.
    Controllers(const QList<QByteArray> &datagrams, const std::map<QString, NameServer> &servers,
                const Listening &where = {})
        : pingAnswers(datagrams)
    {
        udpFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(udpFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The QHostAddress value is in host order and the socket needs network order, hence htonl;
        // htons likewise for the port.
        addr.sin_addr.s_addr = htonl(where.ping.toIPv4Address());
        addr.sin_port = htons(where.pingPort);
        ::bind(udpFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(udpFd, reinterpret_cast<sockaddr *>(&addr), &len);
        // Reads back the port the system chose when `where.pingPort` was 0, so that pointAt can
        // aim the link at it.
        pingPort = ntohs(addr.sin_port);
        // A socket bound to a broadcast address cannot send: answers go out from another.
        replyFd = where.ping == QHostAddress(QHostAddress::AnyIPv4) ? udpFd : ::socket(AF_INET, SOCK_DGRAM, 0);
        bindNameServers(servers, where.namePort);
        // From here on, listeners, connections, kinds and blockers are touched only by the worker
        // thread; the test thread reads only the locked lists.
        worker = std::thread([this] { run(); });
    }

    ~Controllers()
    {
        // The flag is raised and the thread joined before any descriptor is closed, so run never
        // polls a closed descriptor. It notices the flag within one 20 ms poll.
        stop = true;
        worker.join();
        for (const auto &c : connections)
            ::close(c.fd);
        for (const auto &[fd, address] : listeners)
            ::close(fd);
        for (const int fd : blockers)
            ::close(fd);
        // When the ping is bound to INADDR_ANY, replyFd is the same descriptor as udpFd and must
        // be closed only once.
        if (replyFd != udpFd)
            ::close(replyFd);
        ::close(udpFd);
    }

    quint16 pingPort = 0;
    quint16 namePort = 0;

    QList<QByteArray> pings() const
    {
        // Returns a copy taken under the lock, because the worker appends to the list
        // concurrently.
        std::lock_guard guard(lock);
        return pingsReceived;
    }
    // Name requests in the order they came, each with the address it was sent to.
    QStringList queries() const
    {
        std::lock_guard guard(lock);
        return queriesReceived;
    }

private:
    // One accepted name-query connection. `received` accumulates bytes until a '#' arrives, and
    // `answered` makes sure the query is recorded and replied to at most once per connection.
    struct Connection {
        int fd;
        QString address;
        QByteArray received;
        bool answered = false;
    };

    // Binds every server address on one shared port. With fixedPort 0, the first bind lets the
    // system choose a port, and each later address asks for that same port. If any bind fails,
    // everything bound so far is closed and the attempt starts over, up to 50 times. namePort
    // stays 0 when every attempt fails. A nonzero fixedPort is retried unchanged on each attempt.
    void bindNameServers(const std::map<QString, NameServer> &servers, quint16 fixedPort)
    {
        if (servers.empty())
            return;
        // One port on every address: the link queries them all on one port.
        for (int attempt = 0; attempt < 50 && namePort == 0; ++attempt) {
            // Reset on each attempt, so a port that failed to bind on one address is not asked for
            // again when fixedPort is 0.
            quint16 port = fixedPort;
            bool allBound = true;
            for (const auto &[address, server] : servers) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in addr{};
                addr.sin_family = AF_INET;
                addr.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
                addr.sin_port = htons(port);
                if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                    ::close(fd);
                    allBound = false;
                    break;
                }
                socklen_t len = sizeof addr;
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
                port = ntohs(addr.sin_port);
                // A refusing controller: the address and port are held, but nobody listens.
                if (server.kind == NameServer::Refuses) {
                    // The descriptor is kept open so that the address and port stay held, but
                    // since listen is never called, connections to it are refused.
                    blockers.append(fd);
                } else {
                    ::listen(fd, 8);
                    // listeners tags each accepted connection with its address, and kinds tells
                    // serve how that address behaves.
                    listeners[fd] = address;
                    kinds[address] = server;
                }
            }
            if (allBound) {
                // A nonzero namePort ends the retry loop.
                namePort = port;
            } else {
                for (const auto &[fd, address] : listeners)
                    ::close(fd);
                for (const int fd : blockers)
                    ::close(fd);
                listeners.clear();
                blockers.clear();
            }
        }
    }

    // The poll list is rebuilt on every pass because connections are added and removed. The 20 ms
    // timeout bounds how long the loop takes to see `stop`.
    void run()
    {
        while (!stop) {
            // The ping socket is always entry 0, followed by the listeners and then the open
            // connections.
            QList<pollfd> fds{{udpFd, POLLIN, 0}};
            for (const auto &[fd, address] : listeners)
                fds.append({fd, POLLIN, 0});
            for (const auto &c : connections)
                fds.append({c.fd, POLLIN, 0});
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
                continue;
            for (const pollfd &p : fds) {
                // POLLHUP and POLLERR are included so that a closed or failed connection still
                // reaches serve, where the read returns 0 or an error and the connection is
                // dropped.
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == udpFd)
                    answerPing();
                else if (listeners.count(p.fd))
                    accept(p.fd);
                else
                    serve(p.fd);
            }
        }
    }

    // Records every datagram received, then sends all of pingAnswers, in list order, back to the
    // sender of the ping. Their order is the arrival order the tests expect, for example answer(b)
    // before answer(a).
    void answerPing()
    {
        char buffer[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(udpFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len);
        // A failed receive is neither recorded nor answered.
        if (n < 0)
            return;
        {
            std::lock_guard guard(lock);
            pingsReceived.append(QByteArray(buffer, int(n)));
        }
        // Only to loopback: the fixture never answers anything else.
        if ((ntohl(from.sin_addr.s_addr) >> 24) != 127 && !inNamespace)
            return;
        // Empty entries in the list go out as zero-length datagrams.
        for (const QByteArray &d : std::as_const(pingAnswers))
            ::sendto(replyFd, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr *>(&from), len);
    }

    void accept(int listenFd)
    {
        // The new connection takes the address its listener was bound to, which is the address the
        // queries list reports.
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd >= 0)
            connections.append({fd, listeners[listenFd], {}});
    }

    // Reads what is available for one connection and closes and forgets it on end of stream or
    // error. Once a '#' has arrived, it records "address request" and, for an answering server,
    // writes the reply.
    void serve(int fd)
    {
        const auto it = std::find_if(connections.begin(), connections.end(),
                                     [fd](const Connection &c) { return c.fd == fd; });
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd);
            connections.erase(it);
            return;
        }
        it->received.append(buffer, int(n));
        // Bytes after the first complete request are kept but trigger nothing. Without a '#' yet,
        // the fixture keeps waiting for more.
        if (it->answered || !it->received.contains('#'))
            return;
        it->answered = true;
        {
            std::lock_guard guard(lock);
            queriesReceived.append(it->address + QStringLiteral(" ") + QString::fromLatin1(it->received));
        }
        // A silent server writes nothing and leaves the connection open until the other side
        // closes it.
        const NameServer &server = kinds[it->address];
        if (server.kind == NameServer::Answers)
            (void)!::write(fd, server.reply.constData(), size_t(server.reply.size()));
    }

public:
    std::atomic<bool> inNamespace{false};

private:
    // Fixed before the worker starts and only read afterwards.
    QList<QByteArray> pingAnswers;
    int udpFd = -1;
    int replyFd = -1;
    std::map<int, QString> listeners;
    std::map<QString, NameServer> kinds;
    QList<int> blockers;
    QList<Connection> connections;
    std::thread worker;
    std::atomic<bool> stop{false};
    // Guards only pingsReceived and queriesReceived. It is mutable so that the const getters can
    // lock it.
    mutable std::mutex lock;
    QList<QByteArray> pingsReceived;
    QStringList queriesReceived;
};

using Found = QList<std::pair<QString, QString>>;

// Reduces each listed controller to an (IP, Name) pair so that a whole result can be compared with
// QCOMPARE.
Found found(const QList<ZT::ZTCon_type> &controllers)
{
    Found out;
    for (const ZT::ZTCon_type &controller : controllers)
        out.append({controller.IP, controller.Name});
    return out;
}

// Sets short timeouts, then aims the link's discovery at `target` and at the fixture's ping and
// name ports. An empty target is passed by everyNetworkInNamespace to leave the default.
void pointAt(ZT &link, const Controllers &controllers, const QString &target = QStringLiteral("127.255.255.255"))
{
    TestSupport::useShortTimeouts(link);
    TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryAddress, target);
    TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryPort, controllers.pingPort);
    TestSupport::setEndpoint(link, &Devices::Endpoints::nameQueryPort, controllers.namePort);
}

// The leading space is the separator queries() puts between address and request, so a + Query is
// exactly one recorded entry.
const QString Query = QStringLiteral(" REQ:device name#");

QStringList interfaceNames()
{
    QStringList names;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        names << i.name();
    // Sorted so that the comparison with a fixed list does not depend on the order interfaces are
    // listed in.
    names.sort();
    return names;
}

} // namespace

// Registration is needed for QList<NameServer> to serve as a QTest data column.
Q_DECLARE_METATYPE(NameServer)

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void nobodyAnswers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("loopback broadcast") << QStringLiteral("127.255.255.255");
        QTest::newRow("loopback host") << QStringLiteral("127.0.0.1");
    }

    void nobodyAnswers()
    {
        QFETCH(QString, target);
        // With no datagrams and no name servers, nothing ever answers the ping.
        Controllers controllers({}, {});
        ZT link;
        TestSupport::RecordingReporter reporter;
        reporter.install(link);
        pointAt(link, controllers, target);

        const QList<ZT::ZTCon_type> result = link.SearchZTs();

        QCOMPARE(found(result), Found());
        // Exactly one ping arrives, so the search does not repeat it while waiting.
        QCOMPARE(controllers.pings(), QList<QByteArray>{"PNG:ZT#"});
        QVERIFY(!link.overTcp());
        QVERIFY(reporter.reports.isEmpty());
    }

    void controllersAnswer_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<QStringList>("serverAddresses");
        QTest::addColumn<QList<NameServer>>("servers");
        QTest::addColumn<Found>("expected");
        QTest::addColumn<QStringList>("expectedQueries");

        const QString a = QStringLiteral("127.0.0.2");
        const QString b = QStringLiteral("127.0.0.3");
        const QString c = QStringLiteral("127.0.0.4");

        // The address inside the answer counts, not the sender's (127.0.0.1 here).
        QTest::newRow("one answer") << QList<QByteArray>{answer(a)} << QStringList{a}
                                    << QList<NameServer>{answers("Line 1")} << Found{{a, "Line 1"}}
                                    << QStringList{a + Query};
        const QString high = QStringLiteral("127.200.100.250");
        QTest::newRow("bytes above 127") << QList<QByteArray>{answer(high)} << QStringList{high}
                                         << QList<NameServer>{answers("High")} << Found{{high, "High"}}
                                         << QStringList{high + Query};
        // The six extra bytes are filler; the address is still read from bytes 10 to 13.
        QTest::newRow("20-byte answer") << QList<QByteArray>{answer(a, 20)} << QStringList{a}
                                        << QList<NameServer>{answers("Twenty")} << Found{{a, "Twenty"}}
                                        << QStringList{a + Query};
        QTest::newRow("name with ; and :") << QList<QByteArray>{answer(a)} << QStringList{a}
                                           << QList<NameServer>{answers("Hall 2;Line:3")}
                                           << Found{{a, "Hall 2;Line:3"}} << QStringList{a + Query};
        QTest::newRow("result code not examined") << QList<QByteArray>{answer(a)} << QStringList{a}
                                                  << QList<NameServer>{answers("Busy", 7)} << Found{{a, "Busy"}}
                                                  << QStringList{a + Query};
        QTest::newRow("result code -1 is an answer too")
            << QList<QByteArray>{answer(a)} << QStringList{a} << QList<NameServer>{answers("Minus", -1)}
            << Found{{a, "Minus"}} << QStringList{a + Query};
        // The listing follows arrival order, b before a, while serverAddresses only pairs each
        // address with its server.
        QTest::newRow("two, in order of arrival")
            << QList<QByteArray>{answer(b), answer(a)} << QStringList{a, b}
            << QList<NameServer>{answers("A"), answers("B")} << Found{{b, "B"}, {a, "A"}}
            << QStringList{b + Query, a + Query};
        // The 13-byte answer carries three address bytes, so b's server exists but is never
        // queried.
        QTest::newRow("short datagram skipped")
            << QList<QByteArray>{answer(b, 13), answer(a)} << QStringList{a, b}
            << QList<NameServer>{answers("A"), answers("B")} << Found{{a, "A"}} << QStringList{a + Query};
        QTest::newRow("empty datagram skipped")
            << QList<QByteArray>{QByteArray(), answer(a)} << QStringList{a} << QList<NameServer>{answers("A")}
            << Found{{a, "A"}} << QStringList{a + Query};
        // b's port refuses the connection, so no query from b is ever recorded.
        QTest::newRow("refusing controller skipped")
            << QList<QByteArray>{answer(b), answer(a)} << QStringList{a, b}
            << QList<NameServer>{answers("A"), refuses()} << Found{{a, "A"}} << QStringList{a + Query};
        // c answers first and is queried first, yet is not listed; a and b are still found after
        // it.
        QTest::newRow("silent name server skipped")
            << QList<QByteArray>{answer(c), answer(a), answer(b)} << QStringList{a, b, c}
            << QList<NameServer>{answers("A"), answers("B"), silent()} << Found{{a, "A"}, {b, "B"}}
            << QStringList{c + Query, a + Query, b + Query};
        // One controller heard on two networks, or answering twice: asked and listed once,
        // in the order of first answers.
        QTest::newRow("repeated answers, listed once")
            << QList<QByteArray>{answer(b), answer(a), answer(b), answer(a, 20), answer(b)} << QStringList{a, b}
            << QList<NameServer>{answers("A"), answers("B")} << Found{{b, "B"}, {a, "A"}}
            << QStringList{b + Query, a + Query};
        // c is heard twice but queried once, and still not listed.
        QTest::newRow("silent controller asked once")
            << QList<QByteArray>{answer(c), answer(a), answer(c)} << QStringList{a, c}
            << QList<NameServer>{answers("A"), silent()} << Found{{a, "A"}} << QStringList{c + Query, a + Query};
    }

    void controllersAnswer()
    {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(QStringList, serverAddresses);
        QFETCH(QList<NameServer>, servers);
        QFETCH(Found, expected);
        QFETCH(QStringList, expectedQueries);

        std::map<QString, NameServer> byAddress;
        // Pairs the two columns by index; rows must list servers in the same order as their
        // addresses.
        for (int i = 0; i < serverAddresses.size(); ++i)
            byAddress[serverAddresses.at(i)] = servers.at(i);
        Controllers controllers(datagrams, byAddress);
        // A zero port means the name servers could not all be bound, and the search would test
        // nothing.
        QVERIFY(controllers.namePort != 0);
        ZT link;
        TestSupport::RecordingReporter reporter;
        reporter.install(link);
        pointAt(link, controllers);

        const QList<ZT::ZTCon_type> result = link.SearchZTs();

        QCOMPARE(found(result), expected);
        QCOMPARE(controllers.queries(), expectedQueries);
        // Skipped controllers are not worth a message box.
        QCOMPARE(reporter.texts(), QStringList());
        // The search has connections of its own: the link is left as it was.
        QVERIFY(!link.overTcp());
        QVERIFY(!link.isOpen());
        QCOMPARE(link.lastReply().text, QString());
    }

    void seventeenAnswer()
    {
        QList<QByteArray> datagrams;
        std::map<QString, NameServer> servers;
        Found expected;
        for (int i = 0; i < 17; ++i) {
            const QString address = QStringLiteral("127.0.1.%1").arg(i + 1);
            datagrams.append(answer(address));
            servers[address] = answers("ZT " + QByteArray::number(i + 1));
            if (i < 16)
                expected.append({address, QStringLiteral("ZT %1").arg(i + 1)});
        }
        Controllers controllers(datagrams, servers);
        QVERIFY(controllers.namePort != 0);
        ZT link;
        pointAt(link, controllers);

        const QList<ZT::ZTCon_type> result = link.SearchZTs();

        QCOMPARE(result.size(), 16);
        QCOMPARE(found(result), expected);
        // The seventeenth answer is never read, so its controller is never asked.
        QCOMPARE(controllers.queries().size(), 16);
        QVERIFY(!controllers.queries().join(u'\n').contains(QStringLiteral("127.0.1.17 ")));
    }

    // One link runs two searches against two fixtures in turn. Each fixture is destroyed at the
    // end of its block, and pointAt re-aims the link at the new ports.
    void secondSearchFindsFewer()
    {
        ZT link;
        {
            QList<QByteArray> datagrams;
            std::map<QString, NameServer> servers;
            for (int i = 0; i < 5; ++i) {
                const QString address = QStringLiteral("127.0.2.%1").arg(i + 1);
                datagrams.append(answer(address));
                servers[address] = answers("first " + QByteArray::number(i));
            }
            Controllers controllers(datagrams, servers);
            pointAt(link, controllers);
            QCOMPARE(link.SearchZTs().size(), 5);
        }
        {
            const QString a = QStringLiteral("127.0.3.1");
            const QString b = QStringLiteral("127.0.3.2");
            Controllers controllers({answer(a), answer(b)}, {{a, answers("second A")}, {b, answers("second B")}});
            pointAt(link, controllers);
            // Only what this search found: nothing of the first one is left over.
            QCOMPARE(found(link.SearchZTs()), (Found{{"127.0.3.1", "second A"}, {"127.0.3.2", "second B"}}));
        }
    }

    void failedSendEndsSearch()
    {
        ZT link;
        TestSupport::useShortTimeouts(link);
        // Text that is no IPv4 address; with it the search is expected to return an empty list.
        TestSupport::setEndpoint(link, &Devices::Endpoints::discoveryAddress, QStringLiteral("no such address"));
        QCOMPARE(found(link.SearchZTs()), Found());
    }

    // The search lets other events run while it waits, and the quiet time ends it.
    void eventsRunDuringSearch()
    {
        Controllers controllers({}, {});
        ZT link;
        pointAt(link, controllers);
        bool ticked = false;
        // The lambda only sets the flag if the search processes events for at least 50 ms.
        QTimer::singleShot(50, [&ticked] { ticked = true; });

        const QList<ZT::ZTCon_type> result = link.SearchZTs();

        QVERIFY(ticked);
        QCOMPARE(found(result), Found());
    }

    // A thread without an event loop gets the same search, its quiet time kept by a deadline.
    void searchWithoutEventLoop()
    {
        const QString a = QStringLiteral("127.0.4.1");
        const QString b = QStringLiteral("127.0.4.2");
        // b's short answer is skipped and its full answer leads to a query, but b stays silent.
        // The expected result is therefore a listed once and both queried, a first.
        Controllers controllers({answer(a), answer(b, 13), answer(b)}, {{a, answers("A")}, {b, silent()}});
        QVERIFY(controllers.namePort != 0);
        Found result;
        int count = -1;
        bool hadEventLoop = true;
        // Captures by reference; the results are read only after join.
        std::thread worker([&] {
            hadEventLoop = QAbstractEventDispatcher::instance() != nullptr;
            ZT link;
            pointAt(link, controllers);
            const QList<ZT::ZTCon_type> listed = link.SearchZTs();
            count = int(listed.size());
            result = found(listed);
        });
        worker.join();
        // A plain std::thread has no event dispatcher, which confirms the search ran on the path
        // without an event loop.
        QVERIFY(!hadEventLoop);
        QCOMPARE(count, 1);
        QCOMPARE(result, (Found{{a, "A"}}));
        QCOMPARE(controllers.queries(), QStringList({a + Query, b + Query}));
    }

    void getAvailable()
    {
        Devices::UdpClientClass udp;
        QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // Nothing is pending yet, so 0 is reported.
        QCOMPARE(udp.GetAvailable(), 0);
        QUdpSocket sender;
        sender.writeDatagram(QByteArray(20, 'x'), QHostAddress(QHostAddress::LocalHost), udp.localPort());
        // Waits up to 5000 ms for the 20-byte datagram to arrive, then expects exactly its size.
        QTRY_COMPARE_WITH_TIMEOUT(udp.GetAvailable(), 20, 5000);
        udp.receiveDatagram();
        // Once the datagram is read, the count drops back to 0.
        QCOMPARE(udp.GetAvailable(), 0);
    }

    // The real broadcast target, run only by discovery_netns.sh inside a network namespace
    // of its own, where 192.168.1.20 is an address on the namespace's bridge.
    void realBroadcastInNamespace()
    {
        // Runs only when the variable is exactly "1".
        if (qEnvironmentVariable("DRAVOLINK_DISCOVERY_NETNS") != QStringLiteral("1"))
            QSKIP("runs inside its own network namespace only (tests/devices/discovery_netns.sh)");
        // Refuse to broadcast unless this really is the isolated namespace the script built.
        QCOMPARE(interfaceNames(), QStringList({"br0", "lo"}));
        // The name server binds this address, so it must exist in the namespace.
        const QString address = QStringLiteral("192.168.1.20");
        Controllers controllers({answer(address)}, {{address, answers("Namespace")}});
        // The ping comes from a non-loopback address here, which answerPing otherwise ignores.
        controllers.inNamespace = true;
        QVERIFY(controllers.namePort != 0);
        ZT link;
        pointAt(link, controllers, QStringLiteral("255.255.255.255")); // inside the netns only

        const QList<ZT::ZTCon_type> result = link.SearchZTs();

        // One ping is sent to the limited broadcast address and nothing more.
        QCOMPARE(controllers.pings(), QList<QByteArray>{"PNG:ZT#"});
        QCOMPARE(result.size(), 1);
        QCOMPARE(found(result), (Found{{address, "Namespace"}}));
    }

    // The default target, run only by discovery_netns.sh inside a network namespace of its
    // own with two networks and no default route: a controller on each, each answering twice.
    void everyNetworkInNamespace()
    {
        // Runs only when the variable is exactly "every-network".
        if (qEnvironmentVariable("DRAVOLINK_DISCOVERY_NETNS") != QStringLiteral("every-network"))
            QSKIP("runs inside its own network namespace only (tests/devices/discovery_netns.sh)");
        // Nothing is sent unless this is the namespace the script built.
        QCOMPARE(interfaceNames(), QStringList({"br0", "br1", "lo"}));
        const QString a = QStringLiteral("198.51.100.20");
        const QString b = QStringLiteral("203.0.113.20");
        // Binding the ping to a broadcast address makes the constructor create a separate reply
        // socket. The ports are chosen by the system.
        Controllers first({answer(a), answer(a)}, {{a, answers("Office")}},
                          {QHostAddress(QStringLiteral("198.51.100.255"))});
        QVERIFY(first.namePort != 0);
        // The second fixture reuses the first one's ping and name ports on other addresses; its
        // ping socket also sets SO_REUSEADDR.
        Controllers second({answer(b), answer(b)}, {{b, answers("Machine")}},
                           {QHostAddress(QStringLiteral("203.0.113.255")), first.pingPort, first.namePort});
        // The ports must really match, since the link is aimed at the first fixture's ports only.
        QCOMPARE(second.pingPort, first.pingPort);
        QCOMPARE(second.namePort, first.namePort);
        first.inNamespace = true;
        second.inNamespace = true;
        ZT link;
        // With an empty target the link keeps its default, which the test expects to reach each
        // network.
        pointAt(link, first, QString()); // the default: every network

        const QList<ZT::ZTCon_type> controllers = link.SearchZTs();

        // One ping per network, though br0 holds two addresses of it.
        QCOMPARE(first.pings(), QList<QByteArray>{"PNG:ZT#"});
        QCOMPARE(second.pings(), QList<QByteArray>{"PNG:ZT#"});
        QCOMPARE(controllers.size(), 2);
        const Found result = found(controllers);
        // Either order of the two networks is accepted; on failure the message shows the first
        // listed IP.
        QVERIFY2(result == (Found{{a, "Office"}, {b, "Machine"}}) || result == (Found{{b, "Machine"}, {a, "Office"}}),
                 qPrintable(result.constFirst().first));
        // Each controller answered twice but was queried once.
        QCOMPARE(first.queries(), QStringList{a + Query});
        QCOMPARE(second.queries(), QStringList{b + Query});
    }
};

int main(int argc, char **argv)
{
    // TestSupport::run drives the QTest class with the command-line arguments and returns its
    // status.
    return TestSupport::run<TestDiscovery>(argc, argv);
}

#include "test_discovery.moc"
