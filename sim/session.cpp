#include "sim/session.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <unistd.h>

namespace ZtSim {

namespace {
// 9600 baud, 8N1: ten bit times per byte.
constexpr qint64 SerialByteNs = 10'000'000'000LL / 9600;
// What a TCP socket may hold for writing beyond the kernel's buffer: replies past it wait
// in the session, where the simulator sees them and stops taking requests.
constexpr qint64 TcpWriteAhead = 16 * 1024;
} // namespace

Session::Session(Transport transport, int controller, QObject *parent)
    : QObject(parent), kind(transport), controllerIndex(controller)
{
    drip.setSingleShot(true);
    drip.setTimerType(Qt::PreciseTimer);
    connect(&drip, &QTimer::timeout, this, &Session::pump);
    waitBound.setSingleShot(true);
    clock.start();
    lastActive.start();
}

QString Session::transportName() const
{
    switch (kind) {
    case Transport::Tcp:
        return QStringLiteral("tcp");
    case Transport::Serial:
        return QStringLiteral("serial");
    case Transport::Memory:
        break;
    }
    return QStringLiteral("memory");
}

void Session::send(const QByteArray &bytes, int delayMs, bool split)
{
    if (bytes.isEmpty())
        return;
    outgoing.append(Chunk{bytes, clock.elapsed() + qMax(0, delayMs), split});
    outgoingBytes += bytes.size();
    if (!drip.isActive())
        pump();
}

qint64 Session::queuedBytes() const
{
    return outgoingBytes + transportQueued();
}

void Session::holdInput(bool on)
{
    held = on;
    if (!held && pull())
        emit received();
}

void Session::pump()
{
    // Writing may report bytes written at once, which comes back here: the pass under way
    // goes round once more instead.
    if (pumping) {
        pumpAgain = true;
        return;
    }
    pumping = true;
    do {
        pumpAgain = false;
        pumpQueue();
    } while (pumpAgain);
    pumping = false;
    if (held)
        emit drained();
}

void Session::pumpQueue()
{
    while (!outgoing.isEmpty()) {
        Chunk &c = outgoing.first();
        const qint64 nowMs = clock.elapsed();
        if (nowMs < c.dueMs) {
            drip.start(int(c.dueMs - nowMs));
            return;
        }
        qint64 allowed = c.split ? 1 : c.bytes.size();
        if (paced) {
            const qint64 nowNs = clock.nsecsElapsed();
            if (nextSlotNs < nowNs - SerialByteNs)
                nextSlotNs = nowNs;   // an idle line earns no credit
            if (nowNs < nextSlotNs) {
                drip.start(int(qMax<qint64>(1, (nextSlotNs - nowNs) / 1'000'000)));
                return;
            }
            allowed = qMin(allowed, (nowNs - nextSlotNs) / SerialByteNs + 1);
        }
        const qint64 n = writeSome(c.bytes.constData(), allowed);
        if (n < 0) {
            outgoing.clear();
            outgoingBytes = 0;
            return;
        }
        nextSlotNs += n * SerialByteNs;
        c.bytes.remove(0, n);
        outgoingBytes -= n;
        const bool more = !c.bytes.isEmpty();
        const bool split = c.split;
        if (!more)
            outgoing.removeFirst();
        if (n < allowed) {
            // The line is full. A socket says when it has room again; a pty is asked shortly.
            if (kind != Transport::Tcp)
                drip.start(5);
            return;
        }
        if (more && (split || paced)) {
            drip.start(1);
            return;
        }
    }
}

TcpSession::TcpSession(QTcpSocket *s, int controller, QObject *parent)
    : Session(Transport::Tcp, controller, parent), socket(s)
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // What the socket reads ahead of the session stays bounded; past it the kernel holds the
    // client's bytes and its window closes.
    socket->setReadBufferSize(InputRoom);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        if (pull())
            emit received();
    });
    connect(socket, &QTcpSocket::bytesWritten, this, &TcpSession::pump);
    connect(socket, &QTcpSocket::disconnected, this, &Session::closed);
}

bool TcpSession::pull()
{
    const qint64 room = InputRoom - input.size();
    if (inputHeld() || room <= 0 || socket->bytesAvailable() == 0)
        return false;
    input += socket->read(room);
    return true;
}

qint64 TcpSession::transportQueued() const
{
    return socket->bytesToWrite();
}

void TcpSession::drop()
{
    socket->abort();
    emit closed();
}

qint64 TcpSession::writeSome(const char *data, qint64 count)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    const qint64 room = TcpWriteAhead - socket->bytesToWrite();
    if (room <= 0)
        return 0;
    const qint64 n = socket->write(data, qMin(count, room));
    socket->flush();
    return n;
}

SerialSession::SerialSession(int masterFd, bool pace, QObject *parent)
    : Session(Transport::Serial, 0, parent), fd(masterFd),
      notifier(new QSocketNotifier(masterFd, QSocketNotifier::Read, this))
{
    setPaced(pace);
    connect(notifier, &QSocketNotifier::activated, this, &SerialSession::readMaster);
}

void SerialSession::readMaster()
{
    if (pull())
        emit received();
}

bool SerialSession::pull()
{
    // Held or full, the bytes stay in the pty, whose buffer then stops the writer.
    const bool room = !inputHeld() && input.size() < InputRoom;
    notifier->setEnabled(room);
    if (!room)
        return false;
    char buffer[4096];
    bool any = false;
    while (input.size() < InputRoom) {
        const ssize_t n = ::read(fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, InputRoom - input.size())));
        if (n > 0) {
            input.append(buffer, n);
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;   // EAGAIN: drained; EIO cannot come while the slave is held open
    }
    return any;
}

qint64 SerialSession::writeSome(const char *data, qint64 count)
{
    for (;;) {
        const ssize_t n = ::write(fd, data, size_t(count));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

MemorySession::MemorySession(QObject *parent, int controller)
    : Session(Transport::Memory, controller, parent)
{
}

void MemorySession::feed(const QByteArray &bytes)
{
    input += bytes;
    emit received();
}

void MemorySession::take()
{
    written.clear();
    pump();
}

qint64 MemorySession::writeSome(const char *data, qint64 count)
{
    const qint64 n = qMin(count, capacity - written.size());
    written.append(data, n);
    return n;
}

} // namespace ZtSim
