#pragma once

#include "cli/command_run.h"
#include "cli/line_watch.h"

#include <functional>
#include <vector>

namespace Ztctl {

// The controllers found by the search and those given by --host, each once, by address.
std::vector<Target> lineTargets(const Invocation &call);
// What a command on the line starts from. SIGINT and SIGTERM are held from its start, before
// the search, whose sockets may start threads of Qt's own, and before any controller's
// thread: a thread that did not hold them could take one and end the process without the
// logouts.
struct LineStart {
    SignalHold hold;
    QString password;
    std::vector<Target> targets;
};
// The password and the controllers of the line, or the exit code of a run that cannot start
// (the reason told).
int prepareLine(CommandRun &command, LineStart &line);

// Logs in to every target at once, each by the line's engine (a watch on a thread of its
// own), runs `work` there once with the name the controller gives, and logs out; returns
// when every one is done. A target that cannot be logged in to gets `failed` with the error
// as the terminal words it, and no `work`. `work` runs on the target's thread, `failed` on
// the caller's. False when SIGINT or SIGTERM came first (every controller is logged out
// then, and the signal left held for `hold`'s end).
using LineWork = std::function<void(std::size_t index, Devices::ControllerSession &controller, const QString &name)>;
using LineFailure = std::function<void(std::size_t index, const QString &error)>;
bool eachController(const Invocation &call, SignalHold &hold, const QString &password,
                    const std::vector<Target> &targets, const LineWork &work, const LineFailure &failed);

// Columns padded to their widest cell; the last one as it is.
QStringList table(const std::vector<QStringList> &rows);

// `status --all`: every controller the search finds and every --host, each asked once on a
// thread of its own; one row each, sorted by address.
int runStatusAll(CommandRun &command);
// `watch --all`: every controller polled on a thread of its own and reconnected when it
// stops answering; one line per change of any.
int runWatchAll(CommandRun &command);

} // namespace Ztctl
