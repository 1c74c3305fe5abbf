#pragma once

#include "cli/command_run.h"

#include <functional>
#include <vector>

namespace Ztctl {

// A controller of the line: its address, and the name the search gave it, if it was found.
struct Target {
    QString address;
    QString name;
};

// The controllers found by the search and those given by --host, each once, by address.
std::vector<Target> lineTargets(const Invocation &call);
// The password and the controllers of the line, or the exit code of a run that cannot start
// (the reason told).
int prepareLine(CommandRun &command, QString &password, std::vector<Target> &targets);

// Logs in to every target at once, each on a thread of its own with a session of its own,
// runs `work` there with the name the controller gives, and logs out; returns when every
// one is done. A target that cannot be logged in to, or named, gets `failed` with the
// error as the terminal words it, and no `work`. Both are called on the targets' threads.
using LineWork = std::function<void(std::size_t index, Devices::ControllerSession &controller, const QString &name)>;
using LineFailure = std::function<void(std::size_t index, const QString &error)>;
void eachController(const Invocation &call, const QString &password, const std::vector<Target> &targets,
                    const LineWork &work, const LineFailure &failed);

// Columns padded to their widest cell; the last one as it is.
QStringList table(const std::vector<QStringList> &rows);

// `status --all`: every controller the search finds and every --host, each asked on a
// thread of its own; one row each, sorted by address.
int runStatusAll(CommandRun &command);
// `watch --all`: every controller polled on a thread of its own; one line per change of any.
int runWatchAll(CommandRun &command);

} // namespace Ztctl
