#include "audit/entry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Audit {

namespace {

bool isHexHash(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() != HashLength)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

QByteArray firstPrev()
{
    return QByteArray(HashLength, '0');
}

QByteArray canonicalText(const QJsonObject &entryWithoutHash)
{
    return QJsonDocument(entryWithoutHash).toJson(QJsonDocument::Compact);
}

QByteArray hashOf(const QJsonObject &entryWithoutHash)
{
    return QCryptographicHash::hash(canonicalText(entryWithoutHash), QCryptographicHash::Sha256).toHex();
}

QString timeNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

Sealed seal(QJsonObject fields, qint64 seq, const QString &time, const QByteArray &prev)
{
    fields.remove(QLatin1String("hash"));
    fields.insert(QLatin1String("seq"), seq);
    fields.insert(QLatin1String("time"), time);
    fields.insert(QLatin1String("prev"), QString::fromLatin1(prev));
    Sealed sealed;
    sealed.hash = hashOf(fields);
    fields.insert(QLatin1String("hash"), QString::fromLatin1(sealed.hash));
    sealed.line = canonicalText(fields);
    return sealed;
}

Line readLine(QByteArrayView text)
{
    Line line;
    QJsonParseError error{};
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        line.problem = QStringLiteral("not JSON (%1 at character %2)").arg(error.errorString()).arg(error.offset + 1);
        return line;
    }
    if (!document.isObject()) {
        line.problem = QStringLiteral("not a JSON object");
        return line;
    }
    line.entry = document.object();
    const QJsonValue seq = line.entry.value(QLatin1String("seq"));
    const QJsonValue prev = line.entry.value(QLatin1String("prev"));
    const QJsonValue hash = line.entry.value(QLatin1String("hash"));
    line.seq = seq.toInteger(0);
    if (line.seq < 1)
        line.problem = QStringLiteral("not an audit entry (no \"seq\" of 1 or more)");
    else if (!isHexHash(prev))
        line.problem = QStringLiteral("not an audit entry (no \"prev\" of 64 hex digits)");
    else if (!isHexHash(hash))
        line.problem = QStringLiteral("not an audit entry (no \"hash\" of 64 hex digits)");
    else {
        line.prev = prev.toString().toLatin1();
        line.hash = hash.toString().toLatin1();
    }
    return line;
}

bool hashHolds(const Line &line, QByteArrayView text)
{
    // Writing the object anew costs more than parsing and hashing it together: the text itself
    // comes first.
    const QByteArray member = "\"hash\":\"" + line.hash + '"';
    const qsizetype at = text.indexOf(member);
    if (at > 0) {
        qsizetype from = at;
        qsizetype to = at + member.size();
        if (to < text.size() && text[to] == ',')
            ++to;
        else if (text[from - 1] == ',')
            --from;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(text.first(from));
        hash.addData(text.sliced(to));
        if (hash.result().toHex() == line.hash)
            return true;
    }
    QJsonObject content = line.entry;
    content.remove(QLatin1String("hash"));
    return hashOf(content) == line.hash;
}

} // namespace Audit
