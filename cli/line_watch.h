#pragma once

#include "cli/invocation.h"
#include "cli/terminal.h"
#include "devices/line.h"

#include <QObject>

#include <chrono>
#include <vector>

class QEventLoop;

namespace Ztctl {

// A controller of the line: its address, and the name the search gave it, if it was found.
struct Target {
    QString address;
    QString name;
};

// Every controller of a line watched at once by the line's engine (Devices::Line), as the
// window's overview watches them, with the loop of a ztctl command that waits for what they
// tell or for a signal. The targets are added in their order: a controller's id in the engine
// is its index among them. It lives on the main thread, where what the controllers tell
// arrives while exec() runs that thread's events.
class LineWatch
{
public:
    // A command that asks each controller once takes the longest interval, so that nothing
    // is polled twice before it lets go.
    static constexpr std::chrono::milliseconds Once = Devices::Line::MostInterval;

    LineWatch(const Invocation &call, const QString &password, const std::vector<Target> &targets,
              std::chrono::milliseconds interval);
    // stop()
    ~LineWatch();
    LineWatch(const LineWatch &) = delete;
    LineWatch &operator=(const LineWatch &) = delete;

    Devices::Line &engine() { return line; }

    // Runs this thread's events until quit() or until SIGINT or SIGTERM comes; true for a
    // signal, which is taken when `takeSignal`, else left held for the hold's end.
    bool exec(SignalHold &hold, bool takeSignal);
    void quit();

    // Lets go of every controller at once, so that they log out side by side, and waits for
    // each within the bound of an exchange under way and the logout.
    void stop();

private:
    Devices::Line line;
    std::chrono::milliseconds timeout;
    QEventLoop *loop = nullptr;
    bool quitting = false;
};

} // namespace Ztctl
