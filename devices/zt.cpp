#include "devices/zt.h"

#include "devices/reply_framing.h"

#include <algorithm>

namespace Devices {

using namespace std::chrono;

ZT::ZT()
{
    FileBuffer = QByteArray(Protocol::FileBlock, '\0');
}

ZT::~ZT()
{
    closeTransport();
}

void ZT::setReporter(Reporter r)
{
    reporter = std::move(r);
}

void ZT::report(LinkError error)
{
    if (pendingNote)
        pendingNote->give();
    if (reporter)
        reporter(error);
    latestError = error;
    if (!firstError)
        firstError = std::move(error);
}

bool ZT::isOpen() const
{
    return transport && transport->isOpen();
}

TrafficEntry::Transport ZT::medium() const
{
    return transport ? transport->kind() : (EnetConn ? Medium::Tcp : Medium::Serial);
}

void ZT::attach(std::unique_ptr<Transport> t)
{
    closeTransport();
    const std::lock_guard hold(transportLock);
    transport = std::move(t);
    interruptRequested.store(false);
    unsettled = false;
    EnetConn = transport && !transport->boundsEachByte();
}

void ZT::interrupt()
{
    const std::lock_guard hold(transportLock);
    interruptRequested.store(true);
    if (transport)
        transport->interrupt();
}

// ---------------------------------------------------------------------------------
// Transport primitives

void ZT::discardStale()
{
    if (!transport)
        return;
    QByteArray kept;
    const qsizetype dropped = transport->discardPending(trafficObserver ? &kept : nullptr, DiscardedShown);
    if (dropped > 0)
        noteDiscarded(kept, dropped);
}

void ZT::noteDiscarded(const QByteArray &kept, qsizetype dropped) const
{
    if (!trafficObserver)
        return;
    const bool cut = dropped > kept.size();
    TrafficEntry entry{std::chrono::steady_clock::now(), Direction::Received, medium(), QString::fromLatin1(kept),
                       cut ? QStringLiteral("late, %1 bytes discarded").arg(dropped)
                           : QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "late, discarded")),
                       QString()};
    // The count as a number too, so that the window words it without reading this text.
    entry.discarded = cut ? dropped : 0;
    trafficObserver(entry);
}

bool ZT::setFailure(Transport::Io outcome)
{
    switch (outcome) {
    case Transport::Io::Ok:
        failure = Failure::None;
        return true;
    case Transport::Io::Timeout:
        failure = Failure::Timeout;
        break;
    case Transport::Io::Closed:
        failure = Failure::Closed;
        break;
    case Transport::Io::Error:
        failure = Failure::Error;
        break;
    }
    failureText = transport ? transport->errorString() : QString();
    return false;
}

bool ZT::writeRaw(const char *bytes, qsizetype size, const QDeadlineTimer &deadline)
{
    failure = Failure::None;
    if (!transport)
        return setFailure(Transport::Io::Closed);
    return setFailure(transport->write(bytes, size, deadline));
}

bool ZT::readSome(QByteArray &into, const QDeadlineTimer &deadline, milliseconds perByte)
{
    failure = Failure::None;
    if (!transport)
        return setFailure(Transport::Io::Closed);
    return setFailure(transport->read(into, deadline, perByte));
}

LinkError ZT::linkFailure(milliseconds bound, const QByteArray &received) const
{
    LinkError e;
    e.request = lastRequest;
    e.bound = bound;
    if (interrupted()) {
        // Whatever the transport made of it, the wait ended because it was told to.
        e.kind = LinkError::Kind::Cancelled;
        return e;
    }
    switch (failure) {
    case Failure::Timeout:
        e.kind = received.isEmpty() ? LinkError::Kind::NoAnswer : LinkError::Kind::Incomplete;
        e.received = received;
        break;
    case Failure::Closed:
        e.kind = LinkError::Kind::Closed;
        e.detail = failureText;
        break;
    case Failure::TooLong:
        e.kind = LinkError::Kind::TooLong;
        break;
    case Failure::BadResult:
        e.kind = LinkError::Kind::NoResultCode;
        e.received = received;
        break;
    case Failure::Error:
    case Failure::None:
        e.kind = LinkError::Kind::LinkFailed;
        e.detail = failureText;
        break;
    }
    return e;
}

// ---------------------------------------------------------------------------------
// Framing

void ZT::SendMsg(const QString &s)
{
    // A late reply must never answer this request. Over TCP whatever came with the last
    // reply was read with it, so bytes can be waiting only after an exchange that did not
    // end cleanly; over serial the bytes after a reply stay unread in the port.
    if (unsettled || !EnetConn)
        discardStale();
    // Unsettled until a reply completes this exchange with nothing after it.
    unsettled = true;
    // A poll sends the same request again and again: its bytes are made once.
    if (s != sentText) {
        sentText = s;
        sentBytes = s.toLatin1();
        // The login carries the password: what the operator may be shown names the request only.
        lastRequest = s.startsWith(QLatin1String(Protocol::LoginPrefix))
            ? QLatin1String(Protocol::LoginPrefix) + QStringLiteral("***") + Protocol::MessageEnd
            : s;
    }
    // A controller that takes no more bytes must not hold the window either.
    writeRaw(sentBytes.constData(), sentBytes.size(),
             QDeadlineTimer(replyBound()));
    noteTraffic(Direction::Sent, medium(), lastRequest, failureName());
}

int ZT::ReceiveMsg(milliseconds bound)
{
    return receive(bound, false);
}

milliseconds ZT::replyBound() const
{
    return EnetConn ? bounds.reply : bounds.serialRead;
}

Outcome<Reply> ZT::exchange(const QString &request, milliseconds bound)
{
    latestError.reset();
    SendMsg(request);
    ReceiveMsg(bound);
    if (latestError)
        return *latestError;
    return last;
}

int ZT::receive(milliseconds bound, bool quiet, QByteArray already, milliseconds whole)
{
    PendingNote note(*this, [this] { noteReply(last.text); });
    last.code = Protocol::NoReply;
    last.text.clear();
    framing.reset(already);
    // Over TCP the bound covers the whole reply; over serial it is the wait for each byte.
    const QDeadlineTimer deadline(EnetConn ? bound : whole);
    while (framing.state() == ReplyFraming::State::Incomplete) {
        readChunk.resize(0);
        if (!readSome(readChunk, deadline, bound)) {
            last.text = QString::fromLatin1(framing.bytes());
            if (!quiet)
                report(linkFailure(bound, framing.bytes()));
            return Protocol::NoReply;
        }
        framing.feed(readChunk.constData(), readChunk.size());
    }
    const QByteArray &bytes = framing.bytes();
    // Polls bring the same reply many times in a row: it keeps its one text.
    if (bytes != previousReply) {
        previousReply.resize(0);
        previousReply.append(bytes);
        previousText = QString::fromLatin1(bytes);
    }
    last.text = previousText;
    if (const QByteArray &extra = framing.excess(); !extra.isEmpty()) {
        // Dropped as stale bytes are before a request, after the reply they came with.
        note.give();
        noteDiscarded(extra.left(DiscardedShown), extra.size());
    }
    if (framing.state() == ReplyFraming::State::TooLong) {
        failure = Failure::TooLong;
        if (!quiet)
            report(linkFailure(bound));
        return Protocol::NoReply;
    }
    const std::optional<int> code = framing.resultCode();
    if (!code) {
        failure = Failure::BadResult;
        if (!quiet)
            report(linkFailure(bound, framing.bytes()));
        return Protocol::NoReply;
    }
    last.code = *code;
    unsettled = !framing.excess().isEmpty();
    return *code;
}

} // namespace Devices
