// A line of the audit trail from any bytes. Neither reading crashes, and a line that verify
// reads without QJsonDocument (its outline) is JSON to QJsonDocument too, with the same seq,
// prev, hash and time: else verify could pass a line that no reader can show.

#include "audit/entry.h"
#include "audit/line_scan.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const Audit::Line line = Audit::readLine(text);
    if (line.isEntry())
        Audit::hashHolds(line, text);
    const std::optional<Audit::Outline> outline = Audit::outline(text);
    if (!outline)
        return 0;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        __builtin_trap();
    const QJsonObject object = document.object();
    if (outline->seq > 0 && outline->seq != object.value(QLatin1String("seq")).toInteger(0))
        __builtin_trap();
    const std::pair<const char *, QByteArrayView> strings[] = {
        {"prev", outline->prev}, {"hash", outline->hash}, {"time", outline->time}};
    for (const auto &[key, span] : strings) {
        if (!span.isEmpty() && QString::fromUtf8(span) != object.value(QLatin1String(key)).toString())
            __builtin_trap();
    }
    if (outline->hashFrom >= 0)
        Audit::hashOfTextWithoutIs(text, outline->hashFrom, outline->hashTo, outline->hash);
    return 0;
}
