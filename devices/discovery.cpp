#include "devices/discovery.h"

#include "devices/discovery_answer.h"
#include "devices/tcp_transport.h"
#include "devices/udp_client_class.h"
#include "devices/zt.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSet>
#include <QThread>

#include <memory>

namespace Devices {

using namespace std::chrono;

namespace {

// Answers that are skipped do not count, so without this a stream of answers naming
// controllers that never reply could keep the search going for ever.
constexpr int MaxAnswersTaken = 4 * Protocol::MaxControllers;

milliseconds left(const QDeadlineTimer &deadline)
{
    return milliseconds(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

std::optional<QString> pingAnswerAddress(const QByteArray &answer)
{
    if (answer.size() < Protocol::PingAnswerMinBytes)
        return std::nullopt;
    const auto byte = [&answer](int i) { return quint8(answer.at(Protocol::PingAddressOffset + i)); };
    return QStringLiteral("%1.%2.%3.%4").arg(byte(0)).arg(byte(1)).arg(byte(2)).arg(byte(3));
}

Discovery::Discovery(QObject *parent) : QObject(parent)
{
    timer2.setSingleShot(false);
    connect(&timer2, &QTimer::timeout, this, &Discovery::timer2_Tick);
}

void Discovery::timer2_Tick()
{
    timer2.stop();
    timeout = true;
}

void Discovery::note(const TrafficEntry &entry) const
{
    if (trafficObserver)
        trafficObserver(entry);
}

// One name query, bounded as a whole. Failures stay quiet: a controller that does not
// answer is left out of the list, not worth a message box.
bool Discovery::queryName(const QString &ip, QString &name) const
{
    const QDeadlineTimer bound(nameQuery);
    auto tcp = std::make_unique<TcpTransport>();
    if (tcp->open(QHostAddress(ip), endpoints.nameQueryPort, bound) != Transport::Io::Ok)
        return false;
    // A link of the search's own, for its framing and its traffic entries.
    ZT query;
    query.setTrafficObserver(trafficObserver);
    Timeouts bounds = query.timeouts();
    bounds.reply = left(bound);
    query.setTimeouts(bounds);
    query.attach(std::move(tcp));
    const Outcome<Reply> reply = query.exchange(QLatin1String(Protocol::DeviceNameRequest), left(bound));
    // The result code is not examined, but the reply must be complete.
    if (!reply && reply.error().kind != LinkError::Kind::NoResultCode)
        return false;
    name = ReplyReader(query.lastReply()).SearchNextMsg(QLatin1String(Protocol::DeviceNameKey));
    return true;
}

QList<Discovery::Found> Discovery::search()
{
    UdpClientClass udp;
    const QByteArray ping(Protocol::Ping);
    const bool sent = udp.bind(QHostAddress(QHostAddress::AnyIPv4), 0)
        && udp.sendToEach(ping, UdpClientClass::pingTargets(endpoints.discoveryAddress), endpoints.discoveryPort,
                          [&](const QHostAddress &target, const QString &why) {
                              note(datagramEntry(TrafficEntry::Direction::Sent, ping, target, endpoints.discoveryPort,
                                                 why));
                          });

    timeout = false;
    QList<Found> found;
    // Nobody can answer a ping that never left.
    if (!sent)
        return found;

    // The quiet time runs on timer2 and ends through the event loop. A thread without one
    // (a tool, not the window) gets the same quiet time from a deadline.
    const bool hasEventLoop = QAbstractEventDispatcher::instance() != nullptr;
    QDeadlineTimer quiet;
    const auto startQuietTime = [&] {
        quiet.setRemainingTime(Protocol::DiscoveryQuietTime);
        if (hasEventLoop) {
            // A coarse timer may end the quiet time up to 5 % early.
            timer2.setTimerType(Qt::PreciseTimer);
            timer2.setInterval(Protocol::DiscoveryQuietTime);
            timer2.start();
        }
    };

    // A controller hears the ping once per network it shares with this machine, and may
    // answer more than once: it is asked and listed once, at its first answer.
    QSet<QString> asked;
    // False for a repeated answer, which is no new answer and does not count as one taken.
    const auto takeAnswer = [&] {
        const QNetworkDatagram datagram = udp.receiveDatagram();
        const std::optional<QString> address = pingAnswerAddress(datagram.data());
        note(datagramEntry(TrafficEntry::Direction::Received, datagram.data(), datagram.senderAddress(),
                           quint16(datagram.senderPort()), address ? QString() : QStringLiteral("too short")));
        // Too short to hold an address: dropped, and the quiet time runs on.
        if (!address)
            return true;
        const QString ip = *address;
        if (asked.contains(ip))
            return false;
        asked.insert(ip);
        timer2.stop();
        QString name;
        if (queryName(ip, name))
            found.append({ip, name});
        startQuietTime();
        return true;
    };

    startQuietTime();
    int taken = 0;
    while (!timeout && found.size() < Protocol::MaxControllers && taken < MaxAnswersTaken) {
        if (udp.hasPendingDatagrams()) {
            taken += takeAnswer() ? 1 : 0;
            if (hasEventLoop)
                QCoreApplication::processEvents();
        } else if (hasEventLoop) {
            // Sleeps until a datagram, the tick of timer2 or any other event arrives.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else if (!udp.waitForReadyRead(int(left(quiet).count())) && quiet.hasExpired()) {
            timer2_Tick();
        }
    }
    timer2.stop();
    udp.close();
    return found;
}

QThread *searchInBackground(const Endpoints &endpoints, std::chrono::milliseconds nameQuery, TrafficObserver observer,
                            QObject *context, std::function<void(const QList<Discovery::Found> &)> then)
{
    auto found = std::make_shared<QList<Discovery::Found>>();
    QThread *search = QThread::create([found, endpoints, nameQuery, observer = std::move(observer)] {
        Discovery discovery;
        discovery.endpoints = endpoints;
        discovery.nameQuery = nameQuery;
        discovery.setTrafficObserver(observer);
        *found = discovery.search();
    });
    search->setObjectName(QStringLiteral("device search"));
    QObject::connect(search, &QThread::finished, search, &QObject::deleteLater);
    QObject::connect(search, &QThread::finished, context, [found, then = std::move(then)] { then(*found); });
    search->start();
    return search;
}

} // namespace Devices
