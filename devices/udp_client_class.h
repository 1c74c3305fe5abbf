#pragma once

#include <QUdpSocket>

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
};

} // namespace Devices
