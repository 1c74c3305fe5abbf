#include "devices/line.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace Devices {

Line::Line(QObject *parent) : QObject(parent) { }

Line::~Line()
{
    stop(std::chrono::milliseconds(0));
}

Line::Id Line::add(const WatchSettings &settings, const QString &password)
{
    const Id id = next++;
    auto *watch = new ControllerWatch(settings, password);
    auto thread = std::make_unique<SessionThread>(watch, QStringLiteral("watch ") + settings.address);
    // Let go of, it logs out and ends.
    thread->setLastWork([watch] { watch->stop(); });
    // What the watch tells goes through the thread's mailbox, on the watch's thread: once the
    // controller is let go of, nothing of it arrives here.
    const SessionThread::Teller tell = thread->teller();
    connect(
        watch, &ControllerWatch::changed, watch,
        [this, tell, id](const ControllerState &state) { tell([this, id, state] { told(id, state); }); },
        Qt::DirectConnection);
    connect(
        watch, &ControllerWatch::connected, watch,
        [this, tell, id] {
            tell([this, id] {
                if (contains(id))
                    emit connected(id);
            });
        },
        Qt::DirectConnection);
    thread->post([watch] { watch->start(); });
    controllers.emplace(id, Controller{std::move(thread), watch, {}});
    return id;
}

void Line::told(Id id, const ControllerState &state)
{
    const auto found = controllers.find(id);
    if (found == controllers.end())
        return;
    const bool news = state.failure && state.error != found->second.error;
    found->second.error = state.error;
    emit changed(id, state);
    // A slot of changed() may have removed it.
    if (news && contains(id))
        emit failed(id, *state.failure);
}

void Line::remove(Id id)
{
    // The thread, let go of, runs what was asked, logs out and ends by itself.
    controllers.erase(id);
}

void Line::setInterval(std::chrono::milliseconds interval)
{
    for (const auto &[id, c] : controllers)
        c.thread->post([watch = c.watch, ms = int(interval.count())] { watch->setInterval(ms); });
}

void Line::setPassword(Id id, const QString &password)
{
    const auto found = controllers.find(id);
    if (found != controllers.end())
        found->second.thread->post([watch = found->second.watch, password] { watch->setPassword(password); });
}

quint64 Line::polls(Id id) const
{
    const auto found = controllers.find(id);
    return found == controllers.end() ? 0 : found->second.watch->polls();
}

SessionThread::Teller Line::teller(Id id) const
{
    const auto found = controllers.find(id);
    if (found == controllers.end())
        return [](const std::function<void()> &) {};
    return found->second.thread->teller();
}

bool Line::stop(std::chrono::milliseconds bound)
{
    std::map<Id, Controller> leaving;
    leaving.swap(controllers);
    // All let go first, so that they log out side by side; then each waited for.
    for (auto &[id, c] : leaving)
        c.thread->release();
    const QDeadlineTimer deadline(bound);
    bool all = true;
    for (auto &[id, c] : leaving)
        all = c.thread->finish(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0))) && all;
    return all;
}

} // namespace Devices
