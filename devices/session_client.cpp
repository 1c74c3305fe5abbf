#include "devices/session_client.h"

#include <QTimer>

namespace Devices {

SessionClient::SessionClient(std::function<void(ControllerSession &)> prepare, QObject *parent)
    : QObject(parent), setUp(std::move(prepare))
{
    start();
}

SessionClient::~SessionClient()
{
    // The thread is let go of with its session; it closes the link and ends by itself. The
    // calls that wait end with their owner.
    if (current)
        current->cancel();
}

void SessionClient::start()
{
    auto *session = new ControllerSession;
    if (setUp)
        setUp(*session);
    current = session;
    thread = std::make_unique<SessionThread>(session, QStringLiteral("controller session"));
    thread->setLastWork([session] { session->disconnect(); });
}

void SessionClient::post(std::function<void(ControllerSession &)> work)
{
    thread->post([s = current, work = std::move(work)] { work(*s); });
}

quint64 SessionClient::begin(std::function<void()> giveUp)
{
    const quint64 id = ++lastId;
    waits.insert(id, std::move(giveUp));
    if (!std::exchange(toldBusy, true))
        emit busyChanged(true);
    return id;
}

bool SessionClient::end(quint64 id)
{
    return waits.remove(id) > 0;
}

SessionClient::Settle::~Settle()
{
    if (c && c->waits.isEmpty() && std::exchange(c->toldBusy, false))
        emit c->busyChanged(false);
}

void SessionClient::renew()
{
    current->cancel();
    // The old thread's answers are dropped with it.
    thread.reset();
    start();
    const QMap<quint64, std::function<void()>> givenUp = std::exchange(waits, {});
    if (std::exchange(toldBusy, false))
        emit busyChanged(false);
    emit sessionRenewed(current);
    // Whoever waited for the old session hears that nothing more comes from it, once the
    // caller of renew() has finished.
    for (const std::function<void()> &tell : givenUp)
        QTimer::singleShot(0, this, tell);
}

} // namespace Devices
