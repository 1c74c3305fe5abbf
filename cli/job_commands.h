#pragma once

#include "cli/session.h"

namespace Ztctl {

// `job save FILE`, `job diff FILE`, `job apply FILE`: a controller's setup as a job file,
// compared with a controller and applied to it (diff and apply also with --all).
int runJobSave(Session &session);
int runJobDiff(Session &session);
int runJobApply(Session &session);

} // namespace Ztctl
