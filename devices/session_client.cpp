#include "devices/session_client.h"

namespace Devices {

SessionClient::SessionClient(std::function<void(ControllerSession &)> prepare, QObject *parent)
    : QObject(parent), setUp(std::move(prepare))
{
    start();
}

SessionClient::~SessionClient()
{
    // The thread is let go of with its session; it closes the link and ends by itself.
    if (current)
        current->cancel();
    for (QEventLoop *loop : std::as_const(waits))
        loop->quit();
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

void SessionClient::renew()
{
    current->cancel();
    thread.reset();
    start();
    // Whoever waits for the old session hears nothing more from it.
    for (QEventLoop *loop : std::as_const(waits))
        loop->quit();
    emit sessionRenewed(current);
}

SessionClient::Waiting::Waiting(SessionClient &client, QEventLoop &loop) : c(&client), l(&loop)
{
    client.waits.append(l);
    if (client.waits.size() == 1)
        emit client.busyChanged(true);
}

SessionClient::Waiting::~Waiting()
{
    if (!c)
        return;
    c->waits.removeOne(l);
    if (c->waits.isEmpty())
        emit c->busyChanged(false);
}

} // namespace Devices
