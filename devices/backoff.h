#pragma once

#include <algorithm>
#include <chrono>

namespace Devices {

// The pause before the next attempt to reach something that went away: 1, 2, 4 … 30 s, and
// from 1 s again after a success. Controllers and the broker are retried alike.
class Backoff
{
public:
    static constexpr std::chrono::milliseconds First{1000};
    static constexpr std::chrono::milliseconds Longest{30000};

    // The pause to wait now; the one after it is twice as long, up to Longest.
    std::chrono::milliseconds next()
    {
        const std::chrono::milliseconds now = upcoming;
        upcoming = std::min(upcoming * 2, Longest);
        return now;
    }
    void reset() { upcoming = First; }
    std::chrono::milliseconds peek() const { return upcoming; }

private:
    std::chrono::milliseconds upcoming = First;
};

} // namespace Devices
