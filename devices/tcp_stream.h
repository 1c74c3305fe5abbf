#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <mutex>

class QHostAddress;

namespace Devices {

// The link's TCP connection, straight on the platform's sockets, which no event loop
// watches: a request costs one send and a reply one recv per arrival, without the wake-ups
// and size queries of a socket class built for event-driven use. Sends never block; a recv
// waits under the socket's own receive timeout, set from the caller's deadline and set
// again only when the deadline's length changes, so that a steady poll pays no extra call.
class TcpStream
{
public:
    enum class Outcome { Ok, Timeout, Closed, Error };

    TcpStream() = default;
    ~TcpStream();
    TcpStream(const TcpStream &) = delete;
    TcpStream &operator=(const TcpStream &) = delete;

    // Opens the connection within the deadline, with Nagle's delay off: a request that
    // leaves in two segments must not wait for the peer's delayed ACK.
    Outcome connectTo(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline);
    bool isOpen() const { return fd >= 0 && !peerClosed; }
    void close();
    // From any thread: a wait in progress ends at once, as if the peer had closed.
    void interrupt();

    // Hands all of `data` to the socket, in one send when it has room (it nearly always
    // has); waits for room within the deadline otherwise. Ok means the socket took it all.
    Outcome sendAll(const char *data, qsizetype size, const QDeadlineTimer &deadline);
    // Appends to `into` whatever the socket holds, in one recv, waiting within the deadline
    // for the first byte.
    Outcome readAppend(QByteArray &into, const QDeadlineTimer &deadline);
    // Drops what arrived while nobody asked, still in the socket, and tells how many bytes
    // that was; the first `keepMax` of them go to `kept` when it is given.
    qsizetype discardPending(QByteArray *kept = nullptr, qsizetype keepMax = 0);

    // What the system said of the last failure.
    QString errorString() const { return error; }

private:
    Outcome fail(int errorNumber);
    Outcome closedByPeer();
    Outcome waitFor(short events, const QDeadlineTimer &deadline);
    // One recv into `into`, waiting at most until the deadline (a little past it at
    // worst: see ReceiveTimeoutSlack); Timeout when nothing came.
    Outcome receiveWithin(char *into, qsizetype &got, const QDeadlineTimer &deadline);
    Outcome fill(char *into, qsizetype &got, int flags);
    // Makes the socket's receive timeout end the wait within `leftUs` (-1: no end).
    bool boundReceive(qint64 leftUs);

    int fd = -1;
    // Held where fd changes and where another thread shuts it down, so that a number the
    // system has given to a new socket is never shut down in its place.
    std::mutex fdLock;
    bool peerClosed = false;
    QByteArray scratch; // where dropped bytes land
    qint64 receiveTimeoutUs = -1; // what SO_RCVTIMEO holds; -1: no timeout
    QString error;
};

} // namespace Devices
