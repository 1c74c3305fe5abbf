/*
 * Adapts TcpStream to the Transport interface: every call goes straight to the stream, and its
 * outcome is mapped one to one onto Transport::Io.
 */
#include "devices/tcp_transport.h"

namespace Devices {

namespace {
// Error, and any value outside the four listed, ends as Io::Error.
Transport::Io io(TcpStream::Outcome outcome)
{
    switch (outcome) {
    case TcpStream::Outcome::Ok:
        return Transport::Io::Ok;
    case TcpStream::Outcome::Timeout:
        return Transport::Io::Timeout;
    case TcpStream::Outcome::Closed:
        return Transport::Io::Closed;
    case TcpStream::Outcome::Error:
        break;
    }
    return Transport::Io::Error;
}
} // namespace

Transport::Io TcpTransport::open(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline)
{
    return io(stream.connectTo(address, port, deadline));
}

Transport::Io TcpTransport::write(const char *bytes, qsizetype size, const QDeadlineTimer &deadline)
{
    return io(stream.sendAll(bytes, size, deadline));
}

// perByte has no effect here, since over TCP the deadline bounds the whole reply.
Transport::Io TcpTransport::read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds)
{
    // Whatever has come, in one call: a reply that arrived whole is read whole.
    return io(stream.readAppend(into, deadline));
}

qsizetype TcpTransport::discardPending(QByteArray *kept, qsizetype keepMax)
{
    return stream.discardPending(kept, keepMax);
}

} // namespace Devices
