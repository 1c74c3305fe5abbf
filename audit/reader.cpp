#include "audit/reader.h"

#include "audit/entry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace Audit {

namespace {

qsizetype skipString(QByteArrayView text, qsizetype i)
{
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return -1;
}

qsizetype skipSpace(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
        ++i;
    return i;
}

qsizetype skipValue(QByteArrayView text, qsizetype i)
{
    if (i >= text.size())
        return -1;
    if (text[i] == '"')
        return skipString(text, i);
    if (text[i] == '{' || text[i] == '[') {
        int depth = 0;
        while (i >= 0 && i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = skipString(text, i);
            } else {
                ++i;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return i;
            }
        }
        return -1;
    }
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' ')
        ++i;
    return i;
}

// The raw text of a string member of the line's outer object, without building the object:
// a filter by time looks at every line, and most of them fail it.
std::optional<QByteArrayView> outerString(QByteArrayView text, QByteArrayView key)
{
    qsizetype i = skipSpace(text, 0);
    if (i >= text.size() || text[i] != '{')
        return std::nullopt;
    i = skipSpace(text, i + 1);
    while (i < text.size() && text[i] == '"') {
        const qsizetype keyEnd = skipString(text, i);
        if (keyEnd < 0)
            return std::nullopt;
        const QByteArrayView name = text.sliced(i + 1, keyEnd - i - 2);
        i = skipSpace(text, keyEnd);
        if (i >= text.size() || text[i] != ':')
            return std::nullopt;
        i = skipSpace(text, i + 1);
        const qsizetype valueEnd = skipValue(text, i);
        if (valueEnd < 0)
            return std::nullopt;
        if (name == key)
            return text[i] == '"' ? std::optional(text.sliced(i + 1, valueEnd - i - 2)) : std::nullopt;
        i = skipSpace(text, valueEnd);
        if (i >= text.size() || text[i] != ',')
            return std::nullopt;
        i = skipSpace(text, i + 1);
    }
    return std::nullopt;
}

// "2026-03-04T09:05:01.123Z", as entries write their time: such texts sort as their moments.
bool isUtcWithMs(QByteArrayView time)
{
    return time.size() == 24 && time[10] == 'T' && time[19] == '.' && time[23] == 'Z';
}

} // namespace

Reader::Reader(const QString &path, Filter filter)
    : m_file(path)
    , m_filter(std::move(filter))
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(QDir::toNativeSeparators(path), m_file.errorString());
        return;
    }
    m_source.emplace(m_file);
    if (!m_filter.controller.isEmpty()) {
        const QByteArray array = QJsonDocument(QJsonArray{m_filter.controller}).toJson(QJsonDocument::Compact);
        m_controllerText = array.mid(1, array.size() - 2);
    }
    if (m_filter.since.isValid())
        m_sinceText = m_filter.since.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

std::optional<Reader::Entry> Reader::next()
{
    if (!m_source)
        return std::nullopt;
    QByteArrayView text;
    while (m_source->next(text)) {
        // Cheap looks at the text first: a line without the controller's name or address
        // anywhere, or from before `since`, is passed over without being parsed.
        if (!m_controllerText.isEmpty() && !text.contains(m_controllerText))
            continue;
        bool timeChecked = false;
        if (!m_sinceText.isEmpty()) {
            const std::optional<QByteArrayView> time = outerString(text, "time");
            if (time && isUtcWithMs(*time)) {
                if (*time < QByteArrayView(m_sinceText))
                    continue;
                timeChecked = true;
            }
        }
        Line line = readLine(text);
        if (!line.isEntry()) {
            ++m_skipped;
            continue;
        }
        if (!passes(line.entry, timeChecked))
            continue;
        return Entry{m_source->number(), std::move(line.entry), text.toByteArray()};
    }
    if (!m_source->error().isEmpty())
        m_error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(m_file.fileName()), m_source->error());
    return std::nullopt;
}

bool Reader::passes(const QJsonObject &fields, bool timeChecked) const
{
    if (!m_filter.controller.isEmpty()) {
        const QJsonValue controller = fields.value(QLatin1String("controller"));
        const QJsonObject c = controller.toObject();
        if (controller.toString() != m_filter.controller && c.value(QLatin1String("name")).toString() != m_filter.controller
            && c.value(QLatin1String("address")).toString() != m_filter.controller)
            return false;
    }
    if (m_filter.since.isValid() && !timeChecked) {
        const QDateTime time
            = QDateTime::fromString(fields.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        if (!time.isValid() || time < m_filter.since)
            return false;
    }
    return true;
}

} // namespace Audit
