#include "devices/zt.h"

namespace Devices {

void ZT::GetObjectData(int type, int obj)
{
    Q_UNUSED(type);
    Q_UNUSED(obj);
}

void ZT::SetObjectData(int type, int obj)
{
    Q_UNUSED(type);
    Q_UNUSED(obj);
}

void ZT::GetParmsData()
{
}

void ZT::SetParmsData()
{
}

} // namespace Devices
