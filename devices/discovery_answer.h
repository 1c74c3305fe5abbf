#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Devices {

// The controller address an answer to the discovery ping carries (bytes 10 to 13, first
// number first, in dotted decimal), or none when the datagram is too short to hold it.
// The sender's own address does not count.
std::optional<QString> pingAnswerAddress(const QByteArray &answer);

} // namespace Devices
