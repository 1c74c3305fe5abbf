#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

class QHostAddress;

namespace Devices {

// The link's TCP connection, straight on the platform's sockets: a non-blocking socket
// that no event loop watches, so a request costs one send and a reply one poll and one
// recv per arrival, without the wake-ups and size queries of a socket class built for
// event-driven use. Every wait is a poll bounded by the caller's deadline.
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

    // Hands all of `data` to the socket, in one send when it has room (it nearly always
    // has); waits for room within the deadline otherwise. Ok means the socket took it all.
    Outcome sendAll(const char *data, qsizetype size, const QDeadlineTimer &deadline);
    // Up to `max` bytes of what has arrived, waiting within the deadline for the first.
    // One recv takes whatever the socket holds; later calls hand it out from here.
    Outcome readSome(char *into, qsizetype max, qsizetype &got, const QDeadlineTimer &deadline);
    // Drops what arrived while nobody asked, buffered or still in the socket.
    void discardPending();

    // What the system said of the last failure.
    QString errorString() const { return error; }

private:
    Outcome fail(int errorNumber);
    Outcome waitFor(short events, const QDeadlineTimer &deadline);
    // One recv into the buffer; Timeout when nothing is there yet.
    Outcome fill();

    int fd = -1;
    bool peerClosed = false;
    QByteArray buffer;
    qsizetype bufferStart = 0;
    qsizetype bufferEnd = 0;
    QString error;
};

} // namespace Devices
