#pragma once

#include "cli/command_run.h"

namespace Ztctl {

// `publish`: every controller of the line watched on a thread of its own, its state published
// to an MQTT broker as retained topics, until SIGINT or SIGTERM.
int runPublish(CommandRun &command);

} // namespace Ztctl
