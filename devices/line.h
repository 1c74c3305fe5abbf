#pragma once

#include "devices/controller_watch.h"
#include "devices/session_thread.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Devices {

// Many controllers watched at once, for every front end that watches more than one (the line
// overview, ztctl's commands on the line, its publisher): each by a ControllerWatch on a
// SessionThread of its own, logged in, its status asked at the interval, reconnected with the
// watch's back-off when it stops answering. The line lives on its owner's thread, which hears
// what the controllers tell by the signals below and asks them for work by run(); nothing else
// reaches a watch.
class Line : public QObject
{
    Q_OBJECT

public:
    // A controller of the line, as add() gave it: counted from 0 in the order added, never
    // given twice.
    using Id = std::size_t;
    // The poll intervals a controller takes.
    static constexpr std::chrono::milliseconds LeastInterval = ControllerWatch::LeastInterval;
    static constexpr std::chrono::milliseconds MostInterval = ControllerWatch::MostInterval;

    explicit Line(QObject *parent = nullptr);
    // Lets go of every controller without waiting: each finishes its exchange, logs out and
    // ends on its own thread.
    ~Line() override;
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // Starts watching a controller at once.
    Id add(const WatchSettings &settings, const QString &password);
    // Lets go of it as the destructor does; nothing more is told of it, and work asked of it
    // that has not run yet is dropped.
    void remove(Id id);
    bool contains(Id id) const { return controllers.count(id) != 0; }
    std::size_t size() const { return controllers.size(); }

    // Every controller's poll interval, from now on.
    void setInterval(std::chrono::milliseconds interval);
    // A controller's password: tried at once where the link is not up (a refused one is not
    // tried again until another is given), else taken at the next reconnect.
    void setPassword(Id id, const QString &password);
    // Answered status exchanges of a controller so far.
    quint64 polls(Id id) const;

    // Runs `work(session)` on the controller's thread between two of its polls, with its
    // session while it is online (null while not), after the work asked before; hands the
    // result to `then` here. A link that the work loses is reconnected as a failed poll's is.
    // A controller that is not (or no longer) on the line gets `work(nullptr)` here, and
    // `then` after this call has returned.
    template <typename Work, typename Then>
    void run(Id id, Work work, Then then)
    {
        using Result = std::invoke_result_t<Work &, ControllerSession *>;
        const auto found = controllers.find(id);
        if (found == controllers.end()) {
            QTimer::singleShot(0, this, [work = std::move(work), then = std::move(then)]() mutable {
                then(work(nullptr));
            });
            return;
        }
        ControllerWatch *const watch = found->second.watch;
        found->second.thread->call(
            this,
            [watch, work = std::move(work)]() mutable {
                std::optional<Result> result;
                watch->run([&](ControllerSession *online) { result.emplace(work(online)); });
                return std::move(*result);
            },
            std::move(then));
    }
    // As run(), for work that has nothing to do while the controller is not online: `then`
    // gets none then.
    template <typename Work, typename Then>
    void runOnline(Id id, Work work, Then then)
    {
        using Result = std::optional<std::invoke_result_t<Work &, ControllerSession &>>;
        run(
            id,
            [work = std::move(work)](ControllerSession *online) mutable {
                return online ? Result(work(*online)) : Result();
            },
            std::move(then));
    }
    // For work under way on a controller's thread: hands a closure to this thread, where it
    // runs unless the controller has left the line by then.
    SessionThread::Teller teller(Id id) const;

    // Lets go of every controller at once, so that they log out side by side, and waits for
    // each within `bound` (none: no wait). True when every one has ended.
    bool stop(std::chrono::milliseconds bound);

signals:
    // Every change of a controller's state.
    void changed(std::size_t id, const Devices::ControllerState &state);
    // Logged in (again): what was known of the controller's setup may be stale.
    void connected(std::size_t id);
    // A failure not told before: the link lost, a connection or login that failed, a refused
    // poll. Told after the state that carries it.
    void failed(std::size_t id, const Devices::LinkError &error);

private:
    struct Controller {
        std::unique_ptr<SessionThread> thread;
        ControllerWatch *watch = nullptr; // touched only on its thread
        QString error;                    // the failure last told, as words
    };
    void told(Id id, const ControllerState &state);

    std::map<Id, Controller> controllers;
    Id next = 0;
};

} // namespace Devices
