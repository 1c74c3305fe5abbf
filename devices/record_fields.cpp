#include "devices/record_fields.h"

namespace Devices {

namespace {

using Object = object_type;
using Parms = parms_type;

constexpr KindSet Text = kindBit(ObjectKind::Text);
constexpr KindSet Counter = kindBit(ObjectKind::Counter);
constexpr KindSet TimeOrDate = kindBit(ObjectKind::Time) | kindBit(ObjectKind::Date);
constexpr KindSet Date = kindBit(ObjectKind::Date);
constexpr KindSet Barcode = kindBit(ObjectKind::Barcode);
constexpr KindSet Every = Text | Counter | TimeOrDate | Barcode | kindBit(ObjectKind::Logo);
constexpr KindSet None = 0;

} // namespace

const std::vector<ObjectField> &objectFields()
{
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
    if (!object.Barcode || !isObjectKind(kind))
        return {};
    return QStringLiteral("%1 object %2 is a barcode's content and active through its barcode")
        .arg(objectKindName(ObjectKind(kind)))
        .arg(number);
}

} // namespace Devices
