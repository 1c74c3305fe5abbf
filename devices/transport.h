#pragma once

#include "devices/traffic.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>

namespace Devices {

// What carries the link's bytes: a TCP connection, a serial port, or memory in tests. The
// framing above it sees only bytes, so it behaves alike on each.
class Transport
{
public:
    enum class Io { Ok, Timeout, Closed, Error };

    virtual ~Transport() = default;

    // How the traffic log names it.
    virtual TrafficEntry::Transport kind() const = 0;
    // Over serial a reply's bound is the wait for each byte; elsewhere it covers the reply.
    bool boundsEachByte() const { return kind() == TrafficEntry::Transport::Serial; }
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Ends a wait in progress, from any thread: the read or write under way and every one
    // after it fail as if the other side had closed. The owner closes the transport after.
    virtual void interrupt() = 0;

    // Hands all of `bytes` to the other side within the deadline, as the line wants them
    // (one write over TCP, one call per byte over serial).
    virtual Io write(const char *bytes, qsizetype size, const QDeadlineTimer &deadline) = 0;
    // Appends the next bytes that came to `into`; waits within `deadline` overall and, where
    // the line counts bytes singly, `perByte` for each.
    virtual Io read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds perByte) = 0;
    // Drops what arrived while nobody asked; how many bytes that was, the first `keepMax`
    // of them into `kept` where given.
    virtual qsizetype discardPending(QByteArray *kept, qsizetype keepMax) = 0;
    // What the system said of the last failure; may be empty.
    virtual QString errorString() const = 0;
};

} // namespace Devices
