#pragma once

#include "cli/invocation.h"
#include "cli/terminal.h"
#include "devices/controller_watch.h"
#include "devices/session_thread.h"

#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QEventLoop;

namespace Ztctl {

// A controller of the line: its address, and the name the search gave it, if it was found.
struct Target {
    QString address;
    QString name;
};

// Every controller of a line watched at once, as the window's overview watches them: each by
// a Devices::ControllerWatch on a Devices::SessionThread of its own, logged in, its status
// asked at the interval, reconnected with the watch's back-off when it stops answering. The
// engine of every ztctl command on many controllers. It lives on the main thread, where what
// the watches tell arrives while exec() runs that thread's events.
class LineWatch : public QObject
{
public:
    // A command that asks each controller once takes the longest interval, so that nothing
    // is polled twice before it lets go.
    static constexpr std::chrono::milliseconds Once = Devices::ControllerWatch::MostInterval;

    LineWatch(const Invocation &call, const QString &password, const std::vector<Target> &targets,
              std::chrono::milliseconds interval);
    ~LineWatch() override;
    LineWatch(const LineWatch &) = delete;
    LineWatch &operator=(const LineWatch &) = delete;

    // What controller `index` (in the order of the targets) tells: every change of its state,
    // and each time it is logged in (again).
    std::function<void(std::size_t index, const Devices::ControllerState &state)> changed;
    std::function<void(std::size_t index)> connected;

    void start();

    // Runs `work(session)` on controller `index`'s thread between two polls, with its session
    // while it is online (null while not), and hands the result to `then` here.
    template <typename Work, typename Then>
    void run(std::size_t index, Work work, Then then)
    {
        Devices::ControllerWatch *const watch = controllers.at(index).watch;
        controllers.at(index).thread->call(
            this,
            [watch, work = std::move(work)]() mutable {
                std::invoke_result_t<Work &, Devices::ControllerSession *> result{};
                watch->run([&](Devices::ControllerSession *online) { result = work(online); });
                return result;
            },
            std::move(then));
    }

    // Runs this thread's events until quit() or until SIGINT or SIGTERM comes; true for a
    // signal, which is taken when `takeSignal`, else left held for the hold's end.
    bool exec(SignalHold &hold, bool takeSignal);
    void quit();

    // Lets go of every controller at once, so that they log out side by side, and waits for
    // each within the bound of an exchange under way and the logout.
    void stop();

private:
    struct Controller {
        std::unique_ptr<Devices::SessionThread> thread;
        Devices::ControllerWatch *watch = nullptr;
    };
    std::vector<Controller> controllers;
    std::chrono::milliseconds timeout;
    QEventLoop *loop = nullptr;
    bool quitting = false;
    bool stopped = false;
};

} // namespace Ztctl
