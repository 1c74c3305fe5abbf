/*
 * A Transport over TCP that owns one TcpStream and passes each call, open and interrupt included,
 * to it.
 */
#pragma once

#include "devices/tcp_stream.h"
#include "devices/transport.h"

namespace Devices {

class TcpTransport final : public Transport
{
public:
    // Opens the connection within the deadline; Ok, or why not with errorString().
    Io open(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline);

    // Tcp makes boundsEachByte() false, so ZT lets the reply bound cover the whole reply rather
    // than each byte.
    TrafficEntry::Transport kind() const override { return TrafficEntry::Transport::Tcp; }
    bool isOpen() const override { return stream.isOpen(); }
    void close() override { stream.close(); }
    void interrupt() override { stream.interrupt(); }
    Io write(const char *bytes, qsizetype size, const QDeadlineTimer &deadline) override;
    Io read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds perByte) override;
    qsizetype discardPending(QByteArray *kept, qsizetype keepMax) override;
    QString errorString() const override { return stream.errorString(); }

private:
    // Not copyable, because TcpStream owns the socket.
    TcpStream stream;
};

} // namespace Devices
