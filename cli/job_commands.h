#pragma once

#include "cli/command_run.h"

namespace Ztctl {

// `job save FILE`, `job diff FILE`, `job apply FILE`: a controller's setup as a job file,
// compared with a controller and applied to it (diff and apply also with --all).
int runJobSave(CommandRun &command);
int runJobDiff(CommandRun &command);
int runJobApply(CommandRun &command);

// What an apply that did not verify leaves behind, in words.
QString notVerifiedWords();

} // namespace Ztctl
