#include "devices/zt.h"

#include "devices/decimal.h"
#include "devices/object_kinds.h"
#include "devices/record_codecs.h"
#include "devices/reply_framing.h"
#include "devices/words.h"

#include <optional>
#include <variant>
#include <vector>

namespace Devices {

namespace {

using Object = ZT::object_type;
using Parms = ZT::parms_type;

// One reply key and the field it fills. A value that is absent or not a number that fits
// leaves its field as it was.
// A 64-bit value of which the record keeps the low 32 bits (two's complement).
template <typename Record>
struct Low32 {
    qint32 Record::*field;
};

template <typename Record>
struct KeyField {
    const char *key;
    std::variant<QString Record::*, qint32 Record::*, bool Record::*, Low32<Record>> field;
};

template <typename Record>
void readKeys(ReplyReader &reader, Record &record, const std::vector<KeyField<Record>> &keys)
{
    for (const KeyField<Record> &k : keys) {
        const std::optional<QString> value = reader.value(QLatin1String(k.key));
        if (!value)
            continue;
        if (const auto text = std::get_if<QString Record::*>(&k.field))
            record.*(*text) = *value;
        else if (const auto number = std::get_if<qint32 Record::*>(&k.field))
            assignInt32(*value, record.*(*number));
        else if (const auto flag = std::get_if<bool Record::*>(&k.field))
            assignBool(*value, record.*(*flag));
        else if (const auto low = std::get_if<Low32<Record>>(&k.field)) {
            if (const std::optional<qint64> wide = parseInt64(*value))
                record.*(low->field) = static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(*wide)));
        }
    }
}

// "active" is unsigned: 0 inactive, 2 the content of a barcode (active too), any other
// number active.
void readActive(ReplyReader &reader, Object &object)
{
    const std::optional<QString> value = reader.value(QStringLiteral("active"));
    if (!value)
        return;
    const std::optional<quint32> active = parseUInt32(*value);
    if (!active)
        return;
    object.Active = *active != 0;
    object.Barcode = *active == 2;
}

const std::vector<KeyField<Object>> &commonKeys()
{
    static const std::vector<KeyField<Object>> keys{
        {"name", &Object::Name},
        {"font", &Object::Font},
        {"prompt", &Object::Prompt},
        {"lock", &Object::Locked},
        {"layer", &Object::Layer},
    };
    return keys;
}

const std::vector<KeyField<Object>> &kindKeys(qint32 type)
{
    static const std::vector<KeyField<Object>> none;
    static const std::vector<KeyField<Object>> text{
        {"text", &Object::Text},
    };
    static const std::vector<KeyField<Object>> counter{
        {"decimals", &Object::Decimals},
        {"counter", &Object::Count},
        {"direction", &Object::Direction},
        {"leadin", &Object::Leadin},
        {"maxcount", &Object::Max},
        {"mincount", &Object::Min},
        {"countstep", &Object::Step},
        {"repeats", &Object::Repeat},
    };
    static const std::vector<KeyField<Object>> time{
        {"format", &Object::Format},
        {"minoffset", &Object::Offset},
    };
    static const std::vector<KeyField<Object>> date{
        {"format", &Object::Format},
        {"dayoffset", &Object::Offset},
        {"houroffset", &Object::HourOffset},
    };
    static const std::vector<KeyField<Object>> barcode{
        {"content", &Object::Contents},
        {"objtype", &Object::ObjType},
        {"objnr", &Object::ObjNr},
        {"symbology", &Object::Symbology},
        {"modul", &Object::Module},
    };
    switch (objectKindFrom(type).value_or(ObjectKind::Logo)) {
    case ObjectKind::Text:
        return text;
    case ObjectKind::Counter:
        return counter;
    case ObjectKind::Time:
        return time;
    case ObjectKind::Date:
        return date;
    case ObjectKind::Barcode:
        return barcode;
    case ObjectKind::Logo:
        break;
    }
    return none;
}

const std::vector<KeyField<Parms>> &parmsKeys()
{
    static const std::vector<KeyField<Parms>> keys{
        {"startdelay", &Parms::StartDelay},
        {"startedge", &Parms::Edge},
        {"direction", &Parms::Direction},
        {"upsidedown", Low32<Parms>{&Parms::UpsideDown}},
        {"otherside", Low32<Parms>{&Parms::OtherSide}},
        {"spitdelay", &Parms::SpitDelay},
        {"spitlength", &Parms::SpitLength},
        {"tickle", &Parms::Tickle},
        {"repeatnr", &Parms::RepeatNumber},
        {"repeatdis", &Parms::RepeatDistance},
        {"endless", &Parms::Endless},
        {"firemode", &Parms::FireMode},
        {"position", &Parms::Position},
        {"qudrature", &Parms::Quadrature},
        {"velocity", &Parms::Velocity},
    };
    return keys;
}

// ---------------------------------------------------------------------------------
// Writing set messages

QString sign(bool on)
{
    return on ? QStringLiteral("+") : QStringLiteral("-");
}

QString digit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// One set message of a kind: its sub-key and the value as the controller reads it.
struct SetMessage {
    const char *subKey;
    QString value;
    const char *textField = nullptr; // names a text value, which must not hold "#"
};

std::vector<SetMessage> kindMessages(qint32 type, const Object &o)
{
    switch (objectKindFrom(type).value_or(ObjectKind::Logo)) {
    case ObjectKind::Text:
        return {{"TEX;", o.Text, QT_TRANSLATE_NOOP("Devices::ZT", "text")}};
    case ObjectKind::Counter:
        return {
            {"DIG;", QString::number(o.Decimals)},
            {"CUR;", QString::number(o.Count)},
            {"DIR;", sign(o.Direction)},
            {"LDN;", digit(o.Leadin)},
            {"MAX;", QString::number(o.Max)},
            {"MIN;", QString::number(o.Min)},
            {"REP;", QString::number(o.Repeat)},
        };
    case ObjectKind::Time:
        return {{"FOR;", o.Format, QT_TRANSLATE_NOOP("Devices::ZT", "format")}, {"TIM;", QString::number(o.Offset)}};
    case ObjectKind::Date:
        return {{"FOR;", o.Format, QT_TRANSLATE_NOOP("Devices::ZT", "format")}, {"DAT;", QString::number(o.Offset)}};
    case ObjectKind::Barcode:
        return {{"TYP;", QString::number(o.Symbology)}};
    case ObjectKind::Logo:
        break;
    }
    return {};
}

QString objectDescription(qint32 type, qint32 obj)
{
    const std::optional<ObjectKind> kind = objectKindFrom(type);
    const QString kindText = kind ? shownObjectKindName(*kind) : Words::tr("kind %1").arg(type);
    return Words::tr("%1 object %2").arg(kindText).arg(obj);
}

} // namespace

void decodeObject(ReplyReader &reader, qint32 type, ZT::object_type &object)
{
    readActive(reader, object);
    readKeys(reader, object, commonKeys());
    readKeys(reader, object, kindKeys(type));
}

void decodeParms(ReplyReader &reader, ZT::parms_type &parms)
{
    readKeys(reader, parms, parmsKeys());
}

// ---------------------------------------------------------------------------------
// Print objects

bool ZT::GetObjectData(int type, int obj)
{
    msg = Protocol::objectDataRequest(type, obj);
    SendMsg(msg);
    if (ReceiveMsg() != 0)
        return false;

    ReplyReader reader(rcv, rcvPoint, LastEndChar);
    decodeObject(reader, type, ObjectData);
    return true;
}

void ZT::SetObjectData(int type, int obj)
{
    failure = Failure::None;
    const std::vector<SetMessage> messages = kindMessages(type, ObjectData);
    // A "#" would end the message early and the rest would reach the controller as a
    // message of its own; refuse the whole object rather than write part of it.
    for (const SetMessage &m : messages) {
        if (m.textField && m.value.contains(Protocol::MessageEnd)) {
            report(LinkError::of(LinkError::Kind::Unsendable,
                                  Words::tr("The %1 of %2 contains \"#\", which the controller takes as the "
                                            "end of a message. Nothing of the object was written.")
                                      .arg(Words::tr(m.textField), objectDescription(type, obj))));
            return;
        }
    }

    const QString prefix = QStringLiteral("OBJ:") + QString::number(type) + u';' + QString::number(obj) + u';';
    // A refusal does not stop the messages after it; a failed exchange (no reply, or one
    // without a valid code) does: the operator has been told once, and every further message
    // would wait and tell again.
    auto exchange = [this](const QString &message) {
        msg = message;
        SendMsg(msg);
        ReceiveMsg();
        return !exchangeFailed();
    };
    // The content of a barcode is active through its barcode, not on its own.
    if (!ObjectData.Barcode
        && !exchange(prefix + (ObjectData.Active ? QStringLiteral("activate") : QStringLiteral("deactivate"))
                     + Protocol::MessageEnd))
        return;
    for (const SetMessage &m : messages) {
        if (!exchange(prefix + QLatin1String(m.subKey) + m.value + Protocol::MessageEnd))
            return;
    }
}

// ---------------------------------------------------------------------------------
// Print parameters

bool ZT::GetParmsData()
{
    msg = QLatin1String(Protocol::ParametersRequest);
    SendMsg(msg);
    if (ReceiveMsg() != 0)
        return false;

    ReplyReader reader(rcv, rcvPoint, LastEndChar);
    decodeParms(reader, ParmsData);
    return true;
}

void ZT::SetParmsData()
{
    const Parms &p = ParmsData;
    const QString messages[] = {
        QStringLiteral("PAR:start;") + QString::number(p.StartDelay),
        QStringLiteral("PAR:edge;") + sign(p.Edge),
        QStringLiteral("PAR:endless;") + sign(p.Endless),
        QStringLiteral("PAR:mode;") + (p.FireMode == 0 ? QStringLiteral("vel") : QStringLiteral("pos")),
        QStringLiteral("PAR:encoder;") + QString::number(p.Position),
        QStringLiteral("PAR:velocity;") + QString::number(p.Velocity),
    };
    for (const QString &m : messages) {
        msg = m + Protocol::MessageEnd;
        SendMsg(msg);
        // As for an object: refusals go on, a failed exchange stops the run.
        ReceiveMsg();
        if (exchangeFailed())
            return;
    }
}

} // namespace Devices
