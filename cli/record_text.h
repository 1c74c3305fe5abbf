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

// The checks of what a user typed, shared with the plant's orders.
using Devices::assignText;
using Devices::fieldNamed;
using Devices::notAKind;
using Devices::objectKindNamed;
using Devices::objectNumber;
using Devices::settableField;

// A status as `status` prints it: its fields and the controller's clock.
void describeStatus(const Devices::status_type &status, QStringList &lines, QJsonObject &json);

// Whether `now` differs from what a watch showed last in what it watches: printing, the
// selected file, the print count. True when nothing was shown yet.
bool watchedChange(const std::optional<Devices::status_type> &shown, const Devices::status_type &now);

} // namespace Ztctl
