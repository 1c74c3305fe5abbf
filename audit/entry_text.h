#pragma once

// How an entry of the trail reads as text, for every listing of it (`ztctl audit show`, the
// window's "Changes"): one place, so that both say the same of the same entry.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

namespace Audit {

// One JSON value as JSON text (a text quoted and escaped), as job files, differences and
// listings show it.
QString jsonText(const QJsonValue &value);

// A JSON value as one short text: texts as they are, objects as key=value, nothing for null.
QString compact(const QJsonValue &value);

// An entry's "controller": its name and address, the address alone when it has no name, or
// the serial device's text.
QString controllerText(const QJsonValue &controller);

// "ok", "refused (code 5)", "failed: the words"; empty while a change has no result yet.
QString resultText(const QJsonObject &fields);

// An entry as a listing shows it, a text per column; empty where the entry has none.
struct EntryText {
    QDateTime time; // this computer's local time; invalid when the entry has none
    QString user;
    QString controller;
    QString operation;
    QString target;
    QString change; // "before -> after"
    QString result;
    QString reason;

    // The time to the second, as listings show it.
    QString timeText() const;
};

// `entry` as a listing shows it, completed by its result line where there is one: the result,
// and the values as read back where the result line has them.
EntryText entryText(const QJsonObject &entry, const QJsonObject &result = {});

// The rows of a listing, in the trail's order. A change's result line completes the change's
// own row; one whose change is not among the rows (before --since, say) is a row of its own.
class Listing
{
public:
    struct Row {
        qint64 line = 0;        // the line of the entry in the trail
        QJsonValue controller;  // as recorded, for a filter by controller
        EntryText text;
    };

    // Holds the newest `most` rows; the older ones are counted, and their results are rows of
    // their own.
    explicit Listing(qsizetype most = std::numeric_limits<qsizetype>::max());

    // The next entry read, `line` its line in the trail.
    void add(qint64 line, QJsonObject entry);
    // Every row so far, held or not.
    qint64 count() const { return dropped + qint64(held.size()); }
    // The rows held, their texts made now.
    std::vector<Row> rows() const;

private:
    struct Held {
        qint64 line;
        qint64 seq;
        QJsonObject entry;
        QJsonObject result;
    };
    qsizetype most;
    std::deque<Held> held;
    qint64 dropped = 0;
    std::unordered_map<qint64, qint64> rowOfSeq; // a held row's number, counted from the first
};

} // namespace Audit
