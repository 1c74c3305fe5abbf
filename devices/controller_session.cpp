/*
 * Wraps one ZT link as a QObject that connects, exchanges, reads and writes records, sends print
 * commands, uploads files and polls. Every state change goes through setState: Disconnected or
 * Connecting clears the cached Known, any state but Connected stops polling, and stateChanged is
 * emitted. Each change (object or parameter write, file select, command, demo, upload) gets a
 * ChangeRecorder entry before its request and a result after. Writes compare against what was last
 * read (objectsRead, lastParameters) to record before and after, and settle against the next read
 * of the same key. Known is copied out under knownLock.
 */
#include "devices/controller_session.h"

#include "devices/zt.h"

#include "devices/decimal.h"
#include "devices/print_file_names.h"
#include "devices/record_codecs.h"
#include "devices/record_fields.h"
#include "devices/reply_framing.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace Devices {

namespace {
// A text the controller's messages cannot carry, as the error that refuses it.
std::optional<LinkError> unsendable(const QString &text)
{
    // An empty reason means the text can be sent.
    if (const QString why = Protocol::unsendableText(text); !why.isEmpty())
        return LinkError::of(LinkError::Kind::Unsendable, why);
    return std::nullopt;
}

// The named fields of a record as JSON, in the record's order.
template <typename Record, typename Field>
QJsonObject valuesOf(const Record &record, const std::vector<Field> &all, const QStringList &names)
{
    QJsonObject values;
    for (const Field &f : all) {
        // Only the listed names are taken; a name with no matching field is ignored.
        if (names.contains(QLatin1String(f.name)))
            values.insert(QLatin1String(f.name), jsonValue(record, f.member));
    }
    return values;
}

template <typename Record, typename Field>
void copyFields(Record &to, const Record &from, const std::vector<Field> &all, const QStringList &names)
{
    for (const Field &f : all) {
        if (names.contains(QLatin1String(f.name)))
            std::visit([&](auto member) { to.*member = from.*member; }, f.member);
    }
}

// The failure an outcome carries, if any, as a change's result takes it.
template <typename T>
std::optional<LinkError> failureOf(const Outcome<T> &outcome)
{
    return outcome ? std::nullopt : std::optional(outcome.error());
}

QString objectKey(qint32 kind, qint32 number)
{
    // For example, kind 3 and number 12 give "object 3 12"; settle and settleRead pair a write
    // with its read-back through this key.
    return QStringLiteral("object %1 %2").arg(kind).arg(number);
}

QJsonObject objectTarget(qint32 kind, qint32 number)
{
    const std::optional<ObjectKind> known = objectKindFrom(kind);
    // A kind the code does not know is kept as its number.
    return {{QStringLiteral("kind"), known ? QJsonValue(objectKindName(*known)) : QJsonValue(kind)},
            {QStringLiteral("number"), number}};
}

const QString ParametersKey = QStringLiteral("parameters");

const char *commandText(ControllerSession::PrintCommand which)
{
    switch (which) {
    case ControllerSession::PrintCommand::Start:
        return Protocol::StartPrint;
    case ControllerSession::PrintCommand::Stop:
        return Protocol::StopPrint;
    case ControllerSession::PrintCommand::UpdateBuffer:
        return Protocol::UpdateBuffer;
    case ControllerSession::PrintCommand::Purge:
        break;
    }
    // Purge, and any value outside the enumerators, gives the purge message.
    return Protocol::Purge;
}
} // namespace

ControllerSession::ControllerSession(QObject *parent)
    : QObject(parent), link(std::make_unique<ZT>()), zt(*link), pollTimer(this)
{
    // Registering these types lets them travel through queued signal connections.
    qRegisterMetaType<Devices::LinkError>();
    qRegisterMetaType<Devices::status_type>();
    qRegisterMetaType<Devices::ControllerSession::State>();
    // A coarse timer may fire up to 5 % late, and then every poll comes that much later.
    pollTimer.setTimerType(Qt::PreciseTimer);
    // Single-shot: pollTick starts it again only after its exchanges, so the interval counts from
    // the end of each tick and ticks never pile up behind a slow reply.
    pollTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &ControllerSession::pollTick);
    // The recorder calls this before the first entry of a connection; identity() also stores the
    // name it reads.
    changes.setNameReader([this]() -> Outcome<QString> {
        const Outcome<Identity> read = identity();
        if (!read)
            return read.error();
        return read->deviceName;
    });
}

ControllerSession::~ControllerSession() = default;

const Timeouts &ControllerSession::timeouts() const
{
    return zt.timeouts();
}

void ControllerSession::setTimeouts(const Timeouts &timeouts)
{
    zt.setTimeouts(timeouts);
}

const Endpoints &ControllerSession::endpoints() const
{
    return zt.endpoints();
}

void ControllerSession::setEndpoints(const Endpoints &endpoints)
{
    zt.setEndpoints(endpoints);
}

void ControllerSession::setSerialDeviceLister(SerialDeviceLister lister)
{
    zt.setSerialDeviceLister(std::move(lister));
}

void ControllerSession::setTrafficObserver(TrafficObserver observer)
{
    zt.setTrafficObserver(std::move(observer));
}

void ControllerSession::setReporter(std::function<void(const LinkError &)> reporter)
{
    zt.setReporter(std::move(reporter));
}

bool ControllerSession::isOpen() const
{
    return zt.isOpen();
}

bool ControllerSession::overTcp() const
{
    return zt.overTcp();
}

// ---------------------------------------------------------------------------------
// What the session knows

ControllerSession::Known ControllerSession::known() const
{
    const std::lock_guard hold(knownLock);
    return knownNow;
}

void ControllerSession::attach(std::unique_ptr<Transport> transport)
{
    zt.attach(std::move(transport));
    setState(zt.isOpen() ? State::Connected : State::Disconnected);
}

void ControllerSession::cancel()
{
    zt.interrupt();
}

void ControllerSession::setState(State next)
{
    // The call returns the state before; setting the same state again does nothing and emits no
    // signal.
    if (linkState.exchange(next) == next)
        return;
    if (next == State::Disconnected || next == State::Connecting) {
        const std::lock_guard hold(knownLock);
        // What was known belonged to the earlier connection.
        knownNow = Known();
    }
    if (next != State::Connected)
        stopPolling();
    emit stateChanged(next);
}

void ControllerSession::noteFailure(const LinkError &error)
{
    // Only a Connected session turns Lost; failures while connecting or logging in leave the state
    // to the caller.
    if (error.linkLost() && state() == State::Connected)
        setState(State::Lost);
}

std::optional<LinkError> ControllerSession::linkFailure()
{
    const std::optional<LinkError> failed = zt.lastError();
    if (failed)
        noteFailure(*failed);
    return failed;
}

void ControllerSession::rememberStatus(const Status &now)
{
    {
        const std::lock_guard hold(knownLock);
        // An unchanged status emits nothing. The signal goes out after the lock is released, so a
        // slot can call known().
        if (knownNow.status == now)
            return;
        knownNow.status = now;
    }
    emit statusChanged();
}

// ---------------------------------------------------------------------------------
// Polling

void ControllerSession::startPolling(std::chrono::milliseconds interval, PollStep step)
{
    pollStep = std::move(step);
    pollTimer.setInterval(interval);
    pollWanted = true;
    // While held, only the wish is recorded; the last releasePolling starts the timer.
    if (pollHolds == 0)
        pollTimer.start();
}

void ControllerSession::stopPolling()
{
    pollWanted = false;
    pollStep = {};
    pollTimer.stop();
}

void ControllerSession::holdPolling()
{
    ++pollHolds;
    pollTimer.stop();
}

void ControllerSession::releasePolling()
{
    // Holds nest: the timer restarts only at the last release, and only if polling is still
    // wanted.
    if (pollHolds > 0 && --pollHolds == 0 && pollWanted)
        pollTimer.start();
}

void ControllerSession::pollTick()
{
    if (!pollWanted || pollHolds > 0)
        return;
    if (state() != State::Connected)
        return;
    // A closed link under a Connected session turns it Lost and reports Closed.
    if (!isOpen()) {
        setState(State::Lost);
        emit failed(LinkError::of(LinkError::Kind::Closed));
        return;
    }
    // A refusal leaves the status as it was; only a lost link ends the polling.
    if (zt.overTcp()) {
        if (const Outcome<Status> now = status(); !now && now.error().linkLost()) {
            emit failed(now.error());
            return;
        }
    }
    if (pollStep && state() == State::Connected) {
        // The step may end the polling (a lost link), which lets go of the step: it is held
        // here until it returns.
        PollStep step = std::exchange(pollStep, {});
        step(*this);
        // The step is put back unless polling stopped or startPolling set a new step meanwhile.
        if (pollWanted && !pollStep)
            pollStep = std::move(step);
    }
    // The next tick is armed only if polling is still wanted, unheld and connected after the step.
    if (pollWanted && pollHolds == 0 && state() == State::Connected)
        pollTimer.start();
}

// ---------------------------------------------------------------------------------
// Exchanges

Outcome<int> ControllerSession::exchange(const QString &request)
{
    const Outcome<Reply> reply = replyTo(request);
    if (!reply)
        return reply.error();
    return reply->code;
}

LinkError ControllerSession::refusal(int code) const
{
    LinkError e = LinkError::of(LinkError::Kind::Refused);
    // The refusal carries the request and reply ZT last saw, so the error shows what was asked and
    // answered.
    e.request = zt.shownRequest();
    e.code = code;
    e.received = zt.lastReply().text.toLatin1();
    return e;
}

Outcome<ControllerSession::Reply> ControllerSession::replyTo(const QString &request)
{
    const Outcome<Devices::Reply> reply = zt.exchange(request, zt.replyBound());
    if (!reply) {
        // A lost link turns a Connected session Lost before the error goes back.
        noteFailure(reply.error());
        return reply.error();
    }
    // A nonzero code comes back as it is; ask() is what turns it into a refusal.
    return Reply{request, reply->text, reply->code};
}

// ---------------------------------------------------------------------------------
// Connecting

Outcome<void> ControllerSession::connectTcp(const QString &address, quint16 port, const QString &password)
{
    zt.clearError();
    setState(State::Connecting);
    // The controller is set before connecting, so entries made on this connection name it; its
    // name is forgotten until read again.
    changes.setController(QJsonObject{{QStringLiteral("address"), address}, {QStringLiteral("port"), port}});
    // Connecting ends with the login's exchange; a failure before it leaves nothing open.
    const int code = zt.Connect(true, address, port, password);
    // ConnectFailed and Unsendable leave nothing open. Any other error here came from the login
    // exchange, after the connection was made.
    if (const auto &failed = zt.lastError();
        failed && (failed->kind == LinkError::Kind::ConnectFailed || failed->kind == LinkError::Kind::Unsendable)) {
        setState(State::Disconnected);
        return *failed;
    }
    setState(State::LoggingIn);
    const auto logoutAndClose = [this] {
        if (zt.isOpen())
            (void)zt.exchange(QLatin1String(Protocol::Logout), zt.replyBound());
        zt.Disconnect();
        setState(State::Disconnected);
    };
    if (const auto &failed = zt.lastError()) {
        const LinkError error = *failed;
        // logoutAfterUnansweredLogin decides whether a logout is sent before closing or the link
        // is closed at once.
        if (logoutAfterUnansweredLogin)
            logoutAndClose();
        else
            disconnect();
        return error;
    }
    if (code == Protocol::LoginAccepted) {
        setState(State::Connected);
        return {};
    }
    // Refused: logged out, so that the controller frees the connection at once.
    logoutAndClose();
    // WrongPassword keeps the controller's code; resultFields records it as refused.
    LinkError e = LinkError::of(LinkError::Kind::WrongPassword);
    e.code = code;
    return e;
}

Outcome<void> ControllerSession::connectSerial(int port)
{
    zt.clearError();
    setState(State::Connecting);
    // Port numbers count from 0, so port 0 is named "COM1".
    changes.setController(QStringLiteral("COM%1").arg(port + 1));
    // NoReply means the port did not open; PortNotAvailable stands in when ZT set no error.
    if (zt.Connect(false, QString(), port, QString()) == Protocol::NoReply) {
        setState(State::Disconnected);
        return zt.lastError() ? *zt.lastError() : LinkError::of(LinkError::Kind::PortNotAvailable);
    }
    setState(State::Connected);
    return {};
}

Outcome<void> ControllerSession::connectSerial(const QString &device)
{
    zt.clearError();
    setState(State::Connecting);
    // The device path is recorded with the platform's native separators.
    changes.setController(QDir::toNativeSeparators(device));
    if (zt.ConnectDevice(device) == Protocol::NoReply) {
        setState(State::Disconnected);
        return zt.lastError() ? *zt.lastError() : LinkError::of(LinkError::Kind::PortNotAvailable);
    }
    setState(State::Connected);
    return {};
}

Outcome<void> ControllerSession::logout()
{
    Outcome<void> result;
    // Logout is sent only over an open TCP link. Its failure is returned, but the link is closed
    // all the same.
    if (zt.overTcp() && zt.isOpen()) {
        if (const Outcome<int> code = exchange(QLatin1String(Protocol::Logout)); !code)
            result = code.error();
    }
    disconnect();
    return result;
}

void ControllerSession::disconnect()
{
    // Waiting results are recorded as sent before the caches go, so the next connection compares
    // against nothing from this one.
    changes.settleAll();
    objectsRead.clear();
    parametersRead = false;
    zt.Disconnect();
    setState(State::Disconnected);
}

// ---------------------------------------------------------------------------------
// Requests

Outcome<ControllerSession::Reply> ControllerSession::ask(const QString &request)
{
    Outcome<Reply> reply = replyTo(request);
    // A reply with a nonzero code becomes a refusal, so callers see only result 0 as success.
    if (reply && reply->code != 0)
        return refusal(reply->code);
    return reply;
}

Outcome<ControllerSession::Status> ControllerSession::status()
{
    // Shared, not built anew for every poll.
    static const QString request = QLatin1String(Protocol::StatusRequest);
    const Outcome<Reply> reply = ask(request);
    if (!reply)
        return reply.error();
    // rememberStatus emits statusChanged only when the decoded status differs from the one kept.
    const Status now = statusDecoding.decode({reply->text, reply->code});
    rememberStatus(now);
    return now;
}

void ControllerSession::poll()
{
    const Outcome<Status> now = status();
    if (now)
        emit statusRead(*now);
    else
        emit failed(now.error());
}

Outcome<ControllerSession::Identity> ControllerSession::identity()
{
    // Both are asked whatever the first brought; the first failure, or the name's refusal.
    const Outcome<Reply> version = replyTo(QLatin1String(Protocol::VersionRequest));
    const Outcome<Reply> name = replyTo(QLatin1String(Protocol::DeviceNameRequest));
    if (!version)
        return version.error();
    if (!name)
        return name.error();
    if (name->code != 0)
        return refusal(name->code);
    Identity read;
    ReplyReader versionReader(version->text);
    read.version = decodeVersion(versionReader);
    read.deviceName = ReplyReader(name->text).SearchNextMsg(QLatin1String(Protocol::DeviceNameKey));
    // Later entries name the controller by what was just read.
    changes.setControllerName(read.deviceName);
    const std::lock_guard hold(knownLock);
    knownNow.identity = read;
    return read;
}

Outcome<QStringList> ControllerSession::printFiles()
{
    const Outcome<Reply> reply = ask(QLatin1String(Protocol::DirRequest));
    if (!reply)
        return reply.error();
    // Pairs of fields; the second of each is a file name.
    const QStringList fields = ReplyReader(reply->text).dataFields();
    QStringList names;
    // Fields [x, A, y, B] give names [A, B]; an odd trailing field is dropped.
    for (qsizetype i = 1; i < fields.size(); i += 2)
        names << fields.at(i);
    const std::lock_guard hold(knownLock);
    knownNow.files = names;
    return names;
}

Outcome<QList<ControllerSession::ObjectEntry>> ControllerSession::objects()
{
    const Outcome<Reply> reply = ask(QLatin1String(Protocol::ObjectListRequest));
    if (!reply)
        return reply.error();
    // Four fields to an object: a tag, the kind, the number, the name. A number that does
    // not parse reads as 0.
    const QStringList fields = ReplyReader(reply->text).dataFields();
    QList<ObjectEntry> entries;
    for (qsizetype i = 0; i < fields.size(); i += 4) {
        // Fields [t, 2, 5, Logo] give kind 2, number 5 and name "Logo"; a short last group reads
        // missing fields as empty.
        entries.append({parseInt32(fields.value(i + 1)).value_or(0), parseInt32(fields.value(i + 2)).value_or(0),
                        fields.value(i + 3)});
    }
    const std::lock_guard hold(knownLock);
    knownNow.objects = entries;
    return entries;
}

Outcome<ControllerSession::Object> ControllerSession::readObject(qint32 kind, qint32 number)
{
    const Outcome<Reply> reply = ask(Protocol::objectDataRequest(kind, number));
    if (!reply)
        return reply.error();
    // Each object from a record of its own: a key its reply lacks must not show what another
    // object held.
    ReplyReader reader(reply->text);
    const Object read = decodeObject(reader, kind, Object());
    // The cache lets the next write record its before values; settleRead completes a write waiting
    // on this key.
    objectsRead[{kind, number}] = read;
    changes.settleRead(objectKey(kind, number), valuesOf(read, objectFields(), objectWrittenFields(kind)));
    return read;
}

Outcome<ControllerSession::Parameters> ControllerSession::readParameters()
{
    const Outcome<Reply> reply = ask(QLatin1String(Protocol::ParametersRequest));
    if (!reply)
        return reply.error();
    ReplyReader reader(reply->text);
    // Unlike objects, parameters are decoded over the last ones, so a key the reply lacks keeps
    // its earlier value.
    lastParameters = decodeParms(reader, lastParameters);
    parametersRead = true;
    changes.settleRead(ParametersKey, valuesOf(lastParameters, parmsFields(), parmsWrittenFields()));
    return lastParameters;
}

Outcome<void> ControllerSession::writeObject(qint32 kind, qint32 number, const Object &object)
{
    // A whole object sends every written field and goes on past refusals.
    return writeObjectAs(kind, number, object, objectWrittenFields(kind), false);
}

Outcome<void> ControllerSession::writeObjectFields(qint32 kind, qint32 number, const Object &object,
                                                   const QStringList &fields)
{
    // Selected fields stop at the first refusal and return it.
    return writeObjectAs(kind, number, object, fields, true);
}

Outcome<void> ControllerSession::writeObjectAs(qint32 kind, qint32 number, const Object &object,
                                               QStringList fields, bool firstRefusalEnds)
{
    // Messages are built before anything is recorded, so unsendable text is refused with no entry.
    const std::variant<QStringList, QString> messages = objectSetMessages(kind, number, object, fields);
    if (const QString *why = std::get_if<QString>(&messages))
        return LinkError::of(LinkError::Kind::Unsendable, *why);
    // The content of a barcode is switched with its barcode: its activation is not sent.
    if (object.Barcode)
        fields.removeAll(QStringLiteral("Active"));
    const auto read = objectsRead.find({kind, number});
    const std::optional<QJsonObject> before =
        read == objectsRead.end() ? std::nullopt
                                  : std::optional(valuesOf(read->second, objectFields(), fields));
    const QJsonObject sent = valuesOf(object, objectFields(), fields);
    const auto [was, now] = ChangeRecorder::changeOf(before, sent);
    const QJsonObject target = objectTarget(kind, number);
    const Outcome<qint64> entry = changes.entry(QStringLiteral("object"), target, was, now);
    if (!entry)
        return entry.error();
    const Outcome<std::optional<LinkError>> outcome = sendAll(std::get<QStringList>(messages), firstRefusalEnds);
    // A link error comes as the outcome's error and a refusal inside its value; either one fails
    // the write's result.
    const std::optional<LinkError> failure = outcome ? *outcome : std::optional(outcome.error());
    // What a refused or failed write left on the controller is not known until read again.
    if (failure || read == objectsRead.end())
        objectsRead.erase({kind, number});
    else
        copyFields(read->second, object, objectFields(), fields);
    // Only the changed keys (now.keys()) are compared when the object is read back.
    changes.settle(objectKey(kind, number), {*entry, target, now.keys()}, failure);
    if (!outcome)
        return outcome.error();
    // A whole object's refused messages do not fail it: what was taken is read back.
    if (firstRefusalEnds && *outcome)
        return **outcome;
    return {};
}

Outcome<void> ControllerSession::writeParameters(const Parameters &parameters)
{
    return writeParametersAs(parameters, parmsWrittenFields(), false);
}

Outcome<void> ControllerSession::writeParameterFields(const Parameters &parameters, const QStringList &fields)
{
    return writeParametersAs(parameters, fields, true);
}

Outcome<void> ControllerSession::writeParametersAs(const Parameters &parameters, const QStringList &fields,
                                                   bool firstRefusalEnds)
{
    // Before values exist only if the parameters were read on this connection.
    const std::optional<QJsonObject> before =
        parametersRead ? std::optional(valuesOf(lastParameters, parmsFields(), fields)) : std::nullopt;
    const QJsonObject sent = valuesOf(parameters, parmsFields(), fields);
    const auto [was, now] = ChangeRecorder::changeOf(before, sent);
    const QJsonObject target{{QStringLiteral("kind"), QStringLiteral("parameters")}};
    const Outcome<qint64> entry = changes.entry(QStringLiteral("parameters"), target, was, now);
    if (!entry)
        return entry.error();
    if (!firstRefusalEnds)
        lastParameters = parameters; // the next read is decoded over what was sent
    else
        copyFields(lastParameters, parameters, parmsFields(), fields);
    const Outcome<std::optional<LinkError>> outcome = sendAll(parmsSetMessages(parameters, fields), firstRefusalEnds);
    const std::optional<LinkError> failure = outcome ? *outcome : std::optional(outcome.error());
    // After a failure the kept values cannot be trusted; the next write records no before until
    // the parameters are read again.
    if (failure)
        parametersRead = false;
    changes.settle(ParametersKey, {*entry, target, now.keys()}, failure);
    if (!outcome)
        return outcome.error();
    if (firstRefusalEnds && *outcome)
        return **outcome;
    return {};
}

Outcome<std::optional<LinkError>> ControllerSession::sendAll(const QStringList &messages, bool firstRefusalEnds)
{
    // Only the first refusal is kept. A link error returns at once and takes precedence over any
    // refusal.
    std::optional<LinkError> refused;
    for (const QString &message : messages) {
        const Outcome<int> code = exchange(message);
        if (!code)
            return code.error();
        if (*code != 0 && !refused) {
            refused = refusal(*code);
            if (firstRefusalEnds)
                break;
        }
    }
    return refused;
}

Outcome<void> ControllerSession::selectFile(const QString &name, bool stopFirst)
{
    if (const auto refused = unsendable(name))
        return *refused;
    if (stopFirst) {
        // Its refusal is no concern (a controller that is not printing may refuse it).
        if (const Outcome<Reply> stopped = recordedCommand(commandMessage(PrintCommand::Stop));
            !stopped && (stopped.error().linkLost() || stopped.error().kind == LinkError::Kind::NotRecorded))
            return stopped.error();
    }
    std::optional<QJsonObject> before;
    {
        const std::lock_guard hold(knownLock);
        // The before value is the selected file from the last status read; with no status known it
        // is null.
        if (knownNow.status)
            before = QJsonObject{{QStringLiteral("file"), knownNow.status->selectedFile}};
    }
    const QJsonObject target{{QStringLiteral("file"), name}};
    const Outcome<qint64> entry = changes.entry(QStringLiteral("select"), target, before ? QJsonValue(*before) : QJsonValue(), target);
    if (!entry)
        return entry.error();
    const Outcome<int> code = exchange(QLatin1String(Protocol::SelectFilePrefix) + name + Protocol::MessageEnd);
    // Another file brings other objects.
    objectsRead.clear();
    Outcome<void> result;
    if (!code)
        result = code.error();
    else if (*code != 0)
        result = refusal(*code);
    changes.result(*entry, target, failureOf(result));
    return result;
}

QString ControllerSession::commandMessage(PrintCommand which)
{
    return QLatin1String(commandText(which));
}

Outcome<ControllerSession::Reply> ControllerSession::command(PrintCommand which)
{
    return command(commandMessage(which));
}

Outcome<ControllerSession::Reply> ControllerSession::command(const QString &message)
{
    // One trailing MessageEnd is dropped before the check, so only the message's own text is
    // judged.
    if (const auto refused = unsendable(message.chopped(message.endsWith(Protocol::MessageEnd) ? 1 : 0)))
        return *refused;
    return recordedCommand(message);
}

Outcome<ControllerSession::Reply> ControllerSession::recordedCommand(const QString &message)
{
    QJsonObject target{{QStringLiteral("message"), message}};
    for (const PrintCommand which :
         {PrintCommand::Start, PrintCommand::Stop, PrintCommand::UpdateBuffer, PrintCommand::Purge}) {
        // A known command is recorded by its name, anything else by its text.
        if (message == commandMessage(which))
            target = {{QStringLiteral("command"), commandName(which)}};
    }
    const Outcome<qint64> entry = changes.entry(QStringLiteral("command"), target, QJsonValue(), QJsonValue());
    if (!entry)
        return entry.error();
    Outcome<Reply> reply = replyTo(message);
    if (reply && reply->code != 0)
        reply = refusal(reply->code);
    changes.result(*entry, target, failureOf(reply));
    return reply;
}

QString ControllerSession::commandName(PrintCommand which)
{
    switch (which) {
    case PrintCommand::Start:
        return QStringLiteral("start");
    case PrintCommand::Stop:
        return QStringLiteral("stop");
    case PrintCommand::UpdateBuffer:
        return QStringLiteral("update");
    case PrintCommand::Purge:
        break;
    }
    return QStringLiteral("purge");
}

Outcome<ControllerSession::Reply> ControllerSession::demoParameter()
{
    const QJsonObject target{{QStringLiteral("message"), QLatin1String(Protocol::DemoParameter)}};
    const Outcome<qint64> entry = changes.entry(QStringLiteral("demo"), target, QJsonValue(), QJsonValue());
    if (!entry)
        return entry.error();
    const Outcome<Reply> reply = replyTo(QLatin1String(Protocol::DemoParameter));
    // The demonstration logs a refusal and goes on; the trail tells it as one.
    std::optional<LinkError> failure;
    if (!reply)
        failure = reply.error();
    else if (reply->code != 0)
        failure = refusal(reply->code);
    changes.result(*entry, target, failure);
    // The raw reply is returned, so a nonzero code reaches the caller as a Reply while the trail
    // records it as a refusal.
    return reply;
}

Outcome<ControllerSession::Reply> ControllerSession::waitNextPrint()
{
    // Waiting changes nothing on the controller, so it gets no entry.
    return replyTo(QLatin1String(Protocol::WaitNext));
}

// ---------------------------------------------------------------------------------
// Upload

void ControllerSession::setUploadProgress(std::function<void(const QString &, qint64, qint64)> progress)
{
    uploadProgress = std::move(progress);
}

Outcome<void> ControllerSession::uploadPrintFile(const QString &path)
{
    // A missing font file stops the upload before any entry.
    if (const auto missing = missingFontFile(path))
        return *missing;
    const QJsonObject target{{QStringLiteral("file"), storedName(path)}};
    QJsonObject sent{{QStringLiteral("file"), QFileInfo(path).fileName()},
                     {QStringLiteral("bytes"), QFileInfo(path).size()},
                     {QStringLiteral("font"), QFileInfo(fontFileFor(path)).fileName()},
                     {QStringLiteral("fontBytes"), QFileInfo(fontFileFor(path)).size()}};
    const Outcome<qint64> entry = changes.entry(QStringLiteral("upload"), target, QJsonValue(), sent);
    if (!entry)
        return entry.error();
    Outcome<void> result;
    // The print file goes first, then its font; the first failure stops, so the font is not sent
    // after a failed print file.
    for (const QString &file : {path, fontFileFor(path)}) {
        if (result = uploadOne(file); !result)
            break;
    }
    changes.result(*entry, target, failureOf(result));
    return result;
}

Outcome<void> ControllerSession::uploadOne(const QString &path)
{
    zt.clearError();
    const QString shown = QFileInfo(path).fileName();
    if (uploadProgress)
        zt.setUploadProgress([this, shown](qint64 sent, qint64 total) { uploadProgress(shown, sent, total); });
    const int result = zt.SendFile(path);
    zt.setUploadProgress({});
    // A link failure takes precedence over the result code.
    if (const auto failed = linkFailure())
        return *failed;
    if (result == 0)
        return {};
    LinkError e = LinkError::of(LinkError::Kind::Refused);
    e.request = zt.shownRequest();
    // When the go-ahead never came, the code is parsed from that answer (NoReply if it has none);
    // otherwise the code is SendFile's result, with the last reply as received.
    if (!zt.uploadAnswer().startsWith(QLatin1String(Protocol::UploadGoAhead))) {
        // The announcement was answered with something other than the go-ahead.
        e.received = zt.uploadAnswer().toLatin1();
        ReplyFraming answer(e.received);
        e.code = answer.resultCode().value_or(Protocol::NoReply);
    } else {
        e.received = zt.lastReply().text.toLatin1();
        e.code = result;
    }
    return e;
}

} // namespace Devices
