#include "sim/session.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <unistd.h>

namespace ZtSim {

namespace {
// 9600 baud, 8N1: ten bit times per byte.
constexpr qint64 SerialByteNs = 10'000'000'000LL / 9600;
// A client that stops reading must not make the simulator hoard its replies.
constexpr qsizetype MaxQueuedBytes = 1024 * 1024;
} // namespace

Session::Session(Transport transport, int controller, QObject *parent)
    : QObject(parent), kind(transport), controllerIndex(controller)
{
    drip.setSingleShot(true);
    drip.setTimerType(Qt::PreciseTimer);
    connect(&drip, &QTimer::timeout, this, &Session::pump);
    waitBound.setSingleShot(true);
    clock.start();
}

void Session::send(const QByteArray &bytes, int delayMs, bool split)
{
    if (bytes.isEmpty())
        return;
    qsizetype queued = 0;
    for (const Chunk &c : std::as_const(outgoing))
        queued += c.bytes.size();
    if (queued + bytes.size() > MaxQueuedBytes)
        return;
    outgoing.append(Chunk{bytes, clock.elapsed() + qMax(0, delayMs), split});
    if (!drip.isActive())
        pump();
}

void Session::pump()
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
            return;
        }
        nextSlotNs += n * SerialByteNs;
        c.bytes.remove(0, n);
        const bool more = !c.bytes.isEmpty();
        const bool split = c.split;
        if (!more)
            outgoing.removeFirst();
        if (n < allowed) {
            drip.start(5);   // the line is full: try again shortly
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
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        input += socket->readAll();
        emit received();
    });
    connect(socket, &QTcpSocket::disconnected, this, &Session::closed);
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
    const qint64 n = socket->write(data, count);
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
    char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            input.append(buffer, n);
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;   // EAGAIN: drained; EIO cannot come while the slave is held open
    }
    if (any)
        emit received();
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

} // namespace ZtSim
