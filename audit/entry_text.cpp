/*
 * Turns a trail entry, parsed as a JSON object, into the column texts a listing shows. jsonText
 * and compact render single values, and entryText builds a row from an entry and, when given, its
 * result line. Listing keeps entries in file order and folds each result line into the row whose
 * "seq" its "ref" names. It holds only the newest `most` rows and counts the others as dropped.
 */
#include "audit/entry_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace Audit {

QString jsonText(const QJsonValue &value)
{
    // Whole numbers and booleans, what entries hold most, as the JSON writer has them, without
    // a document made for each.
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Only whole values that a qint64 holds exactly print as integers, so 5.0 gives "5". 2.5
        // goes on to the JSON writer, and so does negative zero, whose sign the cast would lose.
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0 && !(d == 0 && std::signbit(d)))
            return QString::number(qint64(d));
    }
    // QJsonDocument writes only arrays and objects, so the value is wrapped in a one-element array
    // and the brackets of the compact "[...]" are cut off; a text comes back quoted and escaped.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString compact(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QString();
    // Nested objects flatten the same way, in the object's iteration order: {"mode":"on","port":3}
    // gives "mode=on port=3". Arrays and numbers go to jsonText.
    if (value.isObject()) {
        QStringList parts;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            parts << it.key() + u'=' + compact(it.value());
        return parts.join(u' ');
    }
    return jsonText(value);
}

QString controllerText(const QJsonValue &controller)
{
    if (!controller.isObject())
        return compact(controller);
    const QJsonObject c = controller.toObject();
    const QString name = c.value(QLatin1String("name")).toString();
    const QString address = c.value(QLatin1String("address")).toString();
    return name.isEmpty() ? address : name + u' ' + address;
}

namespace {

// An entry's time: "2026-03-04T09:05:01.123Z" as entries write it, read straight; any other
// form through Qt's parser.
QDateTime entryTime(const QString &text)
{
    // Reads `digits` characters from `from` as a decimal number. A non-digit gives -1, which makes
    // the date or time below invalid and sends the text to Qt's parser.
    const auto number = [&text](qsizetype from, qsizetype digits) {
        int n = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    if (text.size() == 24 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':'
        && text.at(16) == u':' && text.at(19) == u'.' && text.at(23) == u'Z') {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // An empty or unreadable text gives an invalid QDateTime, which timeText shows as empty.
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

QString EntryText::timeText() const
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString resultText(const QJsonObject &f)
{
    const QString result = f.value(QLatin1String("result")).toString();
    if (result == QLatin1String("refused") && f.contains(QLatin1String("code")))
        return QStringLiteral("refused (code %1)").arg(f.value(QLatin1String("code")).toInteger());
    if (result == QLatin1String("failed") && f.contains(QLatin1String("error")))
        return QStringLiteral("failed: ") + f.value(QLatin1String("error")).toString();
    return result;
}

EntryText entryText(const QJsonObject &f, const QJsonObject &result)
{
    const QString before = compact(f.value(QLatin1String("before")));
    const QLatin1String afterKey("after");
    // A result line's "after", the value as read back, takes the place of the entry's own.
    const QString after = compact(result.contains(afterKey) ? result.value(afterKey) : f.value(afterKey));
    EntryText t;
    t.time = entryTime(f.value(QLatin1String("time")).toString()).toLocalTime();
    t.user = f.value(QLatin1String("user")).toString();
    t.controller = controllerText(f.value(QLatin1String("controller")));
    t.operation = f.value(QLatin1String("operation")).toString();
    t.target = compact(f.value(QLatin1String("target")));
    t.change = before.isEmpty() && after.isEmpty() ? QString() : before + QStringLiteral(" -> ") + after;
    // Without a result line the entry's own "result" is used, so a result line listed as a row of
    // its own still shows its outcome.
    t.result = resultText(result.isEmpty() ? f : result);
    t.reason = compact(f.value(QLatin1String("reason")));
    return t;
}

Listing::Listing(qsizetype mostRows) : most(mostRows) { }

void Listing::add(qint64 line, QJsonObject entry)
{
    if (entry.value(QLatin1String("operation")).toString() == QLatin1String("result")) {
        const auto found = rowOfSeq.find(entry.value(QLatin1String("ref")).toInteger());
        if (found != rowOfSeq.end()) {
            // rowOfSeq holds row numbers counted from the first row ever added, so the index into
            // `held` subtracts the dropped rows: row 5 after 3 drops is held[2].
            held[std::size_t(found->second - dropped)].result = std::move(entry);
            return;
        }
    }
    const qint64 seq = entry.value(QLatin1String("seq")).toInteger();
    // count() before the push is the number the new row gets; a repeated seq points the map at the
    // newer row.
    rowOfSeq[seq] = count();
    held.push_back({line, seq, std::move(entry), {}});
    // Past `most`, the oldest row is dropped and its seq leaves the map, so a later result line
    // for it becomes a row of its own.
    if (qsizetype(held.size()) > most) {
        rowOfSeq.erase(held.front().seq);
        held.pop_front();
        ++dropped;
    }
}

std::vector<Listing::Row> Listing::rows() const
{
    std::vector<Row> out;
    out.reserve(held.size());
    for (const Held &h : held)
        out.push_back({h.line, h.entry.value(QLatin1String("controller")), entryText(h.entry, h.result)});
    return out;
}

} // namespace Audit
