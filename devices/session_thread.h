#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class QThread;

namespace Devices {

namespace Detail {
// Closures handed from one thread to another. They travel in a queue under a lock of the
// standard library, and Qt's event only wakes the receiver: the handover is then visible to
// ThreadSanitizer, which cannot see the locks inside a Qt that was not built for it.
class Mailbox : public QObject
{
    Q_OBJECT

public:
    struct Shared {
        std::mutex lock;
        std::deque<std::function<void()>> queue;
        Mailbox *box = nullptr; // null once the receiving side is gone
    };
    explicit Mailbox(std::shared_ptr<Shared> shared);
    ~Mailbox() override;

    // From any thread: runs `work` on the thread of the mailbox, after what was sent before;
    // dropped when the mailbox is gone.
    static void send(const std::shared_ptr<Shared> &shared, std::function<void()> work);

public slots:
    void drain();

private:
    std::shared_ptr<Shared> shared;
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
    std::shared_ptr<Detail::Mailbox::Shared> toWorker;
    std::shared_ptr<Detail::Mailbox::Shared> toOwner;
    Detail::Mailbox *ownerBox = nullptr;
    std::function<void()> lastWork;
    bool released = false;
};

} // namespace Devices
