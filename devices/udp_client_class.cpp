#include "devices/udp_client_class.h"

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
    return size <= 0 ? 0 : qint32(qMin<qint64>(size, std::numeric_limits<qint32>::max()));
}

} // namespace Devices
