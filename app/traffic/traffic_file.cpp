/*
 * Appends each traffic entry to a text file as one UTF-8 line and flushes after every write.
 * write() does nothing until open() has succeeded.
 */
#include "app/traffic/traffic_file.h"

#include "app/traffic/traffic_text.h"

namespace Dravolink {

bool TrafficFile::open(const QString &path, QString *why)
{
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return true;
    if (why)
        *why = file.errorString();
    return false;
}

void TrafficFile::write(const Devices::TrafficEntry &entry)
{
    if (!file.isOpen())
        return;
    file.write((TrafficText::line(entry) + u'\n').toUtf8());
    file.flush();
}

} // namespace Dravolink
