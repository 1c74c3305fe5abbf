#include "devices/record_codecs.h"

#include "devices/decimal.h"
#include "devices/reply_framing.h"
#include "devices/result_message.h"

#include <QStringBuilder>

#include <array>

namespace Devices {

namespace {
// A status field that does not parse leaves its value as it was, for the next poll to mend.
bool decimal(QStringView field, qint32 &value)
{
    return assignInt32(field, value);
}

// Polled many times a second and nearly always unchanged: the text kept is replaced only
// when it says something new.
void assignIfChanged(QString &text, const QString &now)
{
    if (text != now)
        text = now;
}
} // namespace

status_type decodeStatus(ReplyReader &reader, status_type status)
{
    // Fields by position; a field the reply does not reach is absent, not empty. So is one of
    // the result message, which a short reply would otherwise pass off as a count or a time.
    constexpr int FieldCount = 17;
    const qsizetype resultAt = findResultMessage(reader.reply());
    std::array<QStringView, FieldCount> fields{};
    std::array<bool, FieldCount> present{};
    for (int i = 0; i < FieldCount; ++i) {
        const int before = reader.point();
        const QStringView text = reader.nextField();
        present[i] = reader.point() != before && (resultAt < 0 || before < resultAt);
        if (present[i])
            fields[i] = text;
    }
    auto field = [&fields](int n) { return fields[n - 1]; };

    if (const auto active = parseUInt32(field(3)))
        status.printActive = *active != 0;
    if (present[5] && status.selectedFile != field(6))
        status.selectedFile = field(6).toString();
    decimal(field(9), status.printCount);

    systime_type &t = status.sysTime;
    qint32 hour = t.hour, minute = t.minute;
    if (decimal(field(12), hour) && decimal(field(13), minute)) {
        t.hour = hour;
        t.minute = minute;
        assignIfChanged(t.time, field(12) % u':' % (minute < 10 ? u"0" : u"") % field(13));
    }
    decimal(field(14), t.second);
    qint32 day = t.day, month = t.month, year = t.year;
    if (decimal(field(15), day) && decimal(field(16), month) && decimal(field(17), year)) {
        t.day = day;
        t.month = month;
        t.year = year;
        assignIfChanged(t.date, field(15) % u'-' % field(16) % u'-' % field(17));
    }
    return status;
}

version_type decodeVersion(ReplyReader &reader)
{
    version_type version;
    reader.ReadNextMsg();
    version.release = reader.ReadNextMsg();
    version.uPVersion = reader.ReadNextMsg();
    version.FPGAVersion = reader.ReadNextMsg();
    version.enetVersion = reader.ReadNextMsg();
    return version;
}

const status_type &StatusDecoding::decode(const Reply &reply)
{
    // The very reply decoded last time (the same text, not only equal): the record holds it.
    if (!reply.text.isEmpty() && reply.text.constData() == decoded.constData())
        return status;
    ReplyReader reader(reply);
    status = decodeStatus(reader, std::move(status));
    decoded = reply.text;
    return status;
}

} // namespace Devices
