/*
 * Builds and parses the broker topics under one prefix, and turns device records into the JSON
 * payloads published on them. TopicScheme composes PREFIX/LEVEL/LEAF names, splits request topics
 * back into level and operation, and limits where MQTT 5 response topics may point. The free
 * functions build the status, version and audit-head objects, and payload serializes them
 * compactly through Audit::compactJson.
 */
#include "bridge/topics.h"

#include "audit/entry.h"
#include "devices/record_fields.h"

#include <QJsonDocument>
#include <QStringList>

namespace Bridge {

namespace {

// Each field descriptor gives a key and a member, and the record's value goes in under that key.
// The keys follow the field list, and a repeated name overwrites the earlier value.
template <typename Record>
QJsonObject fieldsJson(const Record &record, const std::vector<Devices::RecordField<Record>> &fields)
{
    QJsonObject json;
    for (const Devices::RecordField<Record> &f : fields)
        json.insert(QLatin1String(f.name), Devices::jsonValue(record, f.member));
    return json;
}

} // namespace

QString TopicScheme::level(QString name)
{
    // For example, "a/b+c" becomes "a_b_c". An empty name becomes "_", so the topic never has an
    // empty level.
    name.replace(u'/', u'_').replace(u'+', u'_').replace(u'#', u'_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString TopicScheme::controller(const QString &level, const QString &leaf) const
{
    return prefixText + u'/' + level + u'/' + leaf;
}

QString TopicScheme::requests() const
{
    return prefixText + QStringLiteral("/+/request/#");
}

std::optional<TopicScheme::Request> TopicScheme::request(const QString &topic) const
{
    if (!topic.startsWith(prefixText + u'/'))
        return std::nullopt;
    // For example, prefix zt and topic zt/press1/request/object/set give level press1 and op
    // object/set: every level after "request" joins into op.
    const QStringList levels = topic.mid(prefixText.size() + 1).split(u'/');
    // Fewer than three levels leaves no op, as in zt/press1/request.
    if (levels.size() < 3 || levels.at(1) != QLatin1String("request"))
        return std::nullopt;
    return Request{levels.at(0), levels.mid(2).join(u'/')};
}

QString TopicScheme::response(const QString &level, const QString &op) const
{
    return prefixText + u'/' + level + QStringLiteral("/response/") + op;
}

bool TopicScheme::answerable(const QString &topic) const
{
    // Wildcards and NUL characters make a topic that cannot be answered on.
    if (topic.isEmpty() || topic.contains(u'+') || topic.contains(u'#') || topic.contains(QChar()))
        return false;
    // Any topic outside the prefix is accepted.
    if (!topic.startsWith(prefixText + u'/'))
        return true;
    const QStringList levels = topic.mid(prefixText.size() + 1).split(u'/');
    // Under the prefix, zt/x/response/op passes, while zt/x/status and zt/x/response fail.
    return levels.size() >= 3 && levels.at(1) == QLatin1String("response");
}

QString TopicScheme::bridge(const QString &clientId, const QString &leaf) const
{
    // The client id passes through level, so a "/" in it cannot add topic levels.
    return prefixText + QStringLiteral("/_bridge/") + level(clientId) + u'/' + leaf;
}

QByteArray payload(const QJsonObject &json)
{
    return Audit::compactJson(json);
}

QJsonObject statusJson(const Devices::status_type &status, const QString &address)
{
    QJsonObject json = fieldsJson(status, Devices::statusFields());
    json.insert(QStringLiteral("sysTime"), fieldsJson(status.sysTime, Devices::systimeFields()));
    json.insert(QStringLiteral("address"), address);
    return json;
}

QJsonObject withTime(QJsonObject json, const QDateTime &at)
{
    // Converted to UTC first, so every time string is in one zone.
    json.insert(QStringLiteral("time"), at.toUTC().toString(Qt::ISODate));
    return json;
}

QJsonObject versionJson(const Devices::version_type &version, const QString &deviceName)
{
    QJsonObject json = fieldsJson(version, Devices::versionFields());
    json.insert(QStringLiteral("DeviceName"), deviceName);
    return json;
}

QJsonObject auditHeadJson(qint64 seq, const QByteArray &hash, const QString &file)
{
    return {{QStringLiteral("seq"), seq}, {QStringLiteral("hash"), QString::fromLatin1(hash)},
            {QStringLiteral("file"), file}};
}

} // namespace Bridge
