#pragma once

#include <QStringView>

#include <optional>

namespace Devices {

// Strict decimal numbers as the controller writes them: an optional sign and digits,
// nothing around them. Out of range or malformed: no value.
std::optional<qint64> parseInt64(QStringView text);
std::optional<qint32> parseInt32(QStringView text);
std::optional<quint32> parseUInt32(QStringView text);

// Assigns only when `text` is a well-formed number that fits; true when it did.
bool assignInt32(QStringView text, qint32 &field);
bool assignBool(QStringView text, bool &field); // any number but 0 is true

} // namespace Devices
