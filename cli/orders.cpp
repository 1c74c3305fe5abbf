/*
 * Turns MQTT requests into orders carried out on a line's controllers, and answers each one on a
 * response topic. Orders::take reads the topic PREFIX/NAME/request/OP and finds the controller,
 * then checks the payload with readOrder against the job folder and the SetAllowance from
 * --allow-set. It then either refuses at once or hands a Pending to that controller's queue. Each
 * controller runs one order at a time through Devices::Line::run, on the controller's thread.
 * done() answers, publishes the trail's head and starts the next waiting order. finish() refuses
 * what still waits and runs events until the orders under way end or a bound passes; `ending`,
 * `running` and `finishing` tie these steps together.
 */
#include "cli/orders.h"

#include "cli/command_run.h"
#include "cli/job_commands.h"
#include "cli/record_text.h"
#include "devices/change_journal.h"
#include "devices/line.h"
#include "devices/object_kinds.h"
#include "jobs/changeover.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Ztctl {

namespace {

using Devices::ControllerSession;
using Devices::ObjectField;

// A request is a few hundred bytes; one far past that is no order.
constexpr qsizetype PayloadCap = 64 * 1024;
// What the sender may write into the trail of itself.
constexpr qsizetype UserCap = 256;
// The longest reason a request may carry; optionalText refuses a longer one rather than cutting it
// short.
constexpr qsizetype ReasonCap = 1024;

// These three keys may appear in any request; unknownKey adds them to each operation's own keys.
const QString TransactionKey = QStringLiteral("transaction");
const QString UserKey = QStringLiteral("user");
const QString ReasonKey = QStringLiteral("reason");
// This is the refusal for a request that arrives after finish() has begun, and for each request
// still waiting then.
const QString Ending = QStringLiteral("not carried out: the publisher is ending");

QString kindName(qint32 kind)
{
    return Devices::objectKindName(Devices::ObjectKind(kind));
}

// A value from the request as `object set` takes it typed: a text as it is, true or false,
// a number in digits.
std::optional<QString> typedText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A whole number below 9e15 in magnitude is written as integer digits, e.g. 42.0 becomes
        // "42". Below 2^53 a double holds each integer exactly, so the cast loses nothing. Any
        // other number keeps 17 significant digits, e.g. 0.1 becomes "0.10000000000000001".
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    // Arrays, objects, null and absent values give no text, so readSetting refuses them as field
    // values.
    return std::nullopt;
}

// A text of the request's own, not longer than `cap`; null and absent are none.
bool optionalText(const QJsonObject &request, const QString &key, qsizetype cap, QString &into, QString &why)
{
    const QJsonValue value = request.value(key);
    // When the key is absent or null, `into` is left as it was and the call succeeds.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString()) {
        why = QStringLiteral("%1: a text is wanted").arg(key);
        return false;
    }
    // The cap counts the QString's UTF-16 code units, not bytes.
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
    const QStringList known = own + QStringList{TransactionKey, UserKey, ReasonKey};
    // Reports only the first unknown key met in the object's iteration order, together with every
    // key the operation accepts.
    for (auto it = request.begin(); it != request.end(); ++it) {
        if (!known.contains(it.key()))
            return QStringLiteral("%1 is not a key of a %2 request; it has %3").arg(it.key(), op, known.join(u", "));
    }
    return {};
}

// The job `name` from the folder of job files: a file of that folder, never a path.
std::variant<Jobs::Job, QString> jobNamed(const QJsonValue &value, const QString &folder)
{
    if (!value.isString() || value.toString().isEmpty())
        return QStringLiteral("job: the name of a job file is wanted");
    const QString name = value.toString();
    // Separators, ".." anywhere in the name, and a NUL character are refused before the name
    // reaches the file system, so "a/b" and "x..y" are both refused.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")) || name.contains(QChar()))
        return QStringLiteral("job: \"%1\" is not a job's name; a name without /, \\ or .. is wanted").arg(name);
    // The file read is NAME.ztjob in the folder, e.g. the job "line1" in folder /jobs reads
    // /jobs/line1.ztjob.
    const QFileInfo file(QDir(folder).filePath(name + QStringLiteral(".ztjob")));
    if (!file.isFile())
        return QStringLiteral("unknown job \"%1\": there is no %2 in %3").arg(name, file.fileName(), folder);
    // A link in the folder may lead out of it.
    if (QFileInfo(file.canonicalFilePath()).absolutePath() != QFileInfo(folder).canonicalFilePath())
        return QStringLiteral("job: %1 leads out of %2").arg(file.fileName(), folder);
    // readJob's error text is passed on unchanged as the refusal.
    std::variant<Jobs::Job, QString> read = Jobs::readJob(file.filePath());
    return read;
}

// The object and fields of a `set` request, each field allowed and its value checked as
// `object set` checks it.
std::optional<QString> readSetting(const QJsonObject &request, const SetAllowance &allowance, Jobs::ObjectSetting &setting)
{
    const QJsonValue object = request.value(QStringLiteral("object"));
    if (!object.isObject())
        return QStringLiteral("object: {\"kind\": KIND, \"number\": NR} is wanted");
    const QJsonObject address = object.toObject();
    // The object may carry only kind and number, so a misspelt key is refused rather than ignored.
    for (auto it = address.begin(); it != address.end(); ++it) {
        if (it.key() != QLatin1String("kind") && it.key() != QLatin1String("number"))
            return QStringLiteral("object: %1 is not a key of an object; it has kind, number").arg(it.key());
    }
    // A kind may be given as text or as a number; typedText turns either into text for
    // objectKindNamed. A kind of any other JSON type is quoted in the error as Jobs::jsonText
    // renders it.
    const std::optional<QString> kindText = typedText(address.value(QStringLiteral("kind")));
    const std::optional<qint32> kind = kindText ? objectKindNamed(*kindText) : std::nullopt;
    if (!kind)
        return notAKind(kindText.value_or(Jobs::jsonText(address.value(QStringLiteral("kind")))));
    const QJsonValue numberValue = address.value(QStringLiteral("number"));
    QString why;
    // A JSON number is turned into digits first, so 3 and 3.0 both reach objectNumber as "3". The
    // dereference holds because isDouble guarantees typedText a value. Any other value reaches
    // objectNumber as its JSON text.
    const std::optional<qint32> number = numberValue.isDouble() ? objectNumber(*typedText(numberValue), why)
                                                                : objectNumber(Jobs::jsonText(numberValue), why);
    if (!number)
        return why;
    // The kind is stored before the fields are read, because the field filter and the error words
    // below use setting.kind.
    setting.kind = *kind;
    setting.number = *number;

    const QJsonValue fields = request.value(QStringLiteral("fields"));
    // A set needs at least one field; an empty object is refused just as a missing one is.
    if (!fields.isObject() || fields.toObject().isEmpty())
        return QStringLiteral("fields: an object of FIELD: VALUE is wanted");
    const QString what = QStringLiteral("a %1 object").arg(kindName(setting.kind));
    const QJsonObject given = fields.toObject();
    // Each field in turn must have a typed value, be a field the controller takes for this kind,
    // be allowed by --allow-set and not be given already. The first that fails is the refusal.
    for (auto it = given.begin(); it != given.end(); ++it) {
        const std::optional<QString> value = typedText(it.value());
        if (!value)
            return QStringLiteral("%1: a text, a whole number, or true or false is wanted").arg(it.key());
        const ObjectField *field = settableField<Devices::object_type>(
            Devices::objectFields(), [&setting](const ObjectField &f) { return f.writtenFor(setting.kind); }, what,
            it.key(), *value, why);
        if (!field)
            return why;
        if (!allowance.allows(setting.kind, *field))
            return QStringLiteral("%1.%2 may not be set; --allow-set allows %3")
                .arg(kindName(setting.kind), QLatin1String(field->name), allowance.text());
        // A field already in the list is refused, so each field is set from one key only.
        if (std::find(setting.fields.begin(), setting.fields.end(), field) != setting.fields.end())
            return QStringLiteral("%1 is given twice").arg(QLatin1String(field->name));
        assignText(setting.values, field->member, *value, why);
        setting.fields.push_back(field);
    }
    // Fields are sorted into their order in Devices::objectFields(), using each pointer's distance
    // from the first entry. The setting therefore lists them in the table's order, whatever order
    // the request used.
    const ObjectField *first = Devices::objectFields().data();
    std::sort(setting.fields.begin(), setting.fields.end(), [first](const ObjectField *a, const ObjectField *b) {
        return a - first < b - first;
    });
    return std::nullopt;
}

// The answer's words and figures for a changeover or a set.
OrderResult resultOf(const Jobs::Report &report, const QString &notVerified)
{
    OrderResult r;
    // An order counts as ok only when the controller was read back and matched; a report that was
    // not verified is an error answer.
    r.verified = report.result == Jobs::Result::Verified;
    r.ok = r.verified;
    for (const Jobs::Difference &d : report.differences)
        r.differences.append(d.json());
    // A report's own error takes precedence; the given words are used only when the result is
    // NotVerified and no error was reported.
    if (report.error)
        r.error = terminalText(*report.error, {.answer = true});
    else if (report.result == Jobs::Result::NotVerified)
        r.error = notVerified;
    return r;
}

// Sends the print command, then reads the status back; the order is verified only when printActive
// now equals what was asked. For example, a start followed by printActive false gives a
// printActive difference of false against true, plus an error.
OrderResult startOrStop(ControllerSession &controller, bool start)
{
    OrderResult r;
    using Command = ControllerSession::PrintCommand;
    const Devices::Outcome<ControllerSession::Reply> reply = controller.command(start ? Command::Start : Command::Stop);
    if (!reply) {
        r.error = terminalText(reply.error(), {.answer = true});
        return r;
    }
    const Devices::Outcome<ControllerSession::Status> status = controller.status();
    if (!status) {
        // The command's failure is worded as an answer's; a failed read-back of the status is
        // worded without that circumstance.
        r.error = terminalText(status.error());
        return r;
    }
    r.verified = status->printActive == start;
    r.ok = r.verified;
    if (!r.verified) {
        r.differences.append(Jobs::Difference{QStringLiteral("printActive"), status->printActive, start}.json());
        r.error = start ? QStringLiteral("the controller does not print after the start")
                        : QStringLiteral("the controller still prints after the stop");
    }
    return r;
}

// On the controller's thread.
OrderResult carryOut(ControllerSession &controller, const Order &order)
{
    // Command breaks out of the switch to the startOrStop call below, so every operation returns a
    // result.
    switch (order.operation) {
    case Order::Operation::Job:
        return resultOf(Jobs::apply(controller, order.job), notVerifiedWords());
    case Order::Operation::Set:
        return resultOf(Jobs::setObject(controller, order.setting),
                        QStringLiteral("the controller does not hold what was set"));
    case Order::Operation::Command:
        break;
    }
    return startOrStop(controller, order.start);
}

QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// An MQTT 5 response topic that is one of the publisher's own (a status, a request) would
// let a sender write where the plant reads the line's state: only topics outside the
// prefix, or under PREFIX/NAME/response/, are answered on.
bool answerableTopic(const QString &topic, const QString &prefix)
{
    // Empty topics, topics with MQTT wildcards and topics containing NUL are never answered on.
    if (topic.isEmpty() || topic.contains(u'+') || topic.contains(u'#') || topic.contains(QChar()))
        return false;
    // A topic outside the prefix is answered on as given; only "PREFIX/" counts as inside, so
    // "plantx/a" is outside the prefix "plant".
    if (!topic.startsWith(prefix + u'/'))
        return true;
    // Inside the prefix, the second level must be "response" with at least one level below it. For
    // example, with prefix plant, plant/L1/response/job is answered on and plant/L1/status is not.
    const QStringList levels = topic.mid(prefix.size() + 1).split(u'/');
    return levels.size() >= 3 && levels.at(1) == QLatin1String("response");
}

} // namespace

std::variant<SetAllowance, QString> SetAllowance::parse(const QString &list)
{
    SetAllowance allowance;
    // Items are split on commas, empty items are skipped and each item is trimmed. KIND is the
    // text before the first dot, and that dot must not come first.
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts)) {
        const QString entry = item.trimmed();
        const qsizetype dot = entry.indexOf(u'.');
        const std::optional<qint32> kind = dot > 0 ? objectKindNamed(entry.left(dot)) : std::nullopt;
        if (!kind)
            return QStringLiteral("--allow-set takes KIND.FIELD,...; \"%1\" names no kind").arg(entry);
        const ObjectField *field = fieldNamed(Devices::objectFields(), entry.mid(dot + 1));
        if (!field || !field->writtenFor(*kind))
            return QStringLiteral("--allow-set: a %1 object has no field %2 that the controller takes; it takes %3")
                .arg(kindName(*kind), entry.mid(dot + 1),
                     Devices::fieldNames(Devices::objectFields(), [&kind](const ObjectField &f) { return f.writtenFor(*kind); })
                         .join(QStringLiteral(", ")));
        // An entry named twice is kept once.
        if (!allowance.allows(*kind, *field))
            allowance.allowed.emplace_back(*kind, field);
    }
    // A list of only commas or blanks is refused, so a parsed allowance always allows something.
    if (allowance.allowed.empty())
        return QStringLiteral("--allow-set takes KIND.FIELD,..., e.g. text.Text,counter.Count");
    return allowance;
}

bool SetAllowance::allows(qint32 kind, const ObjectField &field) const
{
    // A linear search over (kind, field) pairs; a field is matched by its address in
    // Devices::objectFields(), not by its name.
    return std::find(allowed.begin(), allowed.end(), std::pair(kind, &field)) != allowed.end();
}

QString SetAllowance::text() const
{
    QStringList items;
    for (const auto &[kind, field] : allowed)
        items << kindName(kind) + u'.' + QLatin1String(field->name);
    // "nothing" appears only for an allowance that was never filled by parse().
    return items.isEmpty() ? QStringLiteral("nothing") : items.join(QStringLiteral(", "));
}

std::variant<Order, Refusal> readOrder(const QString &op, const QByteArray &payload, const OrderRules &rules)
{
    // The size is checked before parsing, so an oversized payload is never parsed as JSON.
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
    // The transaction may be text or a number; null, bool, array and object are refused. Refusals
    // before this point carry no transaction.
    if (!transaction.isUndefined() && !transaction.isString() && !transaction.isDouble())
        return Refusal{QStringLiteral("transaction: a text or a number is wanted"), {}};
    // From here on, every refusal made through `refuse` echoes the transaction back to the sender.
    if (!transaction.isUndefined())
        order.transaction = transaction;
    const auto refuse = [&order](const QString &why) { return Refusal{why, order.transaction}; };
    QString why;
    if (!optionalText(request, UserKey, UserCap, order.user, why)
        || !optionalText(request, ReasonKey, ReasonCap, order.reason, why))
        return refuse(why);

    if (op == QLatin1String("job")) {
        order.operation = Order::Operation::Job;
        if (const QString unknown = unknownKey(request, op, {QStringLiteral("job")}); !unknown.isEmpty())
            return refuse(unknown);
        // An empty jobs folder means the publisher runs without --jobs, so no job request is
        // taken.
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
        if (const std::optional<QString> fault = readSetting(request, rules.sets, order.setting))
            return refuse(*fault);
    } else if (op == QLatin1String("command")) {
        order.operation = Order::Operation::Command;
        if (const QString unknown = unknownKey(request, op, {QStringLiteral("command")}); !unknown.isEmpty())
            return refuse(unknown);
        const QJsonValue command = request.value(QStringLiteral("command"));
        // Only the exact texts "start" and "stop" are accepted; a number or any other text is
        // refused.
        if (command != QJsonValue(QStringLiteral("start")) && command != QJsonValue(QStringLiteral("stop")))
            return refuse(QStringLiteral("command: \"start\" or \"stop\" is wanted"));
        order.start = command.toString() == QLatin1String("start");
    } else {
        return refuse(QStringLiteral("%1 is not an operation; they are job, set and command").arg(op));
    }
    return order;
}

QJsonObject answerJson(const OrderResult &result, const QJsonValue &transaction, const QString &name,
                       const QString &address)
{
    // A missing error is written as JSON null, not as an empty text; the time is UTC in ISO form
    // with milliseconds.
    return {{QStringLiteral("status"), result.ok ? QStringLiteral("ok") : QStringLiteral("error")},
            {TransactionKey, transaction},
            {QStringLiteral("controller"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("address"), address}}},
            {QStringLiteral("verified"), result.verified},
            {QStringLiteral("differences"), result.differences},
            {QStringLiteral("error"), result.error.isEmpty() ? QJsonValue() : QJsonValue(result.error)},
            {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
}

// There is one queue per controller, indexed by the same index that lookup returns and that the
// line uses.
Orders::Orders(const Invocation &call, OrderRules orderRules, Devices::Line &watching, Mqtt::Publisher &mqtt,
               std::size_t controllers, Lookup find, Describe describing, QString audit)
    : prefix(call.mqtt.topicPrefix), brokerUser(call.mqtt.user), rules(std::move(orderRules)), line(watching),
      broker(mqtt), lookup(std::move(find)), describe(std::move(describing)), auditTopic(std::move(audit)),
      queues(controllers)
{
}

void Orders::take(const Mqtt::Incoming &message)
{
    // PREFIX/NAME/request/OP
    if (!message.topic.startsWith(prefix + u'/'))
        return;
    // For example, "plant/L1/request/job" gives the levels L1, request, job.
    const QStringList levels = message.topic.mid(prefix.size() + 1).split(u'/');
    if (levels.size() < 3 || levels.at(1) != QLatin1String("request"))
        return;
    // A name that none of this line's controllers has may be another publisher's.
    const std::optional<std::size_t> index = lookup(levels.at(0));
    if (!index)
        return;
    // The operation is everything after "request", so ".../request/a/b" gives "a/b", which
    // readOrder refuses as no operation.
    const QString op = levels.mid(2).join(u'/');
    const Controller controller = describe(*index);
    // Read first, so that even a request that is not carried out has its transaction echoed.
    std::variant<Order, Refusal> read = readOrder(op, message.payload, rules);
    // Both Order and Refusal carry a transaction, so it can be echoed whichever way the read went.
    const QJsonValue transaction = std::visit([](const auto &r) { return r.transaction; }, read);
    const QString ownTopic = prefix + u'/' + levels.at(0) + QStringLiteral("/response/") + op;
    QString topic = ownTopic;
    QByteArray correlation;
    if (!message.responseTopic.isEmpty()) {
        // A response topic that is not answered on gets its refusal on the controller's own
        // response topic, without correlation data.
        if (!answerableTopic(message.responseTopic, prefix))
            return refuse(ownTopic, {},
                          {QStringLiteral("the response topic %1 is not answered on; a topic outside %2/ or under "
                                          "%2/NAME/response/ is")
                               .arg(message.responseTopic, prefix),
                           transaction},
                          controller);
        topic = message.responseTopic;
        correlation = message.correlation;
    }
    // A retained request is refused, because the broker would hand it again to every new
    // subscriber.
    if (message.retained)
        return refuse(topic, correlation,
                      {QStringLiteral("a retained request is not carried out: an order is sent once, not kept by the broker"),
                       transaction},
                      controller);
    if (ending)
        return refuse(topic, correlation, {Ending, transaction}, controller);
    if (const Refusal *refusal = std::get_if<Refusal>(&read))
        return refuse(topic, correlation, *refusal, controller);

    Pending pending{std::get<Order>(std::move(read)), topic, correlation};
    Queue &queue = queues.at(*index);
    // An idle controller runs the order at once; a busy one queues it, up to Waiting orders.
    if (!queue.running)
        return run(*index, std::move(pending));
    // Past the limit the request is refused, with its transaction echoed; queued orders run first
    // in, first out.
    if (queue.waiting.size() >= Waiting)
        return refuse(topic, correlation,
                      {QStringLiteral("busy: %1 requests wait for this controller already").arg(Waiting),
                       pending.order.transaction},
                      controller);
    queue.waiting.push_back(std::move(pending));
}

void Orders::run(std::size_t index, Pending pending)
{
    // The queue is marked busy and `running` is counted before line.run, so a request taken
    // meanwhile is queued rather than run beside this one.
    queues.at(index).running = true;
    ++running;
    // The trail's user is "mqtt:" plus the broker user, followed by "/" and the sender's own user
    // when one was given, e.g. "mqtt:plc/shift2".
    QString user = QStringLiteral("mqtt:") + brokerUser;
    if (!pending.order.user.isEmpty())
        user += u'/' + pending.order.user;
    const Devices::ChangeSource source{user, pending.order.reason};
    // The Pending is shared, so the work and the completion refer to the same order.
    auto order = std::make_shared<Pending>(std::move(pending));
    line.run(
        index,
        [order, source](ControllerSession *online) {
            OrderResult result;
            // With no session the work does nothing and reports the controller as offline.
            if (!online) {
                result.offline = true;
                return result;
            }
            // The change source is set only while carryOut runs and is reset to empty afterwards.
            online->setChangeSource(source);
            result = carryOut(*online, order->order);
            online->setChangeSource({});
            return result;
        },
        [this, index, order](const OrderResult &result) { done(index, *order, result); });
}

void Orders::done(std::size_t index, const Pending &pending, const OrderResult &result)
{
    const Controller controller = describe(index);
    // An offline answer appends the line's own account of why the controller is offline, when it
    // has one.
    if (result.offline) {
        OrderResult offline = result;
        offline.error = QStringLiteral("the controller is offline");
        if (!controller.offline.isEmpty())
            offline.error += QStringLiteral(": ") + controller.offline;
        answer(pending.answerTopic, pending.correlation, offline, pending.order.transaction, controller);
    } else {
        answer(pending.answerTopic, pending.correlation, result, pending.order.transaction, controller);
        // The trail's head is published only after an order that reached the controller.
        publishAuditHead();
    }
    // `running` is decreased and the queue marked idle before the next order starts, so run() can
    // count it again.
    --running;
    Queue &queue = queues.at(index);
    queue.running = false;
    if (queue.waiting.empty()) {
        // When nothing waits and finish() is waiting for the last order, that order's end stops
        // finish's loop early.
        if (finishing && running == 0)
            finishing->quit();
        return;
    }
    Pending next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    run(index, std::move(next));
}

void Orders::answer(const QString &topic, const QByteArray &correlation, const OrderResult &result,
                    const QJsonValue &transaction, const Controller &controller)
{
    // The answer goes out as compact JSON, with the request's correlation data when it came with a
    // response topic.
    broker.answer(topic, compact(answerJson(result, transaction, controller.name, controller.address)), correlation);
}

void Orders::refuse(const QString &topic, const QByteArray &correlation, const Refusal &refusal,
                    const Controller &controller)
{
    // A refusal answers as an error whose text is the reason; nothing is carried out.
    OrderResult result;
    result.error = refusal.why;
    answer(topic, correlation, result, refusal.transaction, controller);
}

// The trail's head after a change, kept by the broker, where a cut-off end of the trail shows.
void Orders::publishAuditHead()
{
    // Nothing is published when the trail has no entries yet, or when its last sequence number was
    // published already.
    const std::optional<Audit::Appended> head = Devices::ChangeJournal::defaultJournal()->lastAppended();
    if (!head || head->seq == headPublished)
        return;
    headPublished = head->seq;
    broker.publish(auditTopic, compact({{QStringLiteral("seq"), head->seq},
                                        {QStringLiteral("hash"), QString::fromLatin1(head->hash)},
                                        {QStringLiteral("file"),
                                         QFileInfo(Devices::ChangeJournal::defaultJournal()->path()).absoluteFilePath()}}));
}

void Orders::finish(std::chrono::milliseconds bound)
{
    // `ending` is set first, so take() refuses any request that arrives while finish() waits.
    ending = true;
    for (std::size_t i = 0; i < queues.size(); ++i) {
        // Every waiting order is taken out of its queue and refused with the ending text, so only
        // the orders under way remain.
        for (const Pending &p : std::exchange(queues[i].waiting, {}))
            refuse(p.answerTopic, p.correlation, {Ending, p.order.transaction}, describe(i));
    }
    // With nothing under way, finish() returns at once without running an event loop.
    if (running == 0)
        return;
    QEventLoop events;
    // The loop ends at `bound` at the latest; done() quits it earlier once `running` reaches zero.
    QTimer::singleShot(bound, &events, &QEventLoop::quit);
    // The pointer is set only while the loop runs, so done() can quit it then and has nothing to
    // quit otherwise.
    finishing = &events;
    events.exec();
    finishing = nullptr;
}

} // namespace Ztctl
