#include "devices/session_thread.h"

#include <QThread>

#include <future>
#include <set>

namespace Devices {

namespace Detail {

Mailbox::Mailbox(std::shared_ptr<Shared> s) : shared(std::move(s))
{
    const std::lock_guard hold(shared->lock);
    shared->box = this;
}

Mailbox::~Mailbox()
{
    std::deque<std::function<void()>> left;
    {
        const std::lock_guard hold(shared->lock);
        shared->box = nullptr;
        left.swap(shared->queue);
    }
    // What was never run is dropped here, on this side.
}

void Mailbox::send(const std::shared_ptr<Shared> &shared, std::function<void()> work)
{
    const std::lock_guard hold(shared->lock);
    if (!shared->box)
        return;
    shared->queue.push_back(std::move(work));
    // One wake-up for what comes in a row; the receiver takes all of it at once. The lock
    // keeps the mailbox alive while the wake-up is posted to it.
    if (shared->queue.size() == 1)
        QMetaObject::invokeMethod(shared->box, "drain", Qt::QueuedConnection);
}

void Mailbox::drain()
{
    for (;;) {
        std::deque<std::function<void()>> now;
        {
            const std::lock_guard hold(shared->lock);
            now.swap(shared->queue);
        }
        if (now.empty())
            return;
        // A closure may send more, or delete what owns this mailbox: take each in turn, and
        // stop once this mailbox is gone.
        QPointer<Mailbox> alive(this);
        while (!now.empty()) {
            std::function<void()> work = std::move(now.front());
            now.pop_front();
            work();
            if (!alive)
                return;
        }
    }
}

} // namespace Detail

namespace {
// Threads let go of that have not ended yet; the program's end waits for them. Never
// destroyed: a thread may still end while the program's statics go.
std::mutex &releasedLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}
std::set<QThread *> &releasedThreads()
{
    static auto *threads = new std::set<QThread *>;
    return *threads;
}
} // namespace

SessionThread::SessionThread(QObject *worker, const QString &name, QObject *parent)
    : QObject(parent)
    , thread(new QThread)
    , target(worker)
    , toWorker(std::make_shared<Detail::Mailbox::Shared>())
    , toOwner(std::make_shared<Detail::Mailbox::Shared>())
    , ownerBox(new Detail::Mailbox(toOwner))
{
    ownerBox->setParent(this);
    thread->setObjectName(name);
    auto *workerBox = new Detail::Mailbox(toWorker);
    target->moveToThread(thread);
    workerBox->moveToThread(thread);
    connect(thread, &QThread::finished, target, &QObject::deleteLater);
    connect(thread, &QThread::finished, workerBox, &QObject::deleteLater);
    // The thread's event loop is set up before anything is posted to it: a moment, and the
    // start is then known to every thread checker too.
    std::promise<void> running;
    connect(thread, &QThread::started, thread, [&running] { running.set_value(); }, Qt::DirectConnection);
    thread->start();
    running.get_future().wait();
    disconnect(thread, &QThread::started, thread, nullptr);
}

SessionThread::~SessionThread()
{
    release();
}

void SessionThread::post(std::function<void()> work)
{
    Detail::Mailbox::send(toWorker, std::move(work));
}

SessionThread::Teller SessionThread::teller() const
{
    return [shared = toOwner](std::function<void()> deliver) { Detail::Mailbox::send(shared, std::move(deliver)); };
}

void SessionThread::release()
{
    if (std::exchange(released, true))
        return;
    // What the worker still tells has nobody to go to.
    delete std::exchange(ownerBox, nullptr);
    QThread *const ending = thread;
    {
        const std::lock_guard hold(releasedLock());
        releasedThreads().insert(ending);
    }
    connect(ending, &QThread::finished, ending, [ending] {
        const std::lock_guard hold(releasedLock());
        releasedThreads().erase(ending);
    }, Qt::DirectConnection);
    // The QThread object lives on the owner's thread, which deletes it once it has ended.
    connect(ending, &QThread::finished, ending, &QObject::deleteLater);
    post([last = std::move(lastWork), ending] {
        if (last)
            last();
        ending->quit();
    });
}

bool SessionThread::finish(std::chrono::milliseconds bound)
{
    release();
    // Gone: it ended, and this thread's event loop has deleted it since.
    return !thread || thread->wait(QDeadlineTimer(bound));
}

bool SessionThread::waitForReleased(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    std::set<QThread *> left;
    {
        const std::lock_guard hold(releasedLock());
        left = releasedThreads();
    }
    bool all = true;
    for (QThread *t : left)
        all = t->wait(deadline) && all;
    return all;
}

} // namespace Devices
