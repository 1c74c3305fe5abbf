#include "devices/tcp_transport.h"

#include "devices/protocol.h"

namespace Devices {

namespace {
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

Transport::Io TcpTransport::read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds)
{
    // A read takes at most ReadChunk bytes, as the link always has, straight into `into`
    // (whose room stays when it shrinks again): no copy and no allocation of its own.
    const qsizetype at = into.size();
    into.resize(at + Protocol::ReadChunk);
    qsizetype got = 0;
    const Io outcome = io(stream.readSome(into.data() + at, Protocol::ReadChunk, got, deadline));
    into.resize(at + got);
    return outcome;
}

qsizetype TcpTransport::discardPending(QByteArray *kept, qsizetype keepMax)
{
    return stream.discardPending(kept, keepMax);
}

} // namespace Devices
