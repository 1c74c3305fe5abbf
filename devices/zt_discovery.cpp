/*
 * Searches for controllers through Discovery with this link's ports, name-query bound and traffic
 * observer, keeping at most MaxControllers of them in the order found.
 */
#include "devices/zt.h"

#include "devices/discovery.h"

namespace Devices {

QList<ZT::ZTCon_type> ZT::SearchZTs()
{
    Discovery search;
    search.endpoints = ports;
    search.nameQuery = bounds.nameQuery;
    search.setTrafficObserver(trafficObserver);
    const QList<Discovery::Found> found = search.search();
    QList<ZTCon_type> controllers;
    for (const Discovery::Found &device : found) {
        if (controllers.size() >= Protocol::MaxControllers)
            break;
        controllers.append({device.IP, device.Name});
    }
    return controllers;
}

} // namespace Devices
