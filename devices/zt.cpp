#include "devices/zt.h"

#include "devices/decimal.h"
#include "devices/result_message.h"
#include "devices/serial_port.h"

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
        return client.isOpen();
    return hCom && hCom->isOpen();
}

// ---------------------------------------------------------------------------------
// Transport primitives

void ZT::discardStale()
{
    if (EnetConn)
        client.discardPending();
    else if (hCom)
        hCom->clearInput();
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

void ZT::reportFailure(milliseconds bound) const
{
    switch (failure) {
    case Failure::Timeout:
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
}

int ZT::ReceiveMsg()
{
    return receive(EnetConn ? timeouts.reply : timeouts.serialRead, false);
}

int ZT::ReceiveMsg(milliseconds bound)
{
    return receive(bound, false);
}

namespace {
// The result message "RES", one separator, a signed decimal code, "#"; nothing else makes a result.
bool resultCode(const QString &reply, qsizetype marker, int &code)
{
    const qsizetype p = marker + 4;
    const qsizetype q = reply.indexOf(Protocol::MessageEnd, p);
    if (q < 0)
        return false;
    const auto value = parseInt32(QStringView(reply).mid(p, q - p));
    if (value)
        code = *value;
    return value.has_value();
}
} // namespace

int ZT::receive(milliseconds bound, bool quiet, QByteArray already, milliseconds whole)
{
    rcvPoint = 0;
    rcv.clear();
    QByteArray reply = std::move(already);
    qsizetype marker = findResultMessage(reply);
    // Over TCP the bound covers the whole reply; over serial it is the wait for each byte.
    const QDeadlineTimer deadline(EnetConn ? bound : whole);
    while (marker < 0 || !reply.endsWith('#')) {
        const qsizetype before = reply.size();
        if (!readSome(reply, deadline, bound)) {
            rcv = QString::fromLatin1(reply);
            if (!quiet)
                reportFailure(bound);
            return Protocol::NoReply;
        }
        if (reply.size() > Protocol::MaxReplyBytes) {
            rcv = QString::fromLatin1(reply);
            failure = Failure::TooLong;
            if (!quiet)
                reportFailure(bound);
            return Protocol::NoReply;
        }
        // Only the new bytes, and a marker they complete, need looking at.
        if (marker < 0)
            marker = findResultMessage(reply, before - 2);
    }
    rcv = QString::fromLatin1(reply);
    int code = 0;
    if (!resultCode(rcv, marker, code)) {
        failure = Failure::BadResult;
        if (!quiet)
            reportFailure(bound);
        return Protocol::NoReply;
    }
    return code;
}

QString ZT::ReadNextMsg()
{
    qsizetype i = -1;
    for (qsizetype k = rcvPoint; k < rcv.size(); ++k) {
        const QChar c = rcv.at(k);
        if (c == u';' || c == u':' || c == u'#') {
            i = k;
            break;
        }
    }
    if (i < 0)
        return QString();
    const QString field = rcv.mid(rcvPoint, i - rcvPoint);
    rcvPoint = int(i + 1);
    LastEndChar = rcv.at(i).toLatin1();
    return field;
}

bool ZT::atResultMessage() const
{
    return findResultMessage(rcv, rcvPoint) == rcvPoint;
}

QString ZT::SearchNextMsg(const QString &key)
{
    const qsizetype at = rcv.indexOf(key, rcvPoint);
    if (key.isEmpty() || at < 0)
        return QString();
    const int savedPoint = rcvPoint;
    const char savedEnd = LastEndChar;
    const int keyPoint = int(at + 1);
    rcvPoint = keyPoint;
    ReadNextMsg();
    const qsizetype end = rcvPoint == keyPoint ? -1 : rcv.indexOf(Protocol::MessageEnd, rcvPoint);
    if (end < 0) {
        // No value follows: leave the cursor where the caller had it.
        rcvPoint = savedPoint;
        LastEndChar = savedEnd;
        return QString();
    }
    const QString value = rcv.mid(rcvPoint, end - rcvPoint);
    rcvPoint = int(end + 1);
    LastEndChar = '#';
    return value;
}

} // namespace Devices
