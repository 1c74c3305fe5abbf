#include "devices/tcp_stream.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace Devices {

namespace {
// What one recv may take: a whole reply in one call, an upload's answer with room to spare.
constexpr qsizetype ReceiveRoom = 64 * 1024;
// How far past the deadline a wait may end rather than set the socket's timeout anew: each
// exchange has a fresh deadline of the same length, a few microseconds shorter by the time
// the wait begins. The kernel rounds the timeout up to its clock tick in any case.
constexpr qint64 ReceiveTimeoutSlackUs = 5000;
} // namespace

TcpStream::~TcpStream()
{
    close();
}

TcpStream::Outcome TcpStream::fail(int errorNumber)
{
    error = qt_error_string(errorNumber);
    if (errorNumber == EPIPE || errorNumber == ECONNRESET) {
        peerClosed = true;
        return Outcome::Closed;
    }
    return Outcome::Error;
}

TcpStream::Outcome TcpStream::closedByPeer()
{
    peerClosed = true;
    error = QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "The remote host closed the connection"));
    return Outcome::Closed;
}

TcpStream::Outcome TcpStream::connectTo(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline)
{
    close();
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (!isIPv4) {
        error = QStringLiteral("%1 is no IPv4 address.").arg(address.toString());
        return Outcome::Error;
    }
    {
        const std::lock_guard<std::mutex> hold(fdLock);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) {
        fail(errno);
        return Outcome::Error;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(ipv4);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            const int why = errno;
            close();
            fail(why);
            return Outcome::Error;
        }
        const Outcome waited = waitFor(POLLOUT, deadline);
        int soError = 0;
        socklen_t length = sizeof soError;
        if (waited == Outcome::Ok && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
            soError = errno;
        if (waited != Outcome::Ok || soError != 0) {
            const QString why = soError != 0 ? qt_error_string(soError) : error;
            close();
            error = why;
            return waited == Outcome::Ok ? Outcome::Error : waited;
        }
    }
    // Waits from here on are the receive timeout's; every send says for itself not to wait.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    receiveTimeoutUs = -1;
    scratch.resize(ReceiveRoom);
    return Outcome::Ok;
}

void TcpStream::close()
{
    {
        const std::lock_guard<std::mutex> hold(fdLock);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    peerClosed = false;
    error.clear();
}

void TcpStream::interrupt()
{
    const std::lock_guard<std::mutex> hold(fdLock);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

TcpStream::Outcome TcpStream::waitFor(short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline.isForever() ? -1 : std::max<qint64>(0, deadline.remainingTime());
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, INT_MAX)));
        if (ready > 0)
            return Outcome::Ok; // readiness, a hang-up or an error: the next call tells which
        if (ready == 0)
            return Outcome::Timeout;
        if (errno != EINTR)
            return fail(errno);
    }
}

TcpStream::Outcome TcpStream::sendAll(const char *data, qsizetype size, const QDeadlineTimer &deadline)
{
    if (!isOpen())
        return Outcome::Closed;
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            data += n;
            size -= n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(errno);
        // The peer has not taken what went before: wait for room.
        if (const Outcome waited = waitFor(POLLOUT, deadline); waited != Outcome::Ok)
            return waited;
    }
    return Outcome::Ok;
}

bool TcpStream::boundReceive(qint64 leftUs)
{
    const bool fits = leftUs < 0 ? receiveTimeoutUs < 0
                                 : receiveTimeoutUs >= leftUs && receiveTimeoutUs - leftUs <= ReceiveTimeoutSlackUs;
    if (fits)
        return true;
    // A zero timeout would mean no end at all.
    const qint64 us = leftUs < 0 ? 0 : std::max<qint64>(leftUs, 1);
    const timeval limit{time_t(us / 1000000), suseconds_t(us % 1000000)};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return false;
    receiveTimeoutUs = leftUs < 0 ? -1 : us;
    return true;
}

TcpStream::Outcome TcpStream::receiveWithin(char *into, qsizetype &got, const QDeadlineTimer &deadline)
{
    const qint64 leftUs = deadline.isForever() ? -1 : std::max<qint64>(0, deadline.remainingTimeNSecs() / 1000);
    if (leftUs == 0)
        return fill(into, got, MSG_DONTWAIT);
    if (boundReceive(leftUs))
        return fill(into, got, 0);
    // Without a receive timeout the wait is a poll of its own.
    if (const Outcome waited = waitFor(POLLIN, deadline); waited != Outcome::Ok)
        return waited;
    return fill(into, got, MSG_DONTWAIT);
}

TcpStream::Outcome TcpStream::fill(char *into, qsizetype &got, int flags)
{
    const ssize_t n = ::recv(fd, into, size_t(ReceiveRoom), flags);
    if (n > 0) {
        got = n;
        return Outcome::Ok;
    }
    if (n == 0)
        return closedByPeer();
    // A signal, or the receive timeout: the caller's deadline decides whether to go on.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return Outcome::Timeout;
    return fail(errno);
}

TcpStream::Outcome TcpStream::readAppend(QByteArray &into, const QDeadlineTimer &deadline)
{
    if (!isOpen())
        return Outcome::Closed;
    // Room for whatever the socket holds; a buffer that shrinks again keeps it, so that a
    // poll's reads allocate nothing.
    const qsizetype at = into.size();
    into.resize(at + ReceiveRoom);
    qsizetype got = 0;
    Outcome outcome = Outcome::Timeout;
    for (;;) {
        outcome = receiveWithin(into.data() + at, got, deadline);
        if (outcome != Outcome::Timeout || deadline.hasExpired())
            break;
    }
    into.resize(at + got);
    return outcome;
}

qsizetype TcpStream::discardPending(QByteArray *kept, qsizetype keepMax)
{
    qsizetype dropped = 0;
    const auto drop = [&](const char *data, qsizetype count) {
        if (kept && kept->size() < keepMax)
            kept->append(data, std::min(count, keepMax - kept->size()));
        dropped += count;
    };
    if (!isOpen())
        return dropped;
    // Bounded: a peer that never stops talking must not keep us here.
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::recv(fd, scratch.data(), size_t(scratch.size()), MSG_DONTWAIT);
        if (n == 0)
            closedByPeer();
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            fail(errno);
        if (n <= 0)
            return dropped;
        drop(scratch.constData(), n);
    }
    return dropped;
}

} // namespace Devices
