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
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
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
    if (!wellFormed(text) || text.startsWith(u'-'))
        return std::nullopt;
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 10);
    return ok ? std::optional<quint32>(value) : std::nullopt;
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
