/*
 * Holds the tables that map the link's record fields by name to their members, so that records can
 * be read, written and listed by field name, and the checks that turn typed text into field
 * values. Each table is a function-local static, built on first call and returned by reference, so
 * pointers into it stay valid. Object fields carry two kind sets: the kinds whose reply fills the
 * field, and the kinds whose set messages carry it. Parameters carry a single written flag.
 * assignText dispatches on the member's type to a flag, number or text parser, and its body is
 * defined here for object and parameter records.
 */
#include "devices/record_fields.h"

#include "devices/decimal.h"
#include "devices/protocol.h"

#include <limits>

namespace Devices {

namespace {

using Object = object_type;
using Parms = parms_type;

// TimeOrDate sets both the time and the date bit, so a field marked with it applies to either
// kind, while Date alone covers HourOffset.
constexpr KindSet Text = kindBit(ObjectKind::Text);
constexpr KindSet Counter = kindBit(ObjectKind::Counter);
constexpr KindSet TimeOrDate = kindBit(ObjectKind::Time) | kindBit(ObjectKind::Date);
constexpr KindSet Date = kindBit(ObjectKind::Date);
constexpr KindSet Barcode = kindBit(ObjectKind::Barcode);
// Every has each kind's bit set, so a field marked Every matches whatever the object's kind; None
// is zero and matches no kind at all.
constexpr KindSet Every = Text | Counter | TimeOrDate | Barcode | kindBit(ObjectKind::Logo);
constexpr KindSet None = 0;

} // namespace

const std::vector<ObjectField> &objectFields()
{
    // Columns: the name and its member, the kinds read, the kinds written. For example, Step is
    // read for counters but written for none, so settableField refuses it and lists the counter
    // fields that can be set.
    static const std::vector<ObjectField> fields{
        {{"Active", &Object::Active}, Every, Every},
        {{"Name", &Object::Name}, Every, None},
        {{"Font", &Object::Font}, Every, None},
        {{"Prompt", &Object::Prompt}, Every, None},
        {{"Locked", &Object::Locked}, Every, None},
        {{"Layer", &Object::Layer}, Every, None},
        {{"Text", &Object::Text}, Text, Text},
        {{"Decimals", &Object::Decimals}, Counter, Counter},
        {{"Count", &Object::Count}, Counter, Counter},
        {{"Direction", &Object::Direction}, Counter, Counter},
        {{"Leadin", &Object::Leadin}, Counter, Counter},
        {{"Max", &Object::Max}, Counter, Counter},
        {{"Min", &Object::Min}, Counter, Counter},
        {{"Step", &Object::Step}, Counter, None},
        {{"Repeat", &Object::Repeat}, Counter, Counter},
        {{"Format", &Object::Format}, TimeOrDate, TimeOrDate},
        {{"Offset", &Object::Offset}, TimeOrDate, TimeOrDate},
        {{"HourOffset", &Object::HourOffset}, Date, None},
        {{"Barcode", &Object::Barcode}, Every, None},
        {{"Contents", &Object::Contents}, Barcode, None},
        {{"ObjType", &Object::ObjType}, Barcode, None},
        {{"ObjNr", &Object::ObjNr}, Barcode, None},
        {{"Symbology", &Object::Symbology}, Barcode, Barcode},
        {{"Module", &Object::Module}, Barcode, None},
    };
    return fields;
}

const std::vector<ParmsField> &parmsFields()
{
    // The second column is the written flag: Direction, for instance, is filled from replies but
    // is not carried by the parameter set messages.
    static const std::vector<ParmsField> fields{
        {{"StartDelay", &Parms::StartDelay}, true},
        {{"Edge", &Parms::Edge}, true},
        {{"Direction", &Parms::Direction}, false},
        {{"UpsideDown", &Parms::UpsideDown}, false},
        {{"OtherSide", &Parms::OtherSide}, false},
        {{"SpitDelay", &Parms::SpitDelay}, false},
        {{"SpitLength", &Parms::SpitLength}, false},
        {{"Tickle", &Parms::Tickle}, false},
        {{"RepeatNumber", &Parms::RepeatNumber}, false},
        {{"RepeatDistance", &Parms::RepeatDistance}, false},
        {{"Endless", &Parms::Endless}, true},
        {{"FireMode", &Parms::FireMode}, true},
        {{"Position", &Parms::Position}, true},
        {{"Quadrature", &Parms::Quadrature}, false},
        {{"Velocity", &Parms::Velocity}, true},
    };
    return fields;
}

const std::vector<RecordField<status_type>> &statusFields()
{
    using Status = status_type;
    // sysTime is not listed here because it is a nested record; its fields come from
    // systimeFields.
    static const std::vector<RecordField<Status>> fields{
        {"printActive", &Status::printActive},
        {"selectedFile", &Status::selectedFile},
        {"printCount", &Status::printCount},
    };
    return fields;
}

const std::vector<RecordField<systime_type>> &systimeFields()
{
    using Time = systime_type;
    static const std::vector<RecordField<Time>> fields{
        {"hour", &Time::hour}, {"minute", &Time::minute}, {"second", &Time::second},
        {"day", &Time::day},   {"month", &Time::month},   {"year", &Time::year},
        {"time", &Time::time}, {"date", &Time::date},
    };
    return fields;
}

const std::vector<RecordField<version_type>> &versionFields()
{
    using Version = version_type;
    static const std::vector<RecordField<Version>> fields{
        {"release", &Version::release},
        {"uPVersion", &Version::uPVersion},
        {"FPGAVersion", &Version::FPGAVersion},
        {"enetVersion", &Version::enetVersion},
    };
    return fields;
}

const std::vector<RecordField<ZTCon_type>> &controllerFields()
{
    using Controller = ZTCon_type;
    static const std::vector<RecordField<Controller>> fields{
        {"Name", &Controller::Name},
        {"IP", &Controller::IP},
    };
    return fields;
}

QString activationUnwritable(qint32 kind, qint32 number, const object_type &object)
{
    // Empty means Active can be written: the object is no barcode content, or the kind is out of
    // range and there is no kind name to report.
    if (!object.Barcode || !isObjectKind(kind))
        return {};
    return QStringLiteral("%1 object %2 is a barcode's content and active through its barcode")
        .arg(objectKindName(ObjectKind(kind)))
        .arg(number);
}

namespace {

bool parseFlag(const QString &text, bool &value, QString &why)
{
    // The text is lower-cased first, so "TRUE" and "True" pass too; only these four spellings are
    // accepted, and value is left as it was on refusal.
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("0")) {
        value = false;
        return true;
    }
    why = QStringLiteral("\"%1\" is not true or false").arg(text);
    return false;
}

bool parseNumber(const QString &text, qint32 &value, QString &why)
{
    // assignInt32 decides whether the text fits; on refusal the reason spells out the full qint32
    // range.
    if (assignInt32(text, value))
        return true;
    why = QStringLiteral("\"%1\" is not a whole number from %2 to %3")
              .arg(text)
              .arg(std::numeric_limits<qint32>::min())
              .arg(std::numeric_limits<qint32>::max());
    return false;
}

bool parseText(const QString &text, QString &value, QString &why)
{
    // Protocol::unsendableText gives an empty reason for a text the messages can carry, and the
    // field is written only then.
    why = Protocol::unsendableText(text);
    if (!why.isEmpty())
        return false;
    value = text;
    return true;
}

// One overload per field type, so the visit in assignText picks at compile time the parser that
// matches the member pointer's type.
bool assign(bool &field, const QString &text, QString &why)
{
    return parseFlag(text, field, why);
}
bool assign(qint32 &field, const QString &text, QString &why)
{
    return parseNumber(text, field, why);
}
bool assign(QString &field, const QString &text, QString &why)
{
    return parseText(text, field, why);
}

} // namespace

template <typename Record>
bool assignText(Record &record, const Member<Record> &member, const QString &text, QString &why)
{
    // record.*field is a reference to the record's own field, so the chosen parser writes it in
    // place.
    return std::visit([&](auto field) { return assign(record.*field, text, why); }, member);
}

// The header declares assignText without a body, so these two instantiations are the definitions
// that callers such as settableField link against.
template bool assignText(object_type &, const Member<object_type> &, const QString &, QString &);
template bool assignText(parms_type &, const Member<parms_type> &, const QString &, QString &);

std::optional<qint32> objectKindNamed(const QString &text)
{
    // Names are tried first, in any case; only then is the text read as a kind number, and a
    // number that isFieldKind rejects gives nullopt.
    for (const ObjectKind k : AllObjectKinds) {
        if (text.compare(objectKindName(k), Qt::CaseInsensitive) == 0)
            return kindNumber(k);
    }
    const auto number = parseInt32(text);
    if (!number || !isObjectKind(*number))
        return std::nullopt;
    return *number;
}

QString notAKind(const QString &text)
{
    return QStringLiteral("KIND is 0 to 5 or text, counter, time, date, barcode, logo; not \"%1\"").arg(text);
}

std::optional<qint32> objectNumber(const QString &text, QString &why)
{
    const auto number = parseInt32(text);
    // why is set only on failure; no check is made here on the number's value, negatives included.
    if (!number)
        why = QStringLiteral("NR is an object number; not \"%1\"").arg(text);
    return number;
}

} // namespace Devices
