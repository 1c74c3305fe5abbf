#pragma once

#include "devices/record_fields.h"
#include "devices/protocol.h"
#include "devices/records.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>
#include <vector>

namespace Ztctl {

using Devices::RecordField;

using Devices::Member;

using Devices::jsonValue;
using Devices::textValue;

// The fields that `wanted` picks, as JSON members and as `name=value` lines.
template <typename Record, typename Field, typename Pick>
void describe(const Record &record, const std::vector<Field> &fields, Pick wanted, QStringList &lines, QJsonObject &json)
{
    for (const Field &f : fields) {
        if (!wanted(f))
            continue;
        const QString name = QLatin1String(f.name);
        json.insert(name, jsonValue(record, f.member));
        lines << name + u'=' + textValue(record, f.member);
    }
}

template <typename Record, typename Field>
void describe(const Record &record, const std::vector<Field> &fields, QStringList &lines, QJsonObject &json)
{
    describe(record, fields, [](const Field &) { return true; }, lines, json);
}

// Sets a field from the text a user typed: a number that fits, "true" / "false" (or 1 / 0),
// or a text the controller's messages can carry. False, with the reason, when it is none.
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
    const auto names = [&] { return Devices::fieldNames(fields, isWritable).join(QStringLiteral(", ")); };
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

// A status as `status` prints it: its fields and the controller's clock.
void describeStatus(const Devices::status_type &status, QStringList &lines, QJsonObject &json);

// Whether `now` differs from what a watch showed last in what it watches: printing, the
// selected file, the print count. True when nothing was shown yet.
bool watchedChange(const std::optional<Devices::status_type> &shown, const Devices::status_type &now);

} // namespace Ztctl
