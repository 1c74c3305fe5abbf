#pragma once

#include "devices/traffic.h"

#include <QDateTime>
#include <QString>

// How an entry of the traffic reads, in the traffic window, its copies and saved files, and
// the --log file alike.
namespace Dravolink::TrafficText {

// The words an entry is told in: the log's own, the same in every language (the --log file,
// copies and saved files), or those of the window's language, for the screen.
enum class Words { Log, Shown };

// The local clock time of a monotonic time stamp. One anchor for the whole run keeps the
// order of the entries even when the system clock is set meanwhile.
QDateTime localTime(std::chrono::steady_clock::time_point when);
// "sent", "received", with " (failed)" when it failed.
QString direction(const Devices::TrafficEntry &entry, Words words = Words::Log);
// "TCP", "serial", or "UDP" with the datagram's address and port.
QString link(const Devices::TrafficEntry &entry, Words words = Words::Log);
// The text with bytes outside printable ASCII as \xNN, the failure's reason first in brackets;
// at most `maxChars` of the text, the rest counted.
QString message(const Devices::TrafficEntry &entry, qsizetype maxChars = -1, Words words = Words::Log);
// One line: the date and time in ISO 8601 to the millisecond with the offset from UTC,
// direction, link, message.
QString line(const Devices::TrafficEntry &entry);

} // namespace Dravolink::TrafficText
