#pragma once

#include "devices/transport.h"

#include <QList>

#include <deque>

namespace Devices {

// A controller played from a script in memory, so that exchanges, stale bytes, bounds and
// framing can be driven without a socket or a port. Nothing waits: a read with nothing to
// give times out at once.
class MemoryTransport final : public Transport
{
public:
    // One request the script expects, and what comes back for it.
    struct Step {
        QByteArray request;         // the bytes written, exactly
        QList<QByteArray> pieces;   // arrive once it is written, one read each (serial: byte by byte)
        QList<QByteArray> late = {}; // arrive only after a read has given up
        bool closeAfter = false;    // then the peer closes the connection
    };

    explicit MemoryTransport(TrafficEntry::Transport imitated = TrafficEntry::Transport::Tcp) : imitates(imitated) { }

    void expect(Step step) { script.push_back(std::move(step)); }
    // Bytes that come now, unasked.
    void arrive(const QByteArray &piece) { queued.push_back(piece); }
    void closeFromPeer() { peerClosed = true; }

    // Everything written, and how many write calls it took.
    QByteArray written;
    qsizetype writeCalls = 0;
    // Bytes written that no step of the script expected.
    QByteArray unexpected;
    bool scriptDone() const { return script.empty() && pending.isEmpty(); }

    TrafficEntry::Transport kind() const override { return imitates; }
    bool isOpen() const override { return open && !peerClosed; }
    void close() override { open = false; }
    void interrupt() override { peerClosed = true; }
    Io write(const char *bytes, qsizetype size, const QDeadlineTimer &deadline) override;
    Io read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds perByte) override;
    qsizetype discardPending(QByteArray *kept, qsizetype keepMax) override;
    QString errorString() const override;

private:
    const TrafficEntry::Transport imitates;
    std::deque<Step> script;
    std::deque<QByteArray> queued;
    QList<QByteArray> held; // late pieces, waiting for a read to give up
    QByteArray pending;     // written bytes not yet matched to a step
    bool open = true;
    bool peerClosed = false;
    bool closeAfterQueue = false;
};

} // namespace Devices
