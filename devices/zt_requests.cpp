#include "devices/zt.h"

#include "devices/decimal.h"
#include "devices/record_codecs.h"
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

ZT::status_type decodeStatus(ReplyReader &reader, ZT::status_type status)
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

    ZT::systime_type &t = status.sysTime;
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

ZT::version_type decodeVersion(ReplyReader &reader)
{
    ZT::version_type version;
    reader.readNext();
    version.release = reader.readNext();
    version.uPVersion = reader.readNext();
    version.FPGAVersion = reader.readNext();
    version.enetVersion = reader.readNext();
    return version;
}

ZT::status_type ZT::reqStatusInfo()
{
    // Shared, not built anew for every poll.
    static const QString request = QLatin1String(Protocol::StatusRequest);
    msg = request;
    SendMsg(msg);
    ReceiveMsg();
    // The very reply decoded last time (the same text, not only equal): the record holds it.
    if (!rcv.isEmpty() && rcv.constData() == decodedStatus.constData()) {
        rcvPoint = decodedPoint;
        LastEndChar = decodedEndChar;
        return polledStatus;
    }
    ReplyReader reader(rcv, rcvPoint, LastEndChar);
    polledStatus = decodeStatus(reader, std::move(polledStatus));
    decodedStatus = rcv;
    decodedPoint = rcvPoint;
    decodedEndChar = LastEndChar;
    return polledStatus;
}

ZT::identity_type ZT::reqVersionInfo()
{
    identity_type identity;
    msg = QLatin1String(Protocol::VersionRequest);
    SendMsg(msg);
    ReceiveMsg();
    ReplyReader reader(rcv, rcvPoint, LastEndChar);
    identity.version = decodeVersion(reader);

    msg = QLatin1String(Protocol::DeviceNameRequest);
    SendMsg(msg);
    ReceiveMsg();
    identity.deviceName = SearchNextMsg(QLatin1String(Protocol::DeviceNameKey));
    return identity;
}

void ZT::reqFileDir()
{
    msg = QLatin1String(Protocol::DirRequest);
    SendMsg(msg);
    ReceiveMsg();
}

void ZT::reqObjectList()
{
    msg = QLatin1String(Protocol::ObjectListRequest);
    SendMsg(msg);
    ReceiveMsg();
}

void ZT::reqObjectData(int type, int obj)
{
    msg = Protocol::objectDataRequest(type, obj);
    SendMsg(msg);
    ReceiveMsg();
}

} // namespace Devices
