/*
 * Plays a scripted controller. write() matches the written bytes against the script's next request
 * and queues that step's reply pieces. read() hands out queued bytes without ever waiting, and
 * discardPending() drops them. Imitating serial, each byte counts as one write call and each read
 * yields one byte; imitating TCP, a write is one call and each read yields a whole piece. Late
 * pieces and a scripted close take effect only when a read finds nothing queued.
 */
#include "devices/memory_transport.h"

namespace Devices {

Transport::Io MemoryTransport::write(const char *bytes, qsizetype size, const QDeadlineTimer &)
{
    if (!isOpen())
        return Io::Closed;
    // Five bytes add 5 calls when imitating serial, and 1 when imitating TCP.
    const qsizetype calls = imitates == TrafficEntry::Transport::Serial ? size : 1;
    writeCalls += calls;
    written.append(bytes, size);
    pending.append(bytes, size);
    while (!pending.isEmpty()) {
        // The step's request must begin with the pending bytes. Any mismatch, or an empty script,
        // moves all pending bytes to unexpected, so a wrong write never uses up a step.
        if (script.empty() || !script.front().request.startsWith(pending.left(script.front().request.size()))) {
            unexpected.append(pending);
            pending.clear();
            break;
        }
        // A request written over several calls matches only once all of it has arrived.
        if (pending.size() < script.front().request.size())
            break;
        Step step = std::move(script.front());
        script.pop_front();
        // Only the step's own bytes are removed, so bytes written past it are matched against the
        // next step in the same call.
        pending.remove(0, step.request.size());
        for (const QByteArray &piece : step.pieces)
            queued.push_back(piece);
        held.append(step.late);
        closeAfterQueue = closeAfterQueue || step.closeAfter;
    }
    return Io::Ok;
}

Transport::Io MemoryTransport::read(QByteArray &into, const QDeadlineTimer &, std::chrono::milliseconds)
{
    // Empty pieces are skipped, so none of them ever counts as a read.
    while (!queued.empty() && queued.front().isEmpty())
        queued.pop_front();
    // A scripted close becomes a peer close here. A closed link reports Closed before late pieces
    // are released; otherwise they are queued now, this read times out, and the next read gets
    // them.
    if (queued.empty()) {
        if (closeAfterQueue)
            peerClosed = true;
        if (!open || peerClosed)
            return Io::Closed;
        // Whatever was to come late comes now, after the wait gave up.
        for (const QByteArray &piece : std::exchange(held, {}))
            queued.push_back(piece);
        return Io::Timeout;
    }
    QByteArray &front = queued.front();
    if (imitates == TrafficEntry::Transport::Serial) {
        into.append(front.front());
        front.remove(0, 1);
    } else {
        into.append(front);
        front.clear();
    }
    if (front.isEmpty())
        queued.pop_front();
    return Io::Ok;
}

// Copies up to keepMax bytes across pieces into kept and counts every queued byte. With kept
// empty, pieces "ab" and "cde" and keepMax 3 give kept "abc" and return 5; held late pieces stay.
qsizetype MemoryTransport::discardPending(QByteArray *kept, qsizetype keepMax)
{
    qsizetype dropped = 0;
    for (const QByteArray &piece : queued) {
        if (kept && kept->size() < keepMax)
            kept->append(piece.left(keepMax - kept->size()));
        dropped += piece.size();
    }
    queued.clear();
    return dropped;
}

QString MemoryTransport::errorString() const
{
    // Text appears only after the peer closes; a local close() leaves it empty.
    return peerClosed ? QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "The remote host closed the connection"))
                      : QString();
}

} // namespace Devices
