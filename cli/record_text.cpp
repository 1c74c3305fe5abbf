/*
 * Turns a controller status into `name=value` lines and a JSON object for printing, and tells a
 * watch whether a status differs from the last one shown.
 */
#include "cli/record_text.h"

namespace Ztctl {

void describeStatus(const Devices::status_type &status, QStringList &lines, QJsonObject &json)
{
    describe(status, Devices::statusFields(), lines, json);
    QStringList timeLines;
    QJsonObject sysTime;
    // The clock's fields go only into the nested JSON member; `timeLines` is dropped, and the text
    // gets just time and date.
    describe(status.sysTime, Devices::systimeFields(), timeLines, sysTime);
    json.insert(QStringLiteral("sysTime"), sysTime);
    // The clock as the window's status bar shows it.
    lines << QStringLiteral("time=") + status.sysTime.time << QStringLiteral("date=") + status.sysTime.date;
}

bool watchedChange(const std::optional<Devices::status_type> &shown, const Devices::status_type &now)
{
    return !shown || shown->printActive != now.printActive || shown->selectedFile != now.selectedFile
        || shown->printCount != now.printCount;
}

} // namespace Ztctl
