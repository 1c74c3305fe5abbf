/*
 * Writes each change to the journal twice: an entry before its request, and a result after it that
 * points back with "ref" to the entry's seq. settle records a write's result at once, or parks it
 * in awaitingReadBack under the written object's key while a ReadBackHold is held. settleRead then
 * completes it with the values read again. settleAll records whatever still waits, without
 * read-back; the destructor, endChange, disconnection and the last hold's release call it.
 * beginChange sets partOf, so later entries carry "part" until endChange.
 */
#include "devices/change_recorder.h"

namespace Devices {

namespace {
const QString ControllerKey = QStringLiteral("controller");
const QString NameKey = QStringLiteral("name");
const QString OperationKey = QStringLiteral("operation");
const QString ResultKey = QStringLiteral("result");
} // namespace

QJsonObject failedResult(const QString &why)
{
    return {{ResultKey, QStringLiteral("failed")}, {QStringLiteral("error"), why}};
}

QJsonObject resultFields(const std::optional<LinkError> &failure)
{
    if (!failure)
        return {{ResultKey, QStringLiteral("ok")}};
    // WrongPassword counts as refused here, along with Refused, and carries the controller's code.
    // Every other kind becomes "failed" with its description.
    if (failure->kind == LinkError::Kind::Refused || failure->kind == LinkError::Kind::WrongPassword)
        return {{ResultKey, QStringLiteral("refused")}, {QStringLiteral("code"), failure->code}};
    return failedResult(describe(*failure));
}

ChangeRecorder::~ChangeRecorder()
{
    settleAll();
}

void ChangeRecorder::setJournal(std::shared_ptr<ChangeJournal> journal)
{
    shared = std::move(journal);
}

ChangeJournal &ChangeRecorder::journal()
{
    // The default journal is looked up once; a later setDefault does not reach a recorder that
    // already holds one.
    if (!shared)
        shared = ChangeJournal::defaultJournal();
    return *shared;
}

void ChangeRecorder::setController(QJsonValue controller)
{
    controllerKey = std::move(controller);
    // Resetting nameAsked lets the next connection ask for its controller's name once again.
    nameAsked = false;
}

void ChangeRecorder::setControllerName(const QString &name)
{
    // A controller named by a string (a serial device) or null takes no name.
    if (!controllerKey.isObject())
        return;
    QJsonObject c = controllerKey.toObject();
    c.insert(NameKey, name);
    controllerKey = c;
}

void ChangeRecorder::setNameReader(std::function<Outcome<QString>()> readName)
{
    nameReader = std::move(readName);
}

QJsonValue ChangeRecorder::controller() const
{
    // An address whose name is not known yet appears with "name": null, so every entry carries the
    // key.
    if (!controllerKey.isObject() || controllerKey.toObject().contains(NameKey))
        return controllerKey;
    QJsonObject c = controllerKey.toObject();
    c.insert(NameKey, QJsonValue());
    return c;
}

Outcome<qint64> ChangeRecorder::entry(const QString &operation, const QJsonObject &target, const QJsonValue &before,
                                      const QJsonValue &after)
{
    // The reader is called at most once per setController. A refusal or other failure leaves the
    // name null and the entry goes on; only a lost link stops the change before anything is
    // written.
    if (controllerKey.isObject() && !controllerKey.toObject().contains(NameKey) && !nameAsked && nameReader) {
        nameAsked = true;
        const Outcome<QString> name = nameReader();
        if (name)
            setControllerName(*name);
        else if (name.error().linkLost())
            return name.error();
    }
    QJsonObject fields{{ControllerKey, controller()},
                       {OperationKey, operation},
                       {QStringLiteral("target"), target},
                       {QStringLiteral("before"), before},
                       {QStringLiteral("after"), after},
                       {ResultKey, QJsonValue()}};
    if (partOf)
        fields.insert(QStringLiteral("part"), *partOf);
    const Audit::Appended appended = journal().append(fields, who, entryDurability);
    // NotRecorded tells the caller that the trail refused the entry, so the request must not be
    // sent.
    if (!appended)
        return LinkError::of(LinkError::Kind::NotRecorded, appended.error);
    return appended.seq;
}

void ChangeRecorder::result(qint64 seq, const QJsonObject &target, const std::optional<LinkError> &failure,
                            const QJsonValue &readBack)
{
    QJsonObject fields = resultFields(failure);
    fields.insert(QStringLiteral("target"), target);
    // Undefined means nothing was read back; only then is "after" left out of the result.
    if (!readBack.isUndefined())
        fields.insert(QStringLiteral("after"), readBack);
    fields.insert(QStringLiteral("ref"), seq);
    append(std::move(fields), Audit::Trail::Durability::Flushed);
}

void ChangeRecorder::append(QJsonObject fields, Audit::Trail::Durability durability)
{
    // These keys overwrite any of the same name in `fields`, so every result names the controller
    // and has operation "result".
    fields.insert(ControllerKey, controller());
    fields.insert(OperationKey, QStringLiteral("result"));
    // The change has gone out: a result that cannot be written leaves its entry without one,
    // which tells that its outcome is not known.
    (void)journal().append(fields, who, durability);
}

std::pair<QJsonValue, QJsonObject> ChangeRecorder::changeOf(const std::optional<QJsonObject> &before,
                                                             const QJsonObject &sent)
{
    if (!before)
        return {QJsonValue(), sent};
    QJsonObject was;
    QJsonObject now;
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        // For example, before {a:1, b:2} and sent {a:1, b:3} give was {b:2} and now {b:3}.
        if (before->value(it.key()) != it.value()) {
            was.insert(it.key(), before->value(it.key()));
            now.insert(it.key(), it.value());
        }
    }
    if (now.isEmpty())
        return {*before, sent};
    return {was, now};
}

void ChangeRecorder::settle(const QString &key, Pending pending, const std::optional<LinkError> &failure)
{
    // An earlier write to the same key that is still waiting is recorded as sent (no read-back)
    // before the new one takes its place.
    if (const auto earlier = awaitingReadBack.find(key); earlier != awaitingReadBack.end()) {
        const Pending before = earlier->second;
        awaitingReadBack.erase(earlier);
        result(before.seq, before.target, std::nullopt);
    }
    // A failure, or no ReadBackHold held, records the result now.
    if (failure || readBackHolds == 0) {
        result(pending.seq, pending.target, failure);
        return;
    }
    awaitingReadBack[key] = std::move(pending);
}

void ChangeRecorder::settleRead(const QString &key, const QJsonObject &values)
{
    const auto found = awaitingReadBack.find(key);
    if (found == awaitingReadBack.end())
        return;
    const Pending pending = found->second;
    awaitingReadBack.erase(found);
    QJsonObject readBack;
    // Only the fields the write changed are taken from what was read.
    for (const QString &field : pending.fields)
        readBack.insert(field, values.value(field));
    result(pending.seq, pending.target, std::nullopt, readBack);
}

void ChangeRecorder::settleAll()
{
    // The map is emptied before any result is written, and each left entry is recorded once.
    const std::map<QString, Pending> left = std::exchange(awaitingReadBack, {});
    for (const auto &[key, pending] : left)
        result(pending.seq, pending.target, std::nullopt);
}

Outcome<qint64> ChangeRecorder::beginChange(const QString &operation, const QJsonObject &target,
                                            const QJsonValue &before, const QJsonValue &after)
{
    const Outcome<qint64> begun = entry(operation, target, before, after);
    // partOf is set only when the entry was written.
    if (begun)
        partOf = *begun;
    return begun;
}

void ChangeRecorder::endChange(qint64 seq, QJsonObject fields)
{
    // Writes still waiting inside the composite change get their results before its own result is
    // written.
    settleAll();
    partOf.reset();
    fields.insert(QStringLiteral("ref"), seq);
    append(std::move(fields), Audit::Trail::Durability::Flushed);
}

} // namespace Devices
