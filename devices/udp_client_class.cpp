/*
 * Implements the discovery client, a QUdpSocket that reports the size of the next waiting datagram
 * and sends one datagram to a list of targets. pingTargets builds that list: the given address
 * alone, or the limited broadcast plus each IPv4 broadcast address found on an interface that is
 * up, can broadcast and is not loopback.
 */
#include "devices/udp_client_class.h"

#include "devices/protocol.h"

#include <QNetworkInterface>

#include <limits>

namespace Devices {

UdpClientClass::UdpClientClass(QObject *parent) : QUdpSocket(parent)
{
}

qint32 UdpClientClass::GetAvailable()
{
    if (!hasPendingDatagrams())
        return 0;
    const qint64 size = pendingDatagramSize();
    // A negative size gives 0, and a size above qint32's range is clamped to its maximum.
    return size <= 0 ? 0 : qint32(qMin<qint64>(size, std::numeric_limits<qint32>::max()));
}

bool UdpClientClass::sendToEach(const QByteArray &datagram, const QList<QHostAddress> &targets, quint16 port,
                                const SendNote &each)
{
    bool any = false;
    // A network without a route for one target (255.255.255.255 with no default route)
    // does not keep the ping from the others.
    for (const QHostAddress &target : targets) {
        // A send counts only when every byte went out, so a short write or -1 is a failure.
        const bool ok = writeDatagram(datagram, target, port) == datagram.size();
        if (each)
            each(target, ok ? QString() : errorString());
        // A failure does not stop the loop, and one success is enough to make the result true.
        any = ok || any;
    }
    return any;
}

QList<QHostAddress> UdpClientClass::pingTargets(const QString &address)
{
    if (!address.isEmpty())
        return {QHostAddress(address)};
    QList<QHostAddress> targets{QHostAddress(QString::fromLatin1(Protocol::BroadcastAddress))};
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::CanBroadcast;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Both flags must be set.
        if ((interface.flags() & wanted) != wanted || interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress broadcast = entry.broadcast();
            // The protocol test drops entries without an IPv4 broadcast, and contains() keeps two
            // interfaces on one network from adding the same address twice.
            if (broadcast.protocol() == QAbstractSocket::IPv4Protocol && broadcast != QHostAddress(QHostAddress::AnyIPv4)
                && !targets.contains(broadcast))
                targets.append(broadcast);
        }
    }
    return targets;
}

} // namespace Devices
