/*
 * Parses strict decimal integers: wellFormed admits only an optional sign followed by digits,
 * parseInt64 builds the value with an overflow check, and the narrower parsers and the assign
 * helpers all go through parseInt64, so they share its rules on empty, signed and overflowing
 * text.
 */
#include "devices/decimal.h"

#include <QString>

#include <limits>

namespace Devices {

namespace {
bool wellFormed(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Empty text or a lone sign has no digits and is refused.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}
} // namespace

std::optional<qint64> parseInt64(QStringView text)
{
    if (!wellFormed(text))
        return std::nullopt;
    const bool negative = text.front() == u'-';
    // Accumulated as a magnitude so that the most negative value fits too.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (const QChar c : text) {
        if (c == u'+' || c == u'-')
            continue;
        const quint64 digit = quint64(c.unicode() - u'0');
        // Checked before multiplying, so the magnitude never overflows: a positive number with
        // 922337203685477580 so far and then 8 is refused, while the negative limit, one higher,
        // still takes it.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

std::optional<qint32> parseInt32(QStringView text)
{
    const auto value = parseInt64(text);
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*value);
}

std::optional<quint32> parseUInt32(QStringView text)
{
    const auto value = parseInt64(text);
    // "-0" parses to 0 but is still refused here because of its sign.
    if (!value || text.startsWith(u'-') || *value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(*value);
}

bool assignInt32(QStringView text, qint32 &field)
{
    const auto value = parseInt32(text);
    if (value)
        field = *value;
    return value.has_value();
}

bool assignBool(QStringView text, bool &field)
{
    const auto value = parseInt64(text);
    if (value)
        field = *value != 0;
    return value.has_value();
}

} // namespace Devices
