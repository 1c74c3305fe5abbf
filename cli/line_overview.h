#pragma once

#include "cli/session.h"

namespace Ztctl {

// `status --all`: every controller the search finds and every --host, each asked on a
// thread of its own; one row each, sorted by address.
int runStatusAll(Session &session);
// `watch --all`: every controller polled on a thread of its own; one line per change of any.
int runWatchAll(Session &session);

} // namespace Ztctl
