#pragma once

// Every change to a controller passes here: its entry in the trail, on the disk, before its
// request goes out, and its result after it.
#include "devices/change_journal.h"
#include "devices/link_error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace Devices {

// A change's result as the trail records it: "ok"; "refused" with the controller's "code"
// (a refused password too: the controller said no); "failed" with "error" in words.
QJsonObject resultFields(const std::optional<LinkError> &failure);
// A change that went out but did not end as asked (a job whose read-back differs): failed,
// with why.
QJsonObject failedResult(const QString &why);

// The recorder of one session, touched from the session's thread only.
class ChangeRecorder
{
public:
    ChangeRecorder() = default;
    // What still waits for its read-back is recorded as sent.
    ~ChangeRecorder();
    ChangeRecorder(const ChangeRecorder &) = delete;
    ChangeRecorder &operator=(const ChangeRecorder &) = delete;

    // Without a journal of its own, the recorder writes to ChangeJournal::defaultJournal().
    void setJournal(std::shared_ptr<ChangeJournal> journal);
    ChangeJournal &journal();

    // Who asks for the changes that follow, and why; kept until set again (see
    // ChangeSourceScope).
    void setSource(ChangeSource source) { who = std::move(source); }
    const ChangeSource &source() const { return who; }

    // The controller the entries name, set at each connection: its address and port, or its
    // serial device; null for a transport attached as it is. The name known before is
    // forgotten with it.
    void setController(QJsonValue controller);
    // The controller's name as read from it ("name" of an address and port).
    void setControllerName(const QString &name);
    // Reads the controller's name from it. Where the entries' controller is an address without
    // a name, it is asked once a connection, before the first entry: every entry names its
    // controller, and a change costs many exchanges, the name one. A link that fails under it
    // fails the change before its entry; a refusal leaves the name null.
    void setNameReader(std::function<Outcome<QString>()> readName);
    // The controller as entries name it.
    QJsonValue controller() const;

    // How far an entry goes before its request: on the disk (Synced), so that no power loss
    // leaves a change on the controller without its record. Flushed only where what the sync
    // costs is measured.
    void setEntryDurability(Audit::Trail::Durability durability) { entryDurability = durability; }

    // The entry of a change, on the disk before the request goes out: its seq, or the error
    // (NotRecorded where the trail cannot take it), and then nothing is to be sent.
    Outcome<qint64> entry(const QString &operation, const QJsonObject &target, const QJsonValue &before,
                          const QJsonValue &after);
    // Its result after it; `readBack`, where given, the values as the controller gave them back.
    void result(qint64 seq, const QJsonObject &target, const std::optional<LinkError> &failure,
                const QJsonValue &readBack = QJsonValue::Undefined);

    // A write's "before" and "after": the fields it changes against what was read before, or
    // all it sends where nothing was read. A write that changes nothing (a job's count, sent at
    // every apply) shows what it sent on both sides, which is what the controller held.
    static std::pair<QJsonValue, QJsonObject> changeOf(const std::optional<QJsonObject> &before,
                                                        const QJsonObject &sent);

    // A write whose result may wait for its read-back, under the key of what it wrote.
    struct Pending {
        qint64 seq = 0;
        QJsonObject target;
        QStringList fields;
    };
    // A write's result now (a failure, or nobody reads back), or with what the next read of
    // `key` brings (settleRead) while a ReadBackHold is held. A result still waiting for the
    // same key is recorded as sent first.
    void settle(const QString &key, Pending pending, const std::optional<LinkError> &failure);
    // `values` read of `key`: a write waiting for them has its result with them.
    void settleRead(const QString &key, const QJsonObject &values);
    // Every result still waiting, recorded as sent.
    void settleAll();

    // While one is held, a write's result waits for its read-back; what is not read again by
    // the last release is recorded as sent.
    class ReadBackHold
    {
    public:
        explicit ReadBackHold(ChangeRecorder &recorder) : r(recorder) { ++r.readBackHolds; }
        ~ReadBackHold()
        {
            if (--r.readBackHolds == 0)
                r.settleAll();
        }
        ReadBackHold(const ReadBackHold &) = delete;
        ReadBackHold &operator=(const ReadBackHold &) = delete;

    private:
        ChangeRecorder &r;
    };

    // A change made of several (a job applied): its entry, before them; the entries of the
    // changes until endChange name it as their "part". Its result, `fields` with the result
    // (see resultFields) and what more the change tells, after them.
    Outcome<qint64> beginChange(const QString &operation, const QJsonObject &target, const QJsonValue &before,
                                const QJsonValue &after);
    void endChange(qint64 seq, QJsonObject fields);

private:
    void append(QJsonObject fields, Audit::Trail::Durability durability);

    std::shared_ptr<ChangeJournal> shared;
    ChangeSource who;
    QJsonValue controllerKey;
    bool nameAsked = false;
    std::function<Outcome<QString>()> nameReader;
    Audit::Trail::Durability entryDurability = Audit::Trail::Durability::Synced;
    std::optional<qint64> partOf;
    int readBackHolds = 0;
    std::map<QString, Pending> awaitingReadBack;
};

// Who and why for the changes made in a scope; the source before it again at its end.
class ChangeSourceScope
{
public:
    ChangeSourceScope(ChangeRecorder &recorder, ChangeSource source)
        : r(recorder), before(recorder.source())
    {
        r.setSource(std::move(source));
    }
    ~ChangeSourceScope() { r.setSource(std::move(before)); }
    ChangeSourceScope(const ChangeSourceScope &) = delete;
    ChangeSourceScope &operator=(const ChangeSourceScope &) = delete;

private:
    ChangeRecorder &r;
    ChangeSource before;
};

} // namespace Devices
