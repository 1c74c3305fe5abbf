#pragma once

#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

#include <functional>

namespace Devices {

// The UDP client of device discovery: a socket on a port the system picks, allowed to
// broadcast, that tells how much of an answer is waiting.
class UdpClientClass : public QUdpSocket
{
    Q_OBJECT

public:
    explicit UdpClientClass(QObject *parent = nullptr);

    // Bytes of the next datagram received and not yet read; 0 when none is waiting.
    // An empty datagram also reads as 0: ask hasPendingDatagrams() to tell it from none.
    qint32 GetAvailable();

    // Sends `datagram` to each of `targets`; true when at least one send succeeded.
    // `each`, where given, hears of every send: its target and why it failed ("" when not).
    using SendNote = std::function<void(const QHostAddress &target, const QString &failure)>;
    bool sendToEach(const QByteArray &datagram, const QList<QHostAddress> &targets, quint16 port,
                    const SendNote &each = {});

    // Where a search's ping goes: `address` alone when one is given. Otherwise
    // 255.255.255.255, which the system sends out of one interface only, and the directed
    // broadcast address of every IPv4 network on an interface that is up and can broadcast.
    static QList<QHostAddress> pingTargets(const QString &address);
};

} // namespace Devices
