#include "cli/line_watch.h"

#include "cli/command_run.h"

#include <QEventLoop>
#include <QSocketNotifier>

namespace Ztctl {

using Devices::ControllerState;
using Devices::ControllerWatch;

LineWatch::LineWatch(const Invocation &call, const QString &password, const std::vector<Target> &targets,
                     std::chrono::milliseconds interval)
    : timeout(call.timeout)
{
    controllers.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Devices::WatchSettings settings;
        settings.address = targets[i].address;
        settings.port = call.port;
        settings.endpoints = call.endpoints;
        settings.timeouts = boundsFor(call, settings.timeouts);
        settings.interval = interval;
        settings.logoutAfterUnansweredLogin = true;
        auto *watch = new ControllerWatch(settings, password);
        auto thread = std::make_unique<Devices::SessionThread>(watch, QStringLiteral("watch ") + targets[i].address);
        // Let go of, it logs out and ends.
        thread->setLastWork([watch] { watch->stop(); });
        connect(watch, &ControllerWatch::changed, this, [this, i](const ControllerState &state) {
            if (changed)
                changed(i, state);
        });
        connect(watch, &ControllerWatch::connected, this, [this, i] {
            if (connected)
                connected(i);
        });
        controllers.push_back({std::move(thread), watch});
    }
}

LineWatch::~LineWatch()
{
    stop();
}

void LineWatch::start()
{
    for (const Controller &c : controllers)
        c.thread->post([watch = c.watch] { watch->start(); });
}

bool LineWatch::exec(SignalHold &hold, bool takeSignal)
{
    if (quitting)
        return false;
    QEventLoop events;
    bool interrupted = false;
    // The main thread sleeps until a watch tells something or a signal comes.
    QSocketNotifier interrupts(hold.descriptor(), QSocketNotifier::Read);
    connect(&interrupts, &QSocketNotifier::activated, &events, [&] {
        interrupts.setEnabled(false);
        if (takeSignal)
            hold.take();
        interrupted = true;
        events.quit();
    });
    loop = &events;
    events.exec();
    loop = nullptr;
    return interrupted;
}

void LineWatch::quit()
{
    quitting = true;
    if (loop)
        loop->quit();
}

void LineWatch::stop()
{
    if (std::exchange(stopped, true))
        return;
    // What is still on its way here has nobody to go to.
    changed = nullptr;
    connected = nullptr;
    for (const Controller &c : controllers) {
        disconnect(c.watch, nullptr, this, nullptr);
        c.thread->release();
    }
    // The exchange under way, then the logout, each within the reply bound.
    const auto bound = 2 * timeout + std::chrono::seconds(1);
    for (const Controller &c : controllers)
        c.thread->finish(bound);
}

} // namespace Ztctl
