#pragma once

#include "devices/traffic.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace Dravolink {

// Brings the traffic of sessions and searches on other threads to the window's thread, in
// order. Entries are handed over in batches a short while after the first of them: a poll
// every 25 ms must not wake the window for each of its messages.
class TrafficRelay : public QObject
{
    Q_OBJECT

public:
    static constexpr int BatchMs = 250;

    // Made on the window's thread; `deliver` runs there. Kept alive by every observer that
    // still holds it, so that a session ending late never tells a relay that is gone.
    static std::shared_ptr<TrafficRelay> make(std::function<void(const Devices::TrafficEntry &)> deliver);

    // An observer for a link or a search on any thread.
    static Devices::TrafficObserver observer(const std::shared_ptr<TrafficRelay> &relay);

    // Hands over what has come so far at once (before a message box that concerns it).
    void flush();
    // Live, entries are handed over within BatchMs. Otherwise they wait, the newest MaxHeld
    // of them, until the next flush(): nobody looks, and the window's thread sleeps on.
    void setLive(bool live);
    static constexpr qsizetype MaxHeld = 20000;

private:
    explicit TrafficRelay(std::function<void(const Devices::TrafficEntry &)> deliver);
    void add(const Devices::TrafficEntry &entry);

    std::function<void(const Devices::TrafficEntry &)> deliver;
    QTimer batch;
    QMutex lock;
    QList<Devices::TrafficEntry> queued;
    bool scheduled = false;
    bool live = true;
};

} // namespace Dravolink
