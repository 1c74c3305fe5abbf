/*
 * Builds and reads back the lines of a hash-chained trail. seal stamps an entry with its sequence
 * number, time and the previous line's hash, hashes the canonical text without "hash", and then
 * adds the hash. readLine parses a line and checks its shape. hashHolds checks the hash against
 * the written text first and against a canonical rewrite second.
 */
#include "audit/entry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Audit {

QByteArray firstPrev()
{
    return QByteArray(HashLength, '0');
}

bool isHash(QByteArrayView text)
{
    if (text.size() != HashLength)
        return false;
    // Upper-case digits fail, so a hash has to be the lower-case hex that toHex produces.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray canonicalText(const QJsonObject &entryWithoutHash)
{
    return compactJson(entryWithoutHash);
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
    // The key is removed first, so a caller's own "hash" never becomes part of the hashed text.
    fields.remove(QLatin1String("hash"));
    fields.insert(QLatin1String("seq"), seq);
    fields.insert(QLatin1String("time"), time);
    fields.insert(QLatin1String("prev"), QString::fromLatin1(prev));
    Sealed sealed;
    sealed.hash = hashOf(fields);
    fields.insert(QLatin1String("hash"), QString::fromLatin1(sealed.hash));
    // In the written line the hash sits among the other keys in sorted order.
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
        // The offset counts from 0, so adding 1 reports the character counted from 1.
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
    // A missing or non-integer seq reads as 0 and so fails the first check. Only the first problem
    // found is named.
    line.seq = seq.toInteger(0);
    line.prev = prev.toString().toLatin1();
    line.hash = hash.toString().toLatin1();
    if (line.seq < 1)
        line.problem = QStringLiteral("not an audit entry (no \"seq\" of 1 or more)");
    else if (!prev.isString() || !isHash(line.prev))
        line.problem = QStringLiteral("not an audit entry (no \"prev\" of 64 hex digits)");
    else if (!hash.isString() || !isHash(line.hash))
        line.problem = QStringLiteral("not an audit entry (no \"hash\" of 64 hex digits)");
    return line;
}

bool hashHolds(const Line &line, QByteArrayView text)
{
    // Writing the object anew costs more than parsing and hashing it together: the text itself
    // comes first.
    const QByteArray member = "\"hash\":\"" + line.hash + '"';
    // The match must lie past position 0, because a line holding a JSON object begins with '{'.
    const qsizetype at = text.indexOf(member);
    if (at > 0 && hashOfTextWithoutIs(text, at, at + member.size(), line.hash))
        return true;
    QJsonObject content = line.entry;
    content.remove(QLatin1String("hash"));
    return hashOf(content) == line.hash;
}

bool hashOfTextWithoutIs(QByteArrayView text, qsizetype from, qsizetype to, QByteArrayView hash)
{
    // One comma is removed with the member: the one after it, or else the one before. For example,
    // {"a":1,"hash":"h","prev":"p"} is hashed as {"a":1,"prev":"p"}.
    if (to < text.size() && text[to] == ',')
        ++to;
    else if (from > 0 && text[from - 1] == ',')
        --from;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(text.first(from));
    sha.addData(text.sliced(to));
    return sha.result().toHex() == hash;
}

} // namespace Audit
