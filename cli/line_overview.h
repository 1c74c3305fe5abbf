#pragma once

#include "cli/session.h"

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
int prepareLine(Session &session, QString &password, std::vector<Target> &targets);

// `status --all`: every controller the search finds and every --host, each asked on a
// thread of its own; one row each, sorted by address.
int runStatusAll(Session &session);
// `watch --all`: every controller polled on a thread of its own; one line per change of any.
int runWatchAll(Session &session);

} // namespace Ztctl
