#pragma once

// The plant's orders are bridge/'s; ztctl checks --allow-set with its parser.
#include "bridge/order.h"

namespace Ztctl {

using Bridge::SetAllowance;

} // namespace Ztctl
