#pragma once

// How print files are named: the font file each must have beside it, and the name the
// controller stores one under.
#include "devices/link_error.h"

#include <QString>

#include <optional>

namespace Devices {

// The font file that goes with a print file: same folder and name, ".fnt".
QString fontFileFor(const QString &printFile);
// Why a print file cannot be uploaded, before anything is sent: its font file is missing.
std::optional<LinkError> missingFontFile(const QString &printFile);
// The name under which the controller stores a file: its name up to the first ".", in upper
// case.
QString storedName(const QString &path);

} // namespace Devices
