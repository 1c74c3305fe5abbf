#include "devices/zt.h"

namespace Devices {

void ZT::SearchZTs()
{
    FoundZTs = 0;
}

} // namespace Devices
