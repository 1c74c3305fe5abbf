#pragma once

#include "cli/session.h"

namespace Ztctl {

// `publish`: every controller of the line watched on a thread of its own, its state published
// to an MQTT broker as retained topics, until SIGINT or SIGTERM.
int runPublish(Session &session);

} // namespace Ztctl
