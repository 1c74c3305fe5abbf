#pragma once

#include "devices/protocol.h"
#include "devices/traffic.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QThread;

namespace Devices {

// The device search: "PNG:ZT#" by UDP, then each controller that answers is asked its name
// over a TCP connection of the search's own. It has its own sockets and timer and never
// touches a link that is open.
class Discovery : public QObject
{
    Q_OBJECT

public:
    struct Found {
        QString IP;
        QString Name;
    };

    explicit Discovery(QObject *parent = nullptr);

    Endpoints endpoints;
    std::chrono::milliseconds nameQuery{Timeouts().nameQuery};
    void setTrafficObserver(TrafficObserver observer) { trafficObserver = std::move(observer); }

    // Searches until the quiet time passes without an answer, or 16 are found. On a thread
    // with an event loop, events run meanwhile.
    QList<Found> search();

private:
    void timer2_Tick();
    bool queryName(const QString &ip, QString &name) const;
    void note(const TrafficEntry &entry) const;

    QTimer timer2;
    bool timeout = false;
    TrafficObserver trafficObserver;
};

// A search on a thread of its own, so that the caller goes on meanwhile: `then` gets what was
// found, on the caller's thread, unless `context` is gone by then. The thread is returned for
// its state; it deletes itself once it has ended.
QThread *searchInBackground(const Endpoints &endpoints, std::chrono::milliseconds nameQuery, TrafficObserver observer,
                            QObject *context, std::function<void(const QList<Discovery::Found> &)> then);

} // namespace Devices
