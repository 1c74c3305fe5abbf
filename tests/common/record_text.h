#pragma once

#include "devices/zt.h"

#include <QString>

namespace TestSupport {

// Every field of a record in one line, so that a comparison names the field that differs.
QString describe(const Devices::object_type &o);
QString describe(const Devices::parms_type &p);

} // namespace TestSupport
