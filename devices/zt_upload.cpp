#include "devices/zt.h"

namespace Devices {

int ZT::SendFile(const QString &file)
{
    Q_UNUSED(file);
    return Protocol::NoReply;
}

} // namespace Devices
