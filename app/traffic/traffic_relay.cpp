/*
 * Collects entries from any thread under a mutex and hands them to deliver on the relay's own
 * thread, in arrival order. While the relay is live, only the first add() of a batch queues a
 * timer start, and later ones just append until flush() swaps the list out. While it is not live,
 * add() keeps the newest MaxHeld entries and schedules nothing.
 */
#include "app/traffic/traffic_relay.h"

#include <QThread>

namespace Dravolink {

TrafficRelay::TrafficRelay(std::function<void(const Devices::TrafficEntry &)> d) : deliver(std::move(d))
{
    batch.setSingleShot(true);
    batch.setInterval(BatchMs);
    connect(&batch, &QTimer::timeout, this, &TrafficRelay::flush);
}

std::shared_ptr<TrafficRelay> TrafficRelay::make(std::function<void(const Devices::TrafficEntry &)> deliver)
{
    // The last holder may be a session's thread: the relay is deleted on its own thread.
    return std::shared_ptr<TrafficRelay>(new TrafficRelay(std::move(deliver)),
                                         [](TrafficRelay *r) { r->deleteLater(); });
}

Devices::TrafficObserver TrafficRelay::observer(const std::shared_ptr<TrafficRelay> &relay)
{
    return [relay](const Devices::TrafficEntry &entry) { relay->add(entry); };
}

void TrafficRelay::add(const Devices::TrafficEntry &entry)
{
    {
        const QMutexLocker hold(&lock);
        queued.append(entry);
        if (!live) {
            if (queued.size() > MaxHeld)
                queued.removeFirst();
            return;
        }
        if (std::exchange(scheduled, true))
            return;
    }
    // A QTimer can only be started from its own thread, so the start is queued to the relay's
    // thread.
    QMetaObject::invokeMethod(&batch, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void TrafficRelay::setLive(bool on)
{
    {
        const QMutexLocker hold(&lock);
        live = on;
    }
    if (on)
        flush();
}

void TrafficRelay::flush()
{
    batch.stop();
    QList<Devices::TrafficEntry> now;
    {
        const QMutexLocker hold(&lock);
        now.swap(queued);
        scheduled = false;
    }
    for (const Devices::TrafficEntry &entry : std::as_const(now))
        deliver(entry);
}

} // namespace Dravolink
