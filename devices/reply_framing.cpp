#include "devices/reply_framing.h"

#include "devices/decimal.h"
#include "devices/result_message.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace Devices {

ReplyFraming::ReplyFraming(QByteArray start) : reply(std::move(start))
{
    marker = findResultMessage(reply);
    current = evaluate();
}

void ReplyFraming::reset(const QByteArray &start)
{
    // Keeps the buffer's room: a poll's replies need no allocation of their own.
    reply.resize(0);
    reply.append(start);
    excessBytes.clear();
    marker = findResultMessage(reply);
    current = evaluate();
}

ReplyFraming::State ReplyFraming::feed(const char *data, qsizetype count)
{
    if (current != State::Incomplete || count <= 0)
        return current;
    const qsizetype before = reply.size();
    reply.append(data, count);
    // Only the new bytes, and a marker they complete, need looking at.
    if (marker < 0)
        marker = findResultMessage(reply, before - 2);
    current = evaluate();
    return current;
}

ReplyFraming::State ReplyFraming::evaluate()
{
    if (marker >= 0) {
        if (const qsizetype end = reply.indexOf(Protocol::MessageEnd.toLatin1(), marker); end >= 0) {
            // The reply ends with its result message. Bytes a read brought beyond it answer
            // nothing that was asked: they are set apart, not taken for part of this reply.
            if (end + 1 < reply.size()) {
                excessBytes = reply.mid(end + 1);
                reply.truncate(end + 1);
            }
            return reply.size() > Protocol::MaxReplyBytes ? State::TooLong : State::Complete;
        }
    }
    return reply.size() > Protocol::MaxReplyBytes ? State::TooLong : State::Incomplete;
}

std::optional<int> ReplyFraming::resultCode() const
{
    if (current != State::Complete)
        return std::nullopt;
    // "RES" and the one separator after it.
    const qsizetype p = marker + qsizetype(std::char_traits<char>::length(Protocol::ResultMarker)) + 1;
    const qsizetype q = reply.indexOf(Protocol::MessageEnd.toLatin1(), p);
    if (q < 0)
        return std::nullopt;
    // Read in place: this runs for every reply, 40 times a second while polling.
    char16_t digits[64];
    const qsizetype n = q - p;
    if (n > qsizetype(std::size(digits)))
        return parseInt32(QString::fromLatin1(reply.mid(p, n)));
    for (qsizetype i = 0; i < n; ++i)
        digits[i] = uchar(reply.at(p + i));
    return parseInt32(QStringView(digits, n));
}

QStringView ReplyReader::nextField()
{
    qsizetype i = -1;
    for (qsizetype k = rcvPoint; k < rcv.size(); ++k) {
        const QChar c = rcv.at(k);
        if (Protocol::endsField(c)) {
            i = k;
            break;
        }
    }
    if (i < 0)
        return {};
    const QStringView field = QStringView(rcv).mid(rcvPoint, i - rcvPoint);
    rcvPoint = int(i + 1);
    LastEndChar = rcv.at(i).toLatin1();
    return field;
}

bool ReplyReader::atResultMessage() const
{
    return findResultMessage(rcv, rcvPoint) == rcvPoint;
}

QStringList ReplyReader::dataFields()
{
    // Each field ends at a separator: no more fields than separators, whatever the reply.
    qsizetype left = std::count_if(rcv.cbegin() + rcvPoint, rcv.cend(), Protocol::endsField);
    QStringList fields;
    while (left-- > 0 && !atResultMessage())
        fields << ReadNextMsg();
    return fields;
}

QString ReplyReader::SearchNextMsg(const QString &key)
{
    const qsizetype at = rcv.indexOf(key, rcvPoint);
    if (key.isEmpty() || at < 0)
        return QString();
    const int savedPoint = rcvPoint;
    const char savedEnd = LastEndChar;
    const int keyPoint = int(at + 1);
    rcvPoint = keyPoint;
    ReadNextMsg();
    const qsizetype end = rcvPoint == keyPoint ? -1 : rcv.indexOf(Protocol::MessageEnd, rcvPoint);
    if (end < 0) {
        // No value follows: leave the cursor where the caller had it.
        rcvPoint = savedPoint;
        LastEndChar = savedEnd;
        return QString();
    }
    const QString value = rcv.mid(rcvPoint, end - rcvPoint);
    rcvPoint = int(end + 1);
    LastEndChar = Protocol::MessageEnd.toLatin1();
    return value;
}

std::optional<QString> ReplyReader::value(const QString &key)
{
    const int before = rcvPoint;
    const QString found = SearchNextMsg(key);
    if (rcvPoint != before)
        return found;
    return fromAnyMessage(key);
}

// A message that begins with the key and one separator; the value runs to its "#".
// Stricter than the in-order search, since here a key must not be taken out of a value.
std::optional<QString> ReplyReader::fromAnyMessage(const QString &key) const
{
    qsizetype start = 0;
    while (start < rcv.size()) {
        const qsizetype end = rcv.indexOf(Protocol::MessageEnd, start);
        if (end < 0)
            break;
        const qsizetype separator = start + key.size();
        if (separator < end && QStringView(rcv).mid(start, key.size()) == key
            && Protocol::isFieldSeparator(rcv.at(separator)))
            return rcv.mid(separator + 1, end - separator - 1);
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace Devices
