#include "devices/session_thread.h"

#include <QMutex>
#include <QSet>
#include <QThread>

namespace Devices {

namespace {
// Threads let go of that have not ended yet; the program's end waits for them.
QMutex releasedLock;
QSet<QThread *> &releasedThreads()
{
    static QSet<QThread *> threads;
    return threads;
}
} // namespace

SessionThread::SessionThread(QObject *worker, const QString &name, QObject *parent)
    : QObject(parent), thread(new QThread), target(worker), courier(new Detail::Courier)
{
    qRegisterMetaType<Devices::Delivery>();
    thread->setObjectName(name);
    target->moveToThread(thread);
    courier->moveToThread(thread);
    connect(thread, &QThread::finished, target, &QObject::deleteLater);
    connect(thread, &QThread::finished, courier, &QObject::deleteLater);
    connect(courier, &Detail::Courier::carry, this, [](const Delivery &d) { d.run(); }, Qt::QueuedConnection);
    thread->start();
}

SessionThread::~SessionThread()
{
    release();
}

void SessionThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}

SessionThread::Teller SessionThread::teller() const
{
    return [c = courier](std::function<void()> deliver) { emit c->carry(Delivery{std::move(deliver)}); };
}

void SessionThread::release()
{
    if (std::exchange(released, true))
        return;
    // What the courier still carries has nobody to go to.
    disconnect(courier, nullptr, this, nullptr);
    {
        const QMutexLocker hold(&releasedLock);
        releasedThreads().insert(thread);
    }
    QThread *const ending = thread;
    connect(ending, &QThread::finished, ending, [ending] {
        const QMutexLocker hold(&releasedLock);
        releasedThreads().remove(ending);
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
    QSet<QThread *> left;
    {
        const QMutexLocker hold(&releasedLock);
        left = releasedThreads();
    }
    bool all = true;
    for (QThread *t : left)
        all = t->wait(deadline) && all;
    return all;
}

} // namespace Devices
