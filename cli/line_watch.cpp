#include "cli/line_watch.h"

#include "cli/command_run.h"

#include <QEventLoop>
#include <QSocketNotifier>

namespace Ztctl {

LineWatch::LineWatch(const Invocation &call, const QString &password, const std::vector<Target> &targets,
                     std::chrono::milliseconds interval)
    : timeout(call.timeout)
{
    for (const Target &target : targets) {
        Devices::WatchSettings settings;
        settings.address = target.address;
        settings.port = call.port;
        settings.endpoints = call.endpoints;
        settings.timeouts = boundsFor(call, settings.timeouts);
        settings.interval = interval;
        settings.logoutAfterUnansweredLogin = true;
        line.add(settings, password);
    }
}

LineWatch::~LineWatch()
{
    stop();
}

bool LineWatch::exec(SignalHold &hold, bool takeSignal)
{
    if (quitting)
        return false;
    QEventLoop events;
    bool interrupted = false;
    // The main thread sleeps until a controller tells something or a signal comes.
    QSocketNotifier interrupts(hold.descriptor(), QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &events, [&] {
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
    // What is still on its way here has nobody to go to.
    QObject::disconnect(&line, nullptr, nullptr, nullptr);
    // The exchange under way, then the logout, each within the reply bound.
    line.stop(2 * timeout + std::chrono::seconds(1));
}

} // namespace Ztctl
