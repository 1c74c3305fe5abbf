#include "devices/zt.h"

#include "devices/discovery.h"

namespace Devices {

void ZT::SearchZTs()
{
    Discovery search;
    search.endpoints = endpoints;
    search.nameQuery = timeouts.nameQuery;
    search.setTrafficObserver(trafficObserver);
    const QList<Discovery::Found> found = search.search();
    FoundZTs = 0;
    for (const Discovery::Found &device : found) {
        if (FoundZTs >= Protocol::MaxControllers)
            break;
        ZTCon_type &slot = ZTCon.ZTDevice[size_t(FoundZTs++)];
        slot.IP = device.IP;
        slot.Name = device.Name;
    }
}

} // namespace Devices
