#pragma once

#include <QString>

#include <optional>

namespace Devices {

// A password kept in a file: its first line, without the line end. None, with the system's
// reason in `why`, when the file cannot be read.
std::optional<QString> readSecretFile(const QString &path, QString *why);

} // namespace Devices
