#pragma once

// The audit trail: one JSON line per change, chained by SHA-256, appended by any number of
// processes at once.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Audit {

// What an append wrote, or why it wrote nothing.
struct Appended {
    qint64 seq = 0;  // the entry's number in the file, for a line that refers to it
    QByteArray hash; // its hash, the head of the trail just after it
    QString error;   // empty when written; else names the file and the reason

    bool ok() const { return error.isEmpty(); }
    explicit operator bool() const { return ok(); }
};

class Trail
{
public:
    // How far a line has gone when append() returns.
    enum class Durability {
        // Written to the system in one write(): it outlives a crash of the program, and every
        // other process reads it at once, but not a crash of the system or a power loss.
        Flushed,
        // Also on the disk (fdatasync): it outlives a power loss too, at the disk's price.
        Synced,
    };

    explicit Trail(QString path = defaultPath(), Durability durability = Durability::Flushed);

    // $XDG_STATE_HOME/dravolink/audit.jsonl, ~/.local/state/dravolink/audit.jsonl by default.
    static QString defaultPath();

    QString path() const { return m_path; }
    Durability durability() const { return m_durability; }

    // Appends `fields` as one line with "seq", "time", "prev" and "hash" set (see seal()),
    // under an exclusive lock on the file, chained to the last whole line. A last line cut
    // short (no '\n' at its end) is left as it is: the new line starts after it and chains to
    // the whole line before it. The folder is made (0700) and the file (0600) when missing.
    // When the line cannot be written whole, the file is left as it was and the reason
    // returned; a trail whose last whole line is no entry is not appended to.
    Appended append(const QJsonObject &fields) const;
    // The same, brought as far as `durability` for this line alone: a change's entry must be on
    // the disk before its request goes out, its result need not.
    Appended append(const QJsonObject &fields, Durability durability) const;

private:
    QString m_path;
    Durability m_durability;
};

// The keys every entry starts with: "user" (the login of this process's user), "host" and
// "program" ("ztctl 0.1.0" for program "ztctl"). Callers add "controller", "operation",
// "target", "before", "after", "result" and "reason".
QJsonObject commonKeys(const QString &program);

} // namespace Audit
