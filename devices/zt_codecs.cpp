/*
 * Translates between object and parameter records and the controller's text protocol. decodeObject
 * and decodeParms fill a copy of the given record from a ReplyReader, using static tables that map
 * reply keys to fields, so a key the reply lacks keeps the field's earlier value.
 * objectSetMessages and parmsSetMessages turn a record back into "#"-ended set messages, keeping
 * only the field names the caller lists. objectWrittenFields and parmsWrittenFields return the
 * names that can be written. For objects, the list from kindMessages is paired by index with the
 * names from kindMessageFields, so both switches must give each kind the same entries in the same
 * order.
 */
#include "devices/record_codecs.h"

#include "devices/decimal.h"
#include "devices/object_kinds.h"
#include "devices/reply_framing.h"
#include "devices/words.h"

#include <optional>
#include <variant>
#include <vector>

namespace Devices {

namespace {

using Object = object_type;
using Parms = parms_type;

// One reply key and the field it fills. A value that is absent or not a number that fits
// leaves its field as it was.
// A 64-bit value of which the record keeps the low 32 bits (two's complement).
template <typename Record>
struct Low32 {
    // Member that receives the low 32 bits of the parsed 64-bit value.
    qint32 Record::*field;
};

template <typename Record>
struct KeyField {
    const char *key;
    // The alternative held here chooses the conversion in readKeys: text is copied as it stands, a
    // 32-bit number goes through assignInt32, a flag through assignBool, and Low32 is parsed as 64
    // bits and then narrowed.
    std::variant<QString Record::*, qint32 Record::*, bool Record::*, Low32<Record>> field;
};

template <typename Record>
void readKeys(ReplyReader &reader, Record &record, const std::vector<KeyField<Record>> &keys)
{
    for (const KeyField<Record> &k : keys) {
        const std::optional<QString> value = reader.value(QLatin1String(k.key));
        if (!value)
            continue;
        // A text field takes the raw value, so an empty value empties the field.
        if (const auto text = std::get_if<QString Record::*>(&k.field))
            record.*(*text) = *value;
        else if (const auto number = std::get_if<qint32 Record::*>(&k.field))
            assignInt32(*value, record.*(*number));
        else if (const auto flag = std::get_if<bool Record::*>(&k.field))
            assignBool(*value, record.*(*flag));
        else if (const auto low = std::get_if<Low32<Record>>(&k.field)) {
            // Going through quint64 and quint32 makes the narrowing a reduction modulo 2^32. For
            // example, "4294967295" becomes 0xFFFFFFFF and is stored as -1, and "4294967298" is
            // stored as 2. A value that does not parse as 64 bits leaves the field unchanged.
            if (const std::optional<qint64> wide = parseInt64(*value))
                record.*(low->field) = static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(*wide)));
        }
    }
}

// "active" is unsigned: 0 inactive, 2 the content of a barcode (active too), any other
// number active.
void readActive(ReplyReader &reader, Object &object)
{
    const std::optional<QString> value = reader.value(QLatin1String(Protocol::ObjectKey::Active));
    if (!value)
        return;
    // A negative or non-numeric value fails this parse and leaves both Active and Barcode as they
    // were.
    const std::optional<quint32> active = parseUInt32(*value);
    if (!active)
        return;
    // Worked example: 2 sets Active and Barcode, 1 sets Active only, and 0 clears both.
    object.Active = *active != 0;
    object.Barcode = *active == 2;
}

const std::vector<KeyField<Object>> &commonKeys()
{
    static const std::vector<KeyField<Object>> keys{
        {Protocol::ObjectKey::Name, &Object::Name},
        {Protocol::ObjectKey::Font, &Object::Font},
        {Protocol::ObjectKey::Prompt, &Object::Prompt},
        {Protocol::ObjectKey::Lock, &Object::Locked},
        {Protocol::ObjectKey::Layer, &Object::Layer},
    };
    return keys;
}

// A type that objectKindFrom does not recognise is treated as Logo. That kind has no keys of its
// own, so only the active flag and the common keys are read.
const std::vector<KeyField<Object>> &kindKeys(qint32 type)
{
    static const std::vector<KeyField<Object>> none;
    static const std::vector<KeyField<Object>> text{
        {Protocol::ObjectKey::Text, &Object::Text},
    };
    static const std::vector<KeyField<Object>> counter{
        {Protocol::ObjectKey::Decimals, &Object::Decimals},
        {Protocol::ObjectKey::Counter, &Object::Count},
        {Protocol::ObjectKey::Direction, &Object::Direction},
        {Protocol::ObjectKey::Leadin, &Object::Leadin},
        {Protocol::ObjectKey::MaxCount, &Object::Max},
        {Protocol::ObjectKey::MinCount, &Object::Min},
        {Protocol::ObjectKey::CountStep, &Object::Step},
        {Protocol::ObjectKey::Repeats, &Object::Repeat},
    };
    // Time and Date both store into Offset. Time reads it from the minute offset; Date reads it
    // from the day offset and also reads HourOffset.
    static const std::vector<KeyField<Object>> time{
        {Protocol::ObjectKey::Format, &Object::Format},
        {Protocol::ObjectKey::MinuteOffset, &Object::Offset},
    };
    static const std::vector<KeyField<Object>> date{
        {Protocol::ObjectKey::Format, &Object::Format},
        {Protocol::ObjectKey::DayOffset, &Object::Offset},
        {Protocol::ObjectKey::HourOffset, &Object::HourOffset},
    };
    // Of these barcode keys, only Symbology has a set message. The others are read but never
    // written back.
    static const std::vector<KeyField<Object>> barcode{
        {Protocol::ObjectKey::Content, &Object::Contents},
        {Protocol::ObjectKey::ObjType, &Object::ObjType},
        {Protocol::ObjectKey::ObjNr, &Object::ObjNr},
        {Protocol::ObjectKey::Symbology, &Object::Symbology},
        {Protocol::ObjectKey::Module, &Object::Module},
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
    // UpsideDown and OtherSide arrive as 64-bit values and are narrowed through Low32. Every other
    // parameter must fit in 32 bits or it is skipped.
    static const std::vector<KeyField<Parms>> keys{
        {Protocol::ParmsKey::StartDelay, &Parms::StartDelay},
        {Protocol::ParmsKey::StartEdge, &Parms::Edge},
        {Protocol::ParmsKey::Direction, &Parms::Direction},
        {Protocol::ParmsKey::UpsideDown, Low32<Parms>{&Parms::UpsideDown}},
        {Protocol::ParmsKey::OtherSide, Low32<Parms>{&Parms::OtherSide}},
        {Protocol::ParmsKey::SpitDelay, &Parms::SpitDelay},
        {Protocol::ParmsKey::SpitLength, &Parms::SpitLength},
        {Protocol::ParmsKey::Tickle, &Parms::Tickle},
        {Protocol::ParmsKey::RepeatNumber, &Parms::RepeatNumber},
        {Protocol::ParmsKey::RepeatDistance, &Parms::RepeatDistance},
        {Protocol::ParmsKey::Endless, &Parms::Endless},
        {Protocol::ParmsKey::FireMode, &Parms::FireMode},
        {Protocol::ParmsKey::Position, &Parms::Position},
        {Protocol::ParmsKey::Quadrature, &Parms::Quadrature},
        {Protocol::ParmsKey::Velocity, &Parms::Velocity},
    };
    return keys;
}

// ---------------------------------------------------------------------------------
// Writing set messages

QString sign(bool on)
{
    // Maps a flag onto one of the protocol's two tokens; digit does the same with a different
    // pair.
    return QLatin1String(on ? Protocol::SignOn : Protocol::SignOff);
}

QString digit(bool on)
{
    return QLatin1String(on ? Protocol::DigitOn : Protocol::DigitOff);
}

// One set message of a kind: its sub-key and the value as the controller reads it.
struct SetMessage {
    const char *subKey;
    QString value;
    // The name is marked with QT_TRANSLATE_NOOP and is translated only when the error text is
    // built.
    const char *textField = nullptr; // names a text value, which must not hold "#"
};

// The record's field that each of a kind's set messages carries, in the same order.
std::vector<const char *> kindMessageFields(qint32 type)
{
    // Each name must stand at the same index as its message in kindMessages. Counter has seven
    // names for seven messages, and Time and Date share the same two names.
    switch (objectKindFrom(type).value_or(ObjectKind::Logo)) {
    case ObjectKind::Text:
        return {"Text"};
    case ObjectKind::Counter:
        return {"Decimals", "Count", "Direction", "Leadin", "Max", "Min", "Repeat"};
    case ObjectKind::Time:
    case ObjectKind::Date:
        return {"Format", "Offset"};
    case ObjectKind::Barcode:
        return {"Symbology"};
    case ObjectKind::Logo:
        break;
    }
    return {};
}

std::vector<SetMessage> kindMessages(qint32 type, const Object &o)
{
    switch (objectKindFrom(type).value_or(ObjectKind::Logo)) {
    case ObjectKind::Text:
        // Only the free-text values, text and format, carry textField. The numbers and tokens
        // built by this code are not checked for "#".
        return {{Protocol::ObjectSet::Text, o.Text, QT_TRANSLATE_NOOP("Devices::ZT", "text")}};
    case ObjectKind::Counter:
        return {
            {Protocol::ObjectSet::Decimals, QString::number(o.Decimals)},
            {Protocol::ObjectSet::Count, QString::number(o.Count)},
            {Protocol::ObjectSet::Direction, sign(o.Direction)},
            {Protocol::ObjectSet::Leadin, digit(o.Leadin)},
            {Protocol::ObjectSet::Max, QString::number(o.Max)},
            {Protocol::ObjectSet::Min, QString::number(o.Min)},
            {Protocol::ObjectSet::Repeat, QString::number(o.Repeat)},
        };
    case ObjectKind::Time:
        // Time and Date send the same Format sub-key but different offset sub-keys, both fed from
        // Offset.
        return {{Protocol::ObjectSet::Format, o.Format, QT_TRANSLATE_NOOP("Devices::ZT", "format")},
                {Protocol::ObjectSet::TimeOffset, QString::number(o.Offset)}};
    case ObjectKind::Date:
        return {{Protocol::ObjectSet::Format, o.Format, QT_TRANSLATE_NOOP("Devices::ZT", "format")},
                {Protocol::ObjectSet::DateOffset, QString::number(o.Offset)}};
    case ObjectKind::Barcode:
        return {{Protocol::ObjectSet::Symbology, QString::number(o.Symbology)}};
    case ObjectKind::Logo:
        break;
    }
    return {};
}

QString objectDescription(qint32 type, qint32 obj)
{
    const std::optional<ObjectKind> kind = objectKindFrom(type);
    // For a type with no known kind, the number itself is shown, for example "kind 9 object 3".
    const QString kindText = kind ? shownObjectKindName(*kind) : Words::tr("kind %1").arg(type);
    return Words::tr("%1 object %2").arg(kindText).arg(obj);
}

} // namespace

// Returns either the messages or an error text. On an error the whole list is dropped, so no
// partial set of messages reaches the controller. The Active message, when it is sent, comes
// first.
std::variant<QStringList, QString> objectSetMessages(qint32 type, qint32 obj, const object_type &object,
                                                      const QStringList &fields)
{
    const std::vector<SetMessage> messages = kindMessages(type, object);
    const std::vector<const char *> carried = kindMessageFields(type);
    const QString prefix = Protocol::objectSetPrefix(type, obj);
    QStringList out;
    // The content of a barcode is active through its barcode, not on its own.
    if (fields.contains(QLatin1String("Active")) && !object.Barcode)
        out << prefix + QLatin1String(object.Active ? Protocol::Activate : Protocol::Deactivate) + Protocol::MessageEnd;
    // carried.at(i) throws if kindMessageFields lists fewer names than kindMessages has messages.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const SetMessage &m = messages[i];
        if (!fields.contains(QLatin1String(carried.at(i))))
            continue;
        if (m.textField && m.value.contains(Protocol::MessageEnd))
            return Words::tr("The %1 of %2 contains \"#\", which the controller takes as the "
                             "end of a message. Nothing of the object was written.")
                .arg(Words::tr(m.textField), objectDescription(type, obj));
        // Each message is the object prefix, the sub-key, the value and the message end.
        out << prefix + QLatin1String(m.subKey) + m.value + Protocol::MessageEnd;
    }
    return out;
}

QStringList parmsSetMessages(const parms_type &p, const QStringList &fields)
{
    // FireMode 0 sends the velocity token and any other value sends the position token. The array
    // order fixes the order of the output, whatever the order of fields.
    const std::pair<const char *, QString> messages[] = {
        {"StartDelay", QLatin1String(Protocol::ParmsSet::StartDelay) + QString::number(p.StartDelay)},
        {"Edge", QLatin1String(Protocol::ParmsSet::Edge) + sign(p.Edge)},
        {"Endless", QLatin1String(Protocol::ParmsSet::Endless) + sign(p.Endless)},
        {"FireMode", QLatin1String(Protocol::ParmsSet::FireMode)
                         + QLatin1String(p.FireMode == 0 ? Protocol::FireModeVelocity : Protocol::FireModePosition)},
        {"Position", QLatin1String(Protocol::ParmsSet::Position) + QString::number(p.Position)},
        {"Velocity", QLatin1String(Protocol::ParmsSet::Velocity) + QString::number(p.Velocity)},
    };
    QStringList out;
    for (const auto &[field, message] : messages) {
        if (fields.contains(QLatin1String(field)))
            out << message + Protocol::MessageEnd;
    }
    return out;
}

QStringList objectWrittenFields(qint32 type)
{
    // Active is always listed, even though objectSetMessages skips it for a barcode's content.
    QStringList fields{QStringLiteral("Active")};
    for (const char *field : kindMessageFields(type))
        fields << QLatin1String(field);
    return fields;
}

QStringList parmsWrittenFields()
{
    // These names must match the field names used in parmsSetMessages.
    return {QStringLiteral("StartDelay"), QStringLiteral("Edge"),     QStringLiteral("Endless"),
            QStringLiteral("FireMode"),   QStringLiteral("Position"), QStringLiteral("Velocity")};
}

// Active is read before the common and kind keys. The record is taken by value and returned, so
// the caller's earlier values stay wherever the reply is silent.
object_type decodeObject(ReplyReader &reader, qint32 type, object_type object)
{
    readActive(reader, object);
    readKeys(reader, object, commonKeys());
    readKeys(reader, object, kindKeys(type));
    return object;
}

parms_type decodeParms(ReplyReader &reader, parms_type parms)
{
    readKeys(reader, parms, parmsKeys());
    return parms;
}

} // namespace Devices
