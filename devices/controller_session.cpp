#include "devices/controller_session.h"

#include "devices/zt.h"

#include "devices/decimal.h"
#include "devices/record_codecs.h"
#include "devices/reply_framing.h"

#include <QDir>
#include <QFileInfo>

namespace Devices {

namespace {
// A text the controller's messages cannot carry, as the error that refuses it.
std::optional<LinkError> unsendable(const QString &text)
{
    if (const QString why = Protocol::unsendableText(text); !why.isEmpty())
        return LinkError::of(LinkError::Kind::Unsendable, why);
    return std::nullopt;
}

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
    return Protocol::Purge;
}
} // namespace

ControllerSession::ControllerSession(QObject *parent)
    : QObject(parent), link(std::make_unique<ZT>()), zt(*link), pollTimer(this)
{
    qRegisterMetaType<Devices::LinkError>();
    qRegisterMetaType<Devices::status_type>();
    qRegisterMetaType<Devices::ControllerSession::State>();
    // A coarse timer may fire up to 5 % late, and then every poll comes that much later.
    pollTimer.setTimerType(Qt::PreciseTimer);
    pollTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &ControllerSession::pollTick);
}

ControllerSession::~ControllerSession() = default;

const Timeouts &ControllerSession::timeouts() const
{
    return zt.timeouts;
}

void ControllerSession::setTimeouts(const Timeouts &timeouts)
{
    zt.timeouts = timeouts;
}

const Endpoints &ControllerSession::endpoints() const
{
    return zt.endpoints;
}

void ControllerSession::setEndpoints(const Endpoints &endpoints)
{
    zt.endpoints = endpoints;
}

void ControllerSession::setSerialDeviceLister(SerialDeviceLister lister)
{
    zt.serialDeviceLister = std::move(lister);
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
    return zt.EnetConn;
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
    if (linkState.exchange(next) == next)
        return;
    if (next == State::Disconnected || next == State::Connecting) {
        const std::lock_guard hold(knownLock);
        knownNow = Known();
    }
    if (next != State::Connected)
        stopPolling();
    emit stateChanged(next);
}

void ControllerSession::noteFailure(const LinkError &error)
{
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
    if (pollHolds > 0 && --pollHolds == 0 && pollWanted)
        pollTimer.start();
}

void ControllerSession::pollTick()
{
    if (!pollWanted || pollHolds > 0)
        return;
    if (state() != State::Connected)
        return;
    if (!isOpen()) {
        setState(State::Lost);
        emit failed(LinkError::of(LinkError::Kind::Closed));
        return;
    }
    // A refusal leaves the status as it was; only a lost link ends the polling.
    if (zt.EnetConn) {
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
        if (pollWanted && !pollStep)
            pollStep = std::move(step);
    }
    if (pollWanted && pollHolds == 0 && state() == State::Connected)
        pollTimer.start();
}

// ---------------------------------------------------------------------------------
// Exchanges

Outcome<int> ControllerSession::exchange(const QString &request)
{
    zt.clearError();
    zt.msg = request;
    zt.SendMsg(zt.msg);
    const int code = zt.ReceiveMsg();
    if (const auto failed = linkFailure())
        return *failed;
    return code;
}

LinkError ControllerSession::refusal(int code) const
{
    LinkError e = LinkError::of(LinkError::Kind::Refused);
    e.request = zt.shownRequest();
    e.code = code;
    e.received = zt.rcv.toLatin1();
    return e;
}

Outcome<ControllerSession::Reply> ControllerSession::replyTo(const QString &request)
{
    const Outcome<int> code = exchange(request);
    if (!code)
        return code.error();
    return Reply{zt.msg, zt.rcv, *code};
}

// ---------------------------------------------------------------------------------
// Connecting

Outcome<void> ControllerSession::connectTcp(const QString &address, quint16 port, const QString &password)
{
    zt.clearError();
    setState(State::Connecting);
    if (zt.Connect(true, address, port, password) == Protocol::NoReply) {
        setState(State::Disconnected);
        return zt.lastError() ? *zt.lastError() : LinkError::of(LinkError::Kind::ConnectFailed);
    }
    setState(State::LoggingIn);
    const int code = zt.ReceiveMsg();
    const auto logoutAndClose = [this] {
        if (zt.isOpen()) {
            zt.msg = QLatin1String(Protocol::Logout);
            zt.SendMsg(zt.msg);
            zt.ReceiveMsg();
        }
        zt.Disconnect();
        setState(State::Disconnected);
    };
    if (const auto &failed = zt.lastError()) {
        const LinkError error = *failed;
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
    LinkError e = LinkError::of(LinkError::Kind::WrongPassword);
    e.code = code;
    return e;
}

Outcome<void> ControllerSession::connectSerial(int port)
{
    zt.clearError();
    setState(State::Connecting);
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
    if (zt.EnetConn && zt.isOpen()) {
        if (const Outcome<int> code = exchange(QLatin1String(Protocol::Logout)); !code)
            result = code.error();
    }
    disconnect();
    return result;
}

void ControllerSession::disconnect()
{
    zt.Disconnect();
    setState(State::Disconnected);
}

// ---------------------------------------------------------------------------------
// Requests

std::optional<LinkError> ControllerSession::ask(const std::function<void()> &request)
{
    zt.clearError();
    request();
    if (const auto failed = linkFailure())
        return *failed;
    if (zt.lastResultCode() != 0)
        return refusal(zt.lastResultCode());
    return std::nullopt;
}

Outcome<ControllerSession::Status> ControllerSession::status()
{
    Status now;
    if (const auto failed = ask([&] { now = zt.reqStatusInfo(); }))
        return *failed;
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
    Identity read;
    if (const auto failed = ask([&] { read = zt.reqVersionInfo(); }))
        return *failed;
    const std::lock_guard hold(knownLock);
    knownNow.identity = read;
    return read;
}

Outcome<QStringList> ControllerSession::printFiles()
{
    if (const auto failed = ask([this] { zt.reqFileDir(); }))
        return *failed;
    // Pairs of fields; the second of each is a file name.
    const QStringList fields = zt.dataFields();
    QStringList names;
    for (qsizetype i = 1; i < fields.size(); i += 2)
        names << fields.at(i);
    const std::lock_guard hold(knownLock);
    knownNow.files = names;
    return names;
}

Outcome<QList<ControllerSession::ObjectEntry>> ControllerSession::objects()
{
    if (const auto failed = ask([this] { zt.reqObjectList(); }))
        return *failed;
    // Four fields to an object: a tag, the kind, the number, the name. A number that does
    // not parse reads as 0.
    const QStringList fields = zt.dataFields();
    QList<ObjectEntry> entries;
    for (qsizetype i = 0; i < fields.size(); i += 4) {
        entries.append({parseInt32(fields.value(i + 1)).value_or(0), parseInt32(fields.value(i + 2)).value_or(0),
                        fields.value(i + 3)});
    }
    const std::lock_guard hold(knownLock);
    knownNow.objects = entries;
    return entries;
}

Outcome<ControllerSession::Object> ControllerSession::readObject(qint32 kind, qint32 number)
{
    zt.clearError();
    // Each object from a record of its own: a key its reply lacks must not show what another
    // object held.
    const std::optional<Object> read = zt.GetObjectData(kind, number, Object());
    if (const auto failed = linkFailure())
        return *failed;
    if (!read)
        return refusal(zt.lastResultCode());
    return *read;
}

Outcome<void> ControllerSession::writeObject(qint32 kind, qint32 number, const Object &object)
{
    zt.clearError();
    zt.SetObjectData(kind, number, object);
    if (const auto failed = linkFailure())
        return *failed;
    return {};
}

Outcome<ControllerSession::Parameters> ControllerSession::readParameters()
{
    zt.clearError();
    const std::optional<Parameters> read = zt.GetParmsData(lastParameters);
    if (const auto failed = linkFailure())
        return *failed;
    if (!read)
        return refusal(zt.lastResultCode());
    lastParameters = *read;
    return *read;
}

Outcome<void> ControllerSession::writeParameters(const Parameters &parameters)
{
    zt.clearError();
    lastParameters = parameters;
    zt.SetParmsData(parameters);
    if (const auto failed = linkFailure())
        return *failed;
    return {};
}

Outcome<void> ControllerSession::sendEach(const QStringList &messages)
{
    for (const QString &message : messages) {
        const Outcome<int> code = exchange(message);
        if (!code)
            return code.error();
        if (*code != 0)
            return refusal(*code);
    }
    return {};
}

Outcome<void> ControllerSession::writeObjectFields(qint32 kind, qint32 number, const Object &object,
                                                   const QStringList &fields)
{
    const std::variant<QStringList, QString> messages = objectSetMessages(kind, number, object, fields);
    if (const QString *why = std::get_if<QString>(&messages))
        return LinkError::of(LinkError::Kind::Unsendable, *why);
    return sendEach(std::get<QStringList>(messages));
}

Outcome<void> ControllerSession::writeParameterFields(const Parameters &parameters, const QStringList &fields)
{
    return sendEach(parmsSetMessages(parameters, fields));
}

Outcome<void> ControllerSession::selectFile(const QString &name, bool stopFirst)
{
    if (const auto refused = unsendable(name))
        return *refused;
    if (stopFirst) {
        if (const Outcome<int> stopped = exchange(QLatin1String(Protocol::StopPrint)); !stopped)
            return stopped.error();
    }
    const Outcome<int> code = exchange(QLatin1String(Protocol::SelectFilePrefix) + name + Protocol::MessageEnd);
    if (!code)
        return code.error();
    if (*code != 0)
        return refusal(*code);
    return {};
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
    if (const auto refused = unsendable(message.chopped(message.endsWith(Protocol::MessageEnd) ? 1 : 0)))
        return *refused;
    Outcome<Reply> reply = replyTo(message);
    if (reply && reply->code != 0)
        return refusal(reply->code);
    return reply;
}

Outcome<ControllerSession::Reply> ControllerSession::demoParameter()
{
    return replyTo(QLatin1String(Protocol::DemoParameter));
}

Outcome<ControllerSession::Reply> ControllerSession::waitNextPrint()
{
    return replyTo(QLatin1String(Protocol::WaitNext));
}

// ---------------------------------------------------------------------------------
// Upload

QString ControllerSession::fontFileFor(const QString &printFile)
{
    const QFileInfo chosen(printFile);
    return chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".fnt"));
}

QString ControllerSession::storedName(const QString &path)
{
    return QFileInfo(path).fileName().section(u'.', 0, 0).toUpper();
}

void ControllerSession::setUploadProgress(std::function<void(const QString &, qint64, qint64)> progress)
{
    uploadProgress = std::move(progress);
}

std::optional<LinkError> ControllerSession::missingFontFile(const QString &printFile)
{
    if (QFileInfo(fontFileFor(printFile)).isFile())
        return std::nullopt;
    LinkError e = LinkError::of(LinkError::Kind::NoFontFile);
    e.file = QDir::toNativeSeparators(printFile);
    return e;
}

Outcome<void> ControllerSession::uploadPrintFile(const QString &path)
{
    if (const auto missing = missingFontFile(path))
        return *missing;
    for (const QString &file : {path, fontFileFor(path)}) {
        if (const Outcome<void> sent = uploadOne(file); !sent)
            return sent;
    }
    return {};
}

Outcome<void> ControllerSession::uploadOne(const QString &path)
{
    zt.clearError();
    const QString shown = QFileInfo(path).fileName();
    if (uploadProgress)
        zt.setUploadProgress([this, shown](qint64 sent, qint64 total) { uploadProgress(shown, sent, total); });
    const int result = zt.SendFile(path);
    zt.setUploadProgress({});
    if (const auto failed = linkFailure())
        return *failed;
    if (result == 0)
        return {};
    LinkError e = LinkError::of(LinkError::Kind::Refused);
    e.request = zt.shownRequest();
    if (!zt.res.startsWith(QLatin1String(Protocol::UploadGoAhead))) {
        // The announcement was answered with something other than the go-ahead.
        e.received = zt.res.toLatin1();
        ReplyFraming answer(e.received);
        e.code = answer.resultCode().value_or(Protocol::NoReply);
    } else {
        e.received = zt.rcv.toLatin1();
        e.code = result;
    }
    return e;
}

} // namespace Devices
