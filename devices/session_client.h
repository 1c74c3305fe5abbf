#pragma once

#include "devices/controller_session.h"
#include "devices/session_thread.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Devices {

// What a window and its dialogs hold of a session on its own thread. An operator's action
// asks for its exchanges with call(): they run on the session's thread, and the action goes
// on in a continuation when the answer comes, so the window's event loop never waits and is
// never entered twice. Polling and other work that needs no answer go by post().
class SessionClient : public QObject
{
    Q_OBJECT

public:
    // `setUp` prepares each new session before it goes to its thread (bounds, endpoints,
    // traffic observer).
    explicit SessionClient(std::function<void(ControllerSession &)> setUp, QObject *parent = nullptr);
    ~SessionClient() override;

    // The session, for its signals and its state, which may be read from here; its
    // operations run only on its own thread, by call() and post().
    ControllerSession *session() const { return current; }
    ControllerSession::State state() const { return current->state(); }

    // Runs `work(session)` on the session's thread after what was asked before, and hands its
    // result to `then` on this thread; `then` gets nothing when the wait was given up (the
    // session was let go of meanwhile). Neither runs when `context` is gone by then.
    template <typename Work, typename Then>
    void call(QObject *context, Work work, Then then)
    {
        using Result = std::invoke_result_t<Work &, ControllerSession &>;
        auto next = std::make_shared<Then>(std::move(then));
        const QPointer<QObject> owner(context);
        const quint64 id = begin([next, owner] {
            if (owner)
                (*next)(std::optional<Result>());
        });
        ControllerSession *const s = current;
        thread->call(
            this, [s, work = std::move(work)]() mutable { return work(*s); },
            [this, id, next, owner](Result result) {
                if (!end(id))
                    return; // given up already
                const Settle settle(*this);
                if (owner)
                    (*next)(std::optional<Result>(std::move(result)));
            });
    }
    // Runs `work(session)` on the session's thread; nothing comes back.
    void post(std::function<void(ControllerSession &)> work);
    // For code on the session's thread: runs a closure on this object's thread.
    SessionThread::Teller teller() const { return thread->teller(); }

    // A call() waits for its answer.
    bool busy() const { return !waits.isEmpty(); }

    // Lets go of the session without waiting for it: the exchange under way is cancelled,
    // the link closed, and the thread ends by itself. The calls that wait are given up (their
    // continuations get nothing, after this returns). A new session, set up like the first,
    // takes its place at once.
    void renew();

signals:
    // The first call() began to wait, or the last one ended. A continuation that asks for
    // the next step keeps it busy throughout, so the window does not flicker between steps.
    void busyChanged(bool busy);
    // A new session took the place of the one let go of (connect its signals again).
    void sessionRenewed(Devices::ControllerSession *session);

private:
    // Tells busyChanged(false) once the continuation that ran the last wait's answer is done,
    // unless it asked for another step.
    class Settle
    {
    public:
        explicit Settle(SessionClient &client) : c(&client) {}
        ~Settle();
        Settle(const Settle &) = delete;
        Settle &operator=(const Settle &) = delete;

    private:
        QPointer<SessionClient> c;
    };
    quint64 begin(std::function<void()> giveUp);
    bool end(quint64 id);
    void start();

    std::function<void(ControllerSession &)> setUp;
    std::unique_ptr<SessionThread> thread;
    ControllerSession *current = nullptr;
    // The calls that wait, each with what tells it that it was given up.
    QMap<quint64, std::function<void()>> waits;
    quint64 lastId = 0;
    bool toldBusy = false;
};

} // namespace Devices
