/*
 * Reads one plant request for an operation into an Order, or into a Refusal that says why.
 * readOrder checks the size, the JSON, the transaction and the optional user and reason. It then
 * branches on op: a job names a file in the rules' folder, which jobNamed reads; a set goes
 * through readSetting, which resolves the object's kind and number and each field against the
 * SetAllowance; a command takes start or stop. SetAllowance is parsed from the --allow-set list
 * and then asked once per field of each set request. Once the transaction is read, every refusal
 * carries it back.
 */
#include "bridge/order.h"

#include "devices/object_kinds.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Bridge {

namespace {

using Devices::ObjectField;
using Devices::assignText;
using Devices::notAKind;
using Devices::objectKindNamed;
using Devices::objectNumber;
using Devices::settableField;

// A request is a few hundred bytes; one far past that is no order.
constexpr qsizetype PayloadCap = 64 * 1024;
// What the sender may write into the trail of itself.
constexpr qsizetype UserCap = 256;
// Caps are counted in QString characters, not bytes.
constexpr qsizetype ReasonCap = 1024;

// The keys any request may carry next to its operation's own.
const QString TransactionKey = QStringLiteral("transaction");
const QString UserKey = QStringLiteral("user");
const QString ReasonKey = QStringLiteral("reason");

using Devices::kindName;

// A value from the request as `object set` takes it typed: a text as it is, true or false,
// a number in digits.
std::optional<QString> typedText(const QJsonValue &value)
{
    // A text is passed through unchanged; arrays, objects and null give none.
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers under 9e15, which stays below 2^53, cast to qint64 exactly, so 42.0 gives
        // "42". Anything else keeps 17 significant digits, so 0.1 gives "0.10000000000000001".
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return std::nullopt;
}

// A text of the request's own, not longer than `cap`; null and absent are none.
bool optionalText(const QJsonObject &request, const QString &key, qsizetype cap, QString &into, QString &why)
{
    const QJsonValue value = request.value(key);
    // Absent or null leaves `into` as it was and succeeds.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString()) {
        why = QStringLiteral("%1: a text is wanted").arg(key);
        return false;
    }
    if (value.toString().size() > cap) {
        why = QStringLiteral("%1: longer than %2 characters").arg(key).arg(cap);
        return false;
    }
    into = value.toString();
    return true;
}

// Every key of the request is one of the operation's or one that any request may carry.
QString unknownKey(const QJsonObject &request, const QString &op, const QStringList &own)
{
    // The first unknown key in the object's key order is reported. The message lists the
    // operation's own keys first, then the common ones.
    const QStringList known = own + QStringList{TransactionKey, UserKey, ReasonKey};
    for (auto it = request.begin(); it != request.end(); ++it) {
        if (!known.contains(it.key()))
            return QStringLiteral("%1 is not a key of a %2 request; it has %3").arg(it.key(), op, known.join(u", "));
    }
    return {};
}

// The job `name` from the folder of job files: a file of that folder, never a path.
std::variant<Jobs::Job, QString> jobNamed(const QJsonValue &value, const QString &folder)
{
    // An empty or non-text name is refused.
    if (!value.isString() || value.toString().isEmpty())
        return QStringLiteral("job: the name of a job file is wanted");
    const QString name = value.toString();
    // ".." is refused anywhere in the name, so "a..b" fails too. A NUL character is refused as
    // well, so the name stays a single plain file name inside the folder.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")) || name.contains(QChar()))
        return QStringLiteral("job: \"%1\" is not a job's name; a name without /, \\ or .. is wanted").arg(name);
    // For example, the name "line3" looks for FOLDER/line3.ztjob.
    const QFileInfo file(QDir(folder).filePath(name + QStringLiteral(".ztjob")));
    if (!file.isFile())
        return QStringLiteral("unknown job \"%1\": there is no %2 in %3").arg(name, file.fileName(), folder);
    // A link in the folder may lead out of it.
    if (QFileInfo(file.canonicalFilePath()).absolutePath() != QFileInfo(folder).canonicalFilePath())
        return QStringLiteral("job: %1 leads out of %2").arg(file.fileName(), folder);
    // Either the job or the reader's own fault text goes back unchanged.
    std::variant<Jobs::Job, QString> read = Jobs::readJob(file.filePath());
    return read;
}

// The object and fields of a `set` request, each field allowed and its value checked as
// `object set` checks it.
std::optional<QString> readSetting(const QJsonObject &request, const SetAllowance &allowance, Jobs::ObjectSetting &setting)
{
    const QJsonValue object = request.value(QStringLiteral("object"));
    // The address must be an object holding only kind and number.
    if (!object.isObject())
        return QStringLiteral("object: {\"kind\": KIND, \"number\": NR} is wanted");
    const QJsonObject address = object.toObject();
    for (auto it = address.begin(); it != address.end(); ++it) {
        if (it.key() != QLatin1String("kind") && it.key() != QLatin1String("number"))
            return QStringLiteral("object: %1 is not a key of an object; it has kind, number").arg(it.key());
    }
    // The kind may be a text or any typed value. One that cannot be typed is quoted in the refusal
    // through its JSON text.
    const std::optional<QString> kindText = typedText(address.value(QStringLiteral("kind")));
    const std::optional<qint32> kind = kindText ? objectKindNamed(*kindText) : std::nullopt;
    if (!kind)
        return notAKind(kindText.value_or(Jobs::jsonText(address.value(QStringLiteral("kind")))));
    const QJsonValue numberValue = address.value(QStringLiteral("number"));
    QString why;
    // A JSON number is turned into digits first, so 3 and "3" read alike. typedText never fails on
    // a double, so the dereference holds.
    const std::optional<qint32> number = numberValue.isDouble() ? objectNumber(*typedText(numberValue), why)
                                                                : objectNumber(Jobs::jsonText(numberValue), why);
    if (!number)
        return why;
    setting.kind = *kind;
    setting.number = *number;

    const QJsonValue fields = request.value(QStringLiteral("fields"));
    // An empty fields object is refused, so a set always writes at least one field.
    if (!fields.isObject() || fields.toObject().isEmpty())
        return QStringLiteral("fields: an object of FIELD: VALUE is wanted");
    const QString what = QStringLiteral("a %1 object").arg(kindName(setting.kind));
    const QJsonObject given = fields.toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
        const std::optional<QString> value = typedText(it.value());
        if (!value)
            return QStringLiteral("%1: a text, a whole number, or true or false is wanted").arg(it.key());
        // Only fields written for this kind are searched, and the value is checked as `object set`
        // checks it. On failure, why is filled.
        const ObjectField *field = settableField<Devices::object_type>(
            Devices::objectFields(), [&setting](const ObjectField &f) { return f.writtenFor(setting.kind); }, what,
            it.key(), *value, why);
        if (!field)
            return why;
        // The allowance is checked after the field is resolved, so the refusal can name the field
        // and list what is allowed.
        if (!allowance.allows(setting.kind, *field))
            return QStringLiteral("%1.%2 may not be set; --allow-set allows %3")
                .arg(kindName(setting.kind), QLatin1String(field->name), allowance.text());
        // QJsonObject keys are unique, so this catches two different keys that resolve to the same
        // field.
        if (std::find(setting.fields.begin(), setting.fields.end(), field) != setting.fields.end())
            return QStringLiteral("%1 is given twice").arg(QLatin1String(field->name));
        // The value that settableField accepted is written into the field's member of
        // setting.values.
        assignText(setting.values, field->member, *value, why);
        setting.fields.push_back(field);
    }
    // Ordering by offset in the objectFields table makes the fields follow the table's order,
    // whatever the request's key order.
    const ObjectField *first = Devices::objectFields().data();
    std::sort(setting.fields.begin(), setting.fields.end(), [first](const ObjectField *a, const ObjectField *b) {
        return a - first < b - first;
    });
    return std::nullopt;
}

} // namespace

std::variant<SetAllowance, QString> SetAllowance::parse(const QString &list)
{
    // Items are split on commas, empty ones are skipped and each is trimmed. For example,
    // "text.Text, text.Text,counter.Count" yields two entries, because the repeat is dropped.
    SetAllowance allowance;
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts)) {
        const QString entry = item.trimmed();
        const qsizetype dot = entry.indexOf(u'.');
        // dot > 0 requires a kind before the dot, so ".Text" and "Text" both name no kind.
        const std::optional<qint32> kind = dot > 0 ? objectKindNamed(entry.left(dot)) : std::nullopt;
        if (!kind)
            return QStringLiteral("--allow-set takes KIND.FIELD,...; \"%1\" names no kind").arg(entry);
        const ObjectField *field = Devices::fieldNamed(Devices::objectFields(), entry.mid(dot + 1));
        // The field must exist and be written for that kind; the refusal lists the fields that
        // kind takes.
        if (!field || !field->writtenFor(*kind))
            return QStringLiteral("--allow-set: a %1 object has no field %2 that the controller takes; it takes %3")
                .arg(kindName(*kind), entry.mid(dot + 1),
                     Devices::fieldNames(Devices::objectFields(), [&kind](const ObjectField &f) { return f.writtenFor(*kind); })
                         .join(QStringLiteral(", ")));
        if (!allowance.allows(*kind, *field))
            allowance.allowed.emplace_back(*kind, field);
    }
    // A list with no items, such as ",", is refused, so a parsed allowance always holds an entry.
    // A default SetAllowance holds none and allows nothing.
    if (allowance.allowed.empty())
        return QStringLiteral("--allow-set takes KIND.FIELD,..., e.g. text.Text,counter.Count");
    return allowance;
}

bool SetAllowance::allows(qint32 kind, const ObjectField &field) const
{
    // The field is matched by address, so it must be the entry from objectFields itself.
    return std::find(allowed.begin(), allowed.end(), std::pair(kind, &field)) != allowed.end();
}

QString SetAllowance::text() const
{
    QStringList items;
    for (const auto &[kind, field] : allowed)
        items << kindName(kind) + u'.' + QLatin1String(field->name);
    // An empty allowance reads "nothing".
    return items.isEmpty() ? QStringLiteral("nothing") : items.join(QStringLiteral(", "));
}

std::variant<Order, Refusal> readOrder(const QString &op, const QByteArray &payload, const OrderRules &rules)
{
    // The size is checked before parsing, so an oversized payload is never parsed. Refusals before
    // the transaction is read carry an undefined one.
    if (payload.size() > PayloadCap)
        return Refusal{QStringLiteral("the request is larger than %1 bytes").arg(PayloadCap), {}};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        return Refusal{QStringLiteral("the request is not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset), {}};
    if (!document.isObject())
        return Refusal{QStringLiteral("the request is not a JSON object"), {}};
    const QJsonObject request = document.object();

    Order order;
    const QJsonValue transaction = request.value(TransactionKey);
    // A JSON null transaction is refused too, because it is neither a text nor a number.
    if (!transaction.isUndefined() && !transaction.isString() && !transaction.isDouble())
        return Refusal{QStringLiteral("transaction: a text or a number is wanted"), {}};
    if (!transaction.isUndefined())
        order.transaction = transaction;
    // refuse attaches whatever transaction was read, so later refusals can be matched to their
    // request.
    const auto refuse = [&order](const QString &why) { return Refusal{why, order.transaction}; };
    QString why;
    // The user is checked before the reason, and the first failure gives the why.
    if (!optionalText(request, UserKey, UserCap, order.user, why)
        || !optionalText(request, ReasonKey, ReasonCap, order.reason, why))
        return refuse(why);

    // Each branch checks for unknown keys before it reads the content.
    if (op == QLatin1String("job")) {
        order.operation = Order::Operation::Job;
        if (const QString unknown = unknownKey(request, op, {QStringLiteral("job")}); !unknown.isEmpty())
            return refuse(unknown);
        // Without a jobs folder, every job order is refused.
        if (rules.jobs.isEmpty())
            return refuse(QStringLiteral("no job is taken: the publisher runs without --jobs"));
        std::variant<Jobs::Job, QString> job = jobNamed(request.value(QStringLiteral("job")), rules.jobs);
        if (const QString *fault = std::get_if<QString>(&job))
            return refuse(*fault);
        order.job = std::get<Jobs::Job>(std::move(job));
    } else if (op == QLatin1String("set")) {
        order.operation = Order::Operation::Set;
        if (const QString unknown = unknownKey(request, op, {QStringLiteral("object"), QStringLiteral("fields")});
            !unknown.isEmpty())
            return refuse(unknown);
        // readSetting fills order.setting as it goes; on a refusal that partial setting is
        // dropped.
        if (const std::optional<QString> fault = readSetting(request, rules.sets, order.setting))
            return refuse(*fault);
    } else if (op == QLatin1String("command")) {
        order.operation = Order::Operation::Command;
        if (const QString unknown = unknownKey(request, op, {QStringLiteral("command")}); !unknown.isEmpty())
            return refuse(unknown);
        const QJsonValue command = request.value(QStringLiteral("command"));
        // Only the exact texts "start" and "stop" pass; a number or other casing is refused.
        if (command != QJsonValue(QStringLiteral("start")) && command != QJsonValue(QStringLiteral("stop")))
            return refuse(QStringLiteral("command: \"start\" or \"stop\" is wanted"));
        order.start = command.toString() == QLatin1String("start");
    } else {
        // An unknown op is refused only after the common keys were checked.
        return refuse(QStringLiteral("%1 is not an operation; they are job, set and command").arg(op));
    }
    return order;
}

} // namespace Bridge
