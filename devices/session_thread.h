#pragma once

#include <QDeadlineTimer>
#include <QMetaType>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThread;

namespace Devices {

// A closure handed from one thread to another by a queued signal.
struct Delivery {
    std::function<void()> run;
};

namespace Detail {
// Lives on the worker's thread and carries closures back to the owner's.
class Courier : public QObject
{
    Q_OBJECT

signals:
    void carry(const Devices::Delivery &delivery);
};
} // namespace Detail

// A worker (a controller session, or a watch that holds one) on a thread of its own: the one
// way every front end (the window, the line overview, ztctl and its publisher) puts a session
// on a thread. The worker is touched only from its thread; the owner asks it for work with
// call() or post(), in order, and hears the results on its own thread. The owner never waits
// for the worker: letting go (the destructor) leaves the thread to finish what it is doing,
// run the last work it was given and end by itself; whatever it tells after that is dropped.
class SessionThread : public QObject
{
    Q_OBJECT

public:
    // Takes `worker`, which has no parent, to a new thread named `name` and starts it. The
    // worker is deleted on its thread when the thread ends.
    SessionThread(QObject *worker, const QString &name, QObject *parent = nullptr);
    ~SessionThread() override;
    SessionThread(const SessionThread &) = delete;
    SessionThread &operator=(const SessionThread &) = delete;

    QObject *worker() const { return target; }

    // Runs `work` on the worker's thread after everything asked before it.
    void post(std::function<void()> work);

    // Runs `work()` on the worker's thread after everything asked before it, and hands its
    // result to `then` on this object's thread, unless `context` (an object of this thread)
    // is gone by then, or this object is.
    template <typename Work, typename Then>
    void call(QObject *context, Work work, Then then)
    {
        using Result = std::invoke_result_t<Work &>;
        post([tell = teller(), work = std::move(work), then = std::move(then),
              context = QPointer<QObject>(context)]() mutable {
            auto result = std::make_shared<Result>(work());
            tell([then = std::move(then), context, result] {
                if (context)
                    then(std::move(*result));
            });
        });
    }

    // For code on the worker's thread: hands a closure to this object's thread, where it runs
    // unless this object is gone by then.
    using Teller = std::function<void(std::function<void()>)>;
    Teller teller() const;

    // Gives the work that runs on the worker's thread when this object lets go, after what
    // was asked before (a logout, closing the link). Set it once, from the owner's thread.
    void setLastWork(std::function<void()> last) { lastWork = std::move(last); }
    // Lets go now, as the destructor does: the last work runs after what was asked before,
    // then the thread ends by itself.
    void release();
    // Lets go (if not yet) and waits at most `bound` for the thread to end; for a tool that
    // must not leave before its controllers are logged out. True when it has ended.
    bool finish(std::chrono::milliseconds bound);

    // Waits at most `bound` for every thread that was let go of and has not ended yet: for
    // the end of the program, after its windows are gone. True when all have ended.
    static bool waitForReleased(std::chrono::milliseconds bound);

private:
    QPointer<QThread> thread;
    QObject *target = nullptr;
    Detail::Courier *courier = nullptr;
    std::function<void()> lastWork;
    bool released = false;
};

} // namespace Devices

Q_DECLARE_METATYPE(Devices::Delivery)
