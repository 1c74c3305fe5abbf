#include "audit/entry_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace Audit {

QString jsonText(const QJsonValue &value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString compact(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QString();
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
    const QString after = compact(result.contains(afterKey) ? result.value(afterKey) : f.value(afterKey));
    EntryText t;
    t.time = QDateTime::fromString(f.value(QLatin1String("time")).toString(), Qt::ISODateWithMs).toLocalTime();
    t.user = f.value(QLatin1String("user")).toString();
    t.controller = controllerText(f.value(QLatin1String("controller")));
    t.operation = f.value(QLatin1String("operation")).toString();
    t.target = compact(f.value(QLatin1String("target")));
    t.change = before.isEmpty() && after.isEmpty() ? QString() : before + QStringLiteral(" -> ") + after;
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
            held[std::size_t(found->second - dropped)].result = std::move(entry);
            return;
        }
    }
    const qint64 seq = entry.value(QLatin1String("seq")).toInteger();
    rowOfSeq[seq] = count();
    held.push_back({line, seq, std::move(entry), {}});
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
        out.push_back({h.line, entryText(h.entry, h.result)});
    return out;
}

} // namespace Audit
