#pragma once

#include "devices/controller_session.h"
#include "devices/session_thread.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Devices {

// What a window and its dialogs hold of a session on its own thread. An operator's action
// asks for its exchanges with await(): they run on the session's thread while this thread's
// event loop goes on, so that the windows repaint and take input throughout, and the action
// goes on with the answer as a modal dialog's exec() does. Polling and other work that needs
// no answer go by post().
class SessionClient : public QObject
{
    Q_OBJECT

public:
    // `setUp` prepares each new session before it goes to its thread (bounds, endpoints,
    // traffic observer).
    explicit SessionClient(std::function<void(ControllerSession &)> setUp, QObject *parent = nullptr);
    ~SessionClient() override;

    // The session, for its signals and its state, which may be read from here; its
    // operations run only on its own thread, by await() and post().
    ControllerSession *session() const { return current; }
    ControllerSession::State state() const { return current->state(); }

    // Runs `work(session)` on the session's thread and gives its result; nothing when the
    // wait was given up (the session was let go of, or the program is ending).
    template <typename Work>
    auto await(Work work) -> std::optional<std::invoke_result_t<Work &, ControllerSession &>>
    {
        using Result = std::invoke_result_t<Work &, ControllerSession &>;
        std::optional<Result> out;
        QEventLoop loop;
        const Waiting waiting(*this, loop);
        ControllerSession *const s = current;
        thread->call(
            &loop, [s, work = std::move(work)]() mutable { return work(*s); },
            [&out, &loop](Result r) {
                out = std::move(r);
                loop.quit();
            });
        loop.exec();
        return out;
    }
    // Runs `work(session)` on the session's thread; nothing comes back.
    void post(std::function<void(ControllerSession &)> work);
    // For code on the session's thread: runs a closure on this object's thread.
    SessionThread::Teller teller() const { return thread->teller(); }

    // An await() is under way.
    bool busy() const { return !waits.isEmpty(); }

    // Lets go of the session without waiting for it: the exchange under way is cancelled,
    // the link closed, and the thread ends by itself. Waits in progress give up. A new
    // session, set up like the first, takes its place at once.
    void renew();

signals:
    // The first await() began, or the last one ended.
    void busyChanged(bool busy);
    // A new session took the place of the one let go of (connect its signals again).
    void sessionRenewed(Devices::ControllerSession *session);

private:
    class Waiting
    {
    public:
        Waiting(SessionClient &client, QEventLoop &loop);
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        QPointer<SessionClient> c;
        QEventLoop *l;
    };
    void start();

    std::function<void(ControllerSession &)> setUp;
    std::unique_ptr<SessionThread> thread;
    ControllerSession *current = nullptr;
    QList<QEventLoop *> waits;
};

} // namespace Devices
