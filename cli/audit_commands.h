#pragma once

#include "cli/command_run.h"

namespace Ztctl {

// `audit verify [FILE]`: the whole chain and sequence of a trail checked; `audit show`: its
// entries, filtered by --since and --controller.
int runAuditVerify(CommandRun &command);
int runAuditShow(CommandRun &command);

} // namespace Ztctl
