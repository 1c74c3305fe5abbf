#include "devices/zt.h"

#include "devices/reply_framing.h"
#include "devices/serial_port.h"

#include <algorithm>

namespace Devices {

using namespace std::chrono;

ZT::ZT()
{
    timer2.setSingleShot(false);
    QObject::connect(&timer2, &QTimer::timeout, &timer2, [this] { timer2_Tick(); });
    connected = false;
    ReadBuffer = QByteArray(Protocol::ReadChunk, '\0');
    FileBuffer = QByteArray(Protocol::FileBlock, '\0');
}

ZT::~ZT()
{
    closeTransport();
}

void ZT::setReporter(Reporter r)
{
    reporter = std::move(r);
}

void ZT::report(const QString &text, const QString &caption) const
{
    if (pendingNote)
        pendingNote->give();
    if (reporter)
        reporter(text, caption);
    else
        qWarning("%s%s%s", qPrintable(caption), caption.isEmpty() ? "" : ": ", qPrintable(text));
}

void ZT::timer2_Tick()
{
    timer2.stop();
    timeout = true;
}

bool ZT::isOpen() const
{
    if (EnetConn)
        return client.isOpen();
    return hCom && hCom->isOpen();
}

// ---------------------------------------------------------------------------------
// Transport primitives

void ZT::discardStale()
{
    // A late reply in the traffic log tells why its exchange failed; its first bytes will do.
    constexpr qsizetype Shown = 4096;
    QByteArray kept;
    qsizetype dropped = 0;
    if (EnetConn) {
        dropped = client.discardPending(trafficObserver ? &kept : nullptr, Shown);
    } else if (hCom) {
        kept = hCom->clearInput();
        dropped = kept.size();
        kept.truncate(Shown);
    }
    if (dropped > 0)
        noteTraffic(Direction::Received, EnetConn ? Transport::Tcp : Transport::Serial, QString::fromLatin1(kept),
                    dropped > kept.size() ? QStringLiteral("late, %1 bytes discarded").arg(dropped)
                                          : QStringLiteral("late, discarded"));
}

bool ZT::setTcpFailure(TcpStream::Outcome outcome)
{
    switch (outcome) {
    case TcpStream::Outcome::Ok:
        failure = Failure::None;
        return true;
    case TcpStream::Outcome::Timeout:
        failure = Failure::Timeout;
        break;
    case TcpStream::Outcome::Closed:
        failure = Failure::Closed;
        break;
    case TcpStream::Outcome::Error:
        failure = Failure::Error;
        break;
    }
    failureText = client.errorString();
    return false;
}

bool ZT::writeRaw(const char *bytes, qsizetype size, const QDeadlineTimer &deadline)
{
    failure = Failure::None;
    if (EnetConn)
        return setTcpFailure(client.sendAll(bytes, size, deadline));
    if (!hCom || !hCom->isOpen()) {
        failure = Failure::Closed;
        return false;
    }
    bool ok = true;
    for (qsizetype i = 0; i < size; ++i)
        ok = hCom->writeByte(bytes[i]) && ok;
    if (!ok) {
        failure = Failure::Error;
        failureText = hCom->errorString();
    }
    return ok;
}

bool ZT::readSome(QByteArray &into, const QDeadlineTimer &deadline, milliseconds perByte)
{
    failure = Failure::None;
    if (EnetConn) {
        qsizetype got = 0;
        if (!setTcpFailure(client.readSome(ReadBuffer.data(), ReadBuffer.size(), got, deadline)))
            return false;
        NrRead = int(got);
        into.append(ReadBuffer.constData(), got);
        return true;
    }

    if (!hCom || !hCom->isOpen()) {
        failure = Failure::Closed;
        return false;
    }
    if (deadline.hasExpired()) {
        failure = Failure::Timeout;
        return false;
    }
    if (!deadline.isForever())
        perByte = std::min(perByte, duration_cast<milliseconds>(deadline.remainingTimeAsDuration()));
    hCom->setReadTimeout(perByte);
    char byte = 0;
    int count = 0;
    if (!hCom->readByte(byte, count)) {
        failure = Failure::Error;
        failureText = hCom->errorString();
        return false;
    }
    if (count == 0) {
        failure = Failure::Timeout;
        return false;
    }
    into.append(byte);
    return true;
}

void ZT::reportFailure(milliseconds bound, qsizetype received) const
{
    switch (failure) {
    case Failure::Timeout:
        // Bytes that never made a complete reply are no silence: telling them apart points
        // the operator at a controller that answers wrongly rather than at the cable.
        if (received > 0)
            report(QStringLiteral("The controller's reply to \"%1\" could not be read: %2 came within %3 ms "
                                  "without completing it.")
                       .arg(lastRequest,
                            received == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(received))
                       .arg(bound.count()));
        else
            report(QStringLiteral("The controller did not answer \"%1\" within %2 ms.")
                       .arg(lastRequest).arg(bound.count()));
        break;
    case Failure::Closed:
        report(failureText.isEmpty() ? QStringLiteral("The connection to the controller is closed.")
                                     : failureText);
        break;
    case Failure::TooLong:
        report(QStringLiteral("The controller's reply to \"%1\" exceeds %2 bytes.")
                   .arg(lastRequest).arg(Protocol::MaxReplyBytes));
        break;
    case Failure::BadResult:
        report(QStringLiteral("The controller's reply to \"%1\" carries no valid result code.")
                   .arg(lastRequest));
        break;
    case Failure::Error:
        report(failureText.isEmpty() ? QStringLiteral("The link to the controller failed.") : failureText);
        break;
    case Failure::None:
        break;
    }
}

// ---------------------------------------------------------------------------------
// Framing

void ZT::SendMsg(const QString &s)
{
    discardStale();
    // The login carries the password: what the operator may be shown names the request only.
    lastRequest = s.startsWith(QLatin1String(Protocol::LoginPrefix))
        ? QLatin1String(Protocol::LoginPrefix) + QStringLiteral("***#")
        : s;
    const QByteArray bytes = s.toLatin1();
    // A controller that takes no more bytes must not hold the window either.
    writeRaw(bytes.constData(), bytes.size(), QDeadlineTimer(EnetConn ? timeouts.reply : timeouts.serialRead));
    noteTraffic(Direction::Sent, EnetConn ? Transport::Tcp : Transport::Serial, lastRequest, failureName());
}

int ZT::ReceiveMsg()
{
    return receive(EnetConn ? timeouts.reply : timeouts.serialRead, false);
}

int ZT::ReceiveMsg(milliseconds bound)
{
    return receive(bound, false);
}

int ZT::receive(milliseconds bound, bool quiet, QByteArray already, milliseconds whole)
{
    const PendingNote note(*this, [this] { noteReply(rcv); });
    rcvPoint = 0;
    rcv.clear();
    ReplyFraming framing(std::move(already));
    // Over TCP the bound covers the whole reply; over serial it is the wait for each byte.
    const QDeadlineTimer deadline(EnetConn ? bound : whole);
    QByteArray chunk;
    while (framing.state() == ReplyFraming::State::Incomplete) {
        chunk.clear();
        if (!readSome(chunk, deadline, bound)) {
            rcv = QString::fromLatin1(framing.bytes());
            if (!quiet)
                reportFailure(bound, framing.bytes().size());
            return Protocol::NoReply;
        }
        framing.feed(chunk.constData(), chunk.size());
    }
    rcv = QString::fromLatin1(framing.bytes());
    if (framing.state() == ReplyFraming::State::TooLong) {
        failure = Failure::TooLong;
        if (!quiet)
            reportFailure(bound);
        return Protocol::NoReply;
    }
    const std::optional<int> code = framing.resultCode();
    if (!code) {
        failure = Failure::BadResult;
        if (!quiet)
            reportFailure(bound);
        return Protocol::NoReply;
    }
    return *code;
}

QString ZT::ReadNextMsg()
{
    return ReplyReader(rcv, rcvPoint, LastEndChar).readNext();
}

bool ZT::atResultMessage() const
{
    int point = rcvPoint;
    char end = LastEndChar;
    return ReplyReader(rcv, point, end).atResultMessage();
}

QStringList ZT::dataFields()
{
    // Each field ends at a separator: no more fields than separators, whatever the reply.
    qsizetype left = std::count_if(rcv.cbegin() + rcvPoint, rcv.cend(), [](QChar c) {
        return QLatin1String(Protocol::Separators).contains(c);
    });
    QStringList fields;
    while (left-- > 0 && !atResultMessage())
        fields << ReadNextMsg();
    return fields;
}

QString ZT::SearchNextMsg(const QString &key)
{
    return ReplyReader(rcv, rcvPoint, LastEndChar).searchNext(key);
}

} // namespace Devices
