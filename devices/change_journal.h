#pragma once

// Where a session records each change before it sends it: the audit trail, with who asks
// for the change and why.
#include "audit/trail.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace Devices {

// Who asks for the changes that follow, and why.
struct ChangeSource {
    // Empty: the login of this process's user. Orders from outside name their sender here.
    QString user;
    // Empty: none given (null in the trail).
    QString reason;
};

// One trail shared by all the sessions of a process, from any thread.
class ChangeJournal
{
public:
    // `program` as the trail names it ("dravolink", "ztctl"); the trail at `path`.
    explicit ChangeJournal(QString program, QString path = Audit::Trail::defaultPath());

    // The journal of sessions that are given none: the default trail, under the
    // application's name. `setDefault` (before the first session) puts another in its place.
    static std::shared_ptr<ChangeJournal> defaultJournal();
    static void setDefault(std::shared_ptr<ChangeJournal> journal);

    QString path() const { return trail.path(); }

    // Appends one entry: `fields` with the keys common to all ("user", "host", "program"),
    // "user" replaced by the source's where it names one and "reason" from it. A change's
    // entry goes Synced (on the disk before its request goes out), its result Flushed.
    Audit::Appended append(QJsonObject fields, const ChangeSource &source,
                           Audit::Trail::Durability durability = Audit::Trail::Durability::Flushed) const;

    // The last line this process appended (its seq and hash, the trail's head just after
    // it), to be published where a cut-off end can be seen.
    std::optional<Audit::Appended> lastAppended() const;

private:
    Audit::Trail trail;
    QJsonObject common;
    mutable std::mutex lock;
    mutable std::optional<Audit::Appended> last;
};

} // namespace Devices
