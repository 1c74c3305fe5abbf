#pragma once

#include "devices/object_kinds.h"
#include "devices/records.h"

#include <QJsonValue>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace Devices {

// The fields of the link's records by the names the code gives them (`Count`, `printActive`),
// for whatever reads or changes a record by name or lists it whole.
template <typename Record>
struct RecordField {
    const char *name;
    std::variant<bool Record::*, qint32 Record::*, QString Record::*> member;
};

template <typename Record>
using Member = decltype(RecordField<Record>::member);

// Object kinds as bits: bit n stands for kind number n.
using KindSet = quint8;

constexpr KindSet kindBit(ObjectKind kind)
{
    return KindSet(1u << kindNumber(kind));
}

// A print object's field with the kinds whose reply fills it and whose set messages carry
// it, as the object codec treats them. `Active` is written unless the object is a
// barcode's content (`Barcode`).
struct ObjectField : RecordField<object_type> {
    KindSet read = 0;
    KindSet written = 0;

    bool readFor(qint32 kind) const { return isObjectKind(kind) && (read & kindBit(ObjectKind(kind))); }
    bool writtenFor(qint32 kind) const { return isObjectKind(kind) && (written & kindBit(ObjectKind(kind))); }
};

// A print parameter; `written` when the parameter codec's set messages carry it.
struct ParmsField : RecordField<parms_type> {
    bool written = false;
};

// In declaration order.
const std::vector<ObjectField> &objectFields();
const std::vector<ParmsField> &parmsFields();
// Without `sysTime`, which has fields of its own.
const std::vector<RecordField<status_type>> &statusFields();
const std::vector<RecordField<systime_type>> &systimeFields();
const std::vector<RecordField<version_type>> &versionFields();
const std::vector<RecordField<ZTCon_type>> &controllerFields();

// Why the activation of `object`, as read from the controller, cannot be written: the
// content of a barcode is switched with its barcode, and its set messages carry no
// activation. Empty when it can.
QString activationUnwritable(qint32 kind, qint32 number, const object_type &object);

// The names of the fields that `wanted` picks, in order.
template <typename Field, typename Pick>
QStringList fieldNames(const std::vector<Field> &fields, Pick wanted)
{
    QStringList names;
    for (const Field &f : fields) {
        if (wanted(f))
            names << QLatin1String(f.name);
    }
    return names;
}

// A field's value as JSON, and as the text that `key=value` reads back.
template <typename Record>
QJsonValue jsonValue(const Record &record, const Member<Record> &member)
{
    return std::visit([&record](auto field) { return QJsonValue(record.*field); }, member);
}

template <typename Record>
QString textValue(const Record &record, const Member<Record> &member)
{
    return std::visit(
        [&record](auto field) -> QString {
            const auto &value = record.*field;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>)
                return value ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<Value, qint32>)
                return QString::number(value);
            else
                return value;
        },
        member);
}

// A field's value from the text a user typed: a number that fits, "true" / "false" (or 1 / 0),
// or a text the controller's messages can carry. False, with the reason, when it is none.
// ztctl's `object set` and the plant's orders check what they are given with these alike.
template <typename Record>
bool assignText(Record &record, const Member<Record> &member, const QString &text, QString &why);

// The field of `fields` whose name is `key`, in any case; nullptr when none is.
template <typename Field>
const Field *fieldNamed(const std::vector<Field> &fields, const QString &key)
{
    for (const Field &f : fields) {
        if (key.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// The object kind that `text` names: a kind's name in any case, or its number.
std::optional<qint32> objectKindNamed(const QString &text);
// Why `text` names no object kind, for the line that refuses it.
QString notAKind(const QString &text);
// The object number that `text` gives, or why it gives none.
std::optional<qint32> objectNumber(const QString &text, QString &why);

// A setting asked for by a field's name (in any case) and a value as typed, checked before
// anything is sent: the field, which `writable` must pick and the value must fit; nullptr,
// with why, when it cannot be set. `what` names the record ("a counter object").
template <typename Record, typename Field, typename Writable>
const Field *settableField(const std::vector<Field> &fields, Writable writable, const QString &what,
                           const QString &key, const QString &value, QString &why)
{
    const auto isWritable = [&writable](const Field &f) { return writable(f); };
    const auto names = [&] { return fieldNames(fields, isWritable).join(QStringLiteral(", ")); };
    const Field *field = fieldNamed(fields, key);
    if (!field) {
        why = QStringLiteral("%1 has no field %2; it can set %3").arg(what, key, names());
        return nullptr;
    }
    if (!writable(*field)) {
        why = QStringLiteral("%1 of %2 is not written to the controller; it can set %3")
                  .arg(QLatin1String(field->name), what, names());
        return nullptr;
    }
    Record scratch;
    QString unfit;
    if (!assignText(scratch, field->member, value, unfit)) {
        why = QStringLiteral("%1: %2").arg(QLatin1String(field->name), unfit);
        return nullptr;
    }
    return field;
}

} // namespace Devices
