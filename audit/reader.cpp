/*
 * Reads a trail file line by line through LineSource and returns each entry that passes the
 * Filter. next rules lines out with byte checks before any parsing. The controller's JSON-quoted
 * text must occur somewhere in the line, and a line whose outline shows a fixed-form UTC time
 * before `since` is skipped. The remaining lines are parsed with readLine and checked exactly by
 * passes.
 */
#include "audit/reader.h"

#include "audit/entry.h"
#include "audit/line_scan.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace Audit {

namespace {

// "2026-03-04T09:05:01.123Z", as entries write their time: such texts sort as their moments.
bool isUtcWithMs(QByteArrayView time)
{
    // Only the length and three separators are checked, not the digits.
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
        // The brackets of "[...]" are cut off, leaving the controller as a quoted, escaped JSON
        // string; a line without those bytes is skipped unparsed.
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
        if (!m_controllerText.isEmpty()
            && !::memmem(text.data(), size_t(text.size()), m_controllerText.constData(), size_t(m_controllerText.size())))
            continue;
        bool timeChecked = false;
        if (!m_sinceText.isEmpty()) {
            const std::optional<Outline> o = outline(text);
            // A time in another form, or a line that outline rejects, leaves timeChecked false, so
            // passes parses the time itself.
            if (o && isUtcWithMs(o->time)) {
                if (o->time < QByteArrayView(m_sinceText))
                    continue;
                timeChecked = true;
            }
        }
        Line line = readLine(text);
        // Only lines that are no entries count as skipped; lines the filter drops do not.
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
        // An entry without a readable time fails a `since` filter.
        if (!time.isValid() || time < m_filter.since)
            return false;
    }
    return true;
}

} // namespace Audit
