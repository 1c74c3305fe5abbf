#include "devices/zt.h"

#include "devices/reply_framing.h"
#include "devices/serial_port.h"

#include <QTcpSocket>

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
        return client && client->state() == QAbstractSocket::ConnectedState;
    return hCom && hCom->isOpen();
}

// ---------------------------------------------------------------------------------
// Transport primitives

void ZT::discardStale()
{
    if (EnetConn) {
        if (!client)
            return;
        client->readAll();
        // Bounded: a peer that never stops talking must not keep us here.
        for (int i = 0; i < 64 && client->waitForReadyRead(0); ++i)
            client->readAll();
    } else if (hCom) {
        hCom->clearInput();
    }
}

bool ZT::writeRaw(const QByteArray &bytes)
{
    failure = Failure::None;
    if (EnetConn) {
        if (!client || client->state() != QAbstractSocket::ConnectedState) {
            failure = Failure::Closed;
            failureText = client ? client->errorString() : QString();
            return false;
        }
        if (client->write(bytes) != bytes.size()) {
            failure = Failure::Error;
            failureText = client->errorString();
            return false;
        }
        // One write per message: push it out now rather than at the next event loop pass.
        client->flush();
        return true;
    }
    if (!hCom || !hCom->isOpen()) {
        failure = Failure::Closed;
        return false;
    }
    bool ok = true;
    for (const char byte : bytes)
        ok = hCom->writeByte(byte) && ok;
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
        if (!client) {
            failure = Failure::Closed;
            return false;
        }
        while (client->bytesAvailable() == 0) {
            if (client->state() != QAbstractSocket::ConnectedState) {
                failure = Failure::Closed;
                failureText = client->errorString();
                return false;
            }
            if (deadline.hasExpired()) {
                failure = Failure::Timeout;
                return false;
            }
            if (!client->waitForReadyRead(int(deadline.remainingTime()))
                && client->error() != QAbstractSocket::SocketTimeoutError
                && client->bytesAvailable() == 0) {
                failure = client->state() == QAbstractSocket::ConnectedState ? Failure::Error : Failure::Closed;
                failureText = client->errorString();
                return false;
            }
        }
        const qint64 n = client->read(ReadBuffer.data(), ReadBuffer.size());
        if (n <= 0) {
            failure = Failure::Error;
            failureText = client->errorString();
            return false;
        }
        NrRead = int(n);
        into.append(ReadBuffer.constData(), n);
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
    writeRaw(s.toLatin1());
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

QString ZT::SearchNextMsg(const QString &key)
{
    return ReplyReader(rcv, rcvPoint, LastEndChar).searchNext(key);
}

} // namespace Devices
