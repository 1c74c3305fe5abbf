#pragma once

#include "devices/traffic.h"

#include <QFile>

namespace Dravolink {

// The traffic appended to a file, one line per entry (TrafficText::line), written through at
// once so that a line is there even if the program ends abruptly.
class TrafficFile
{
public:
    // False, with the system's reason in `why`, when the file cannot be opened for appending.
    bool open(const QString &path, QString *why = nullptr);
    void write(const Devices::TrafficEntry &entry);

private:
    QFile file;
};

} // namespace Dravolink
