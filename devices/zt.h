#pragma once

#include "devices/link_error.h"
#include "devices/protocol.h"
#include "devices/records.h"
#include "devices/reply_framing.h"
#include "devices/serial_devices.h"
#include "devices/traffic.h"
#include "devices/transport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <mutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QHostAddress;

namespace Devices {

// The one link to one ZT print controller, over a transport: TCP, a serial port, or memory.
// Every exchange is synchronous, one request and its reply under a bound (exchange()); the
// codecs read the reply it hands over. The link never opens a window: a failure is a value,
// kept too (lastError()) and handed to the reporter its owner may install.
class ZT
{
public:
    using Reporter = std::function<void(const LinkError &error)>;

    using systime_type = Devices::systime_type;
    using status_type = Devices::status_type;
    using version_type = Devices::version_type;
    using identity_type = Devices::identity_type;
    using object_type = Devices::object_type;
    using parms_type = Devices::parms_type;
    using ZTCon_type = Devices::ZTCon_type;

    ZT();
    ~ZT();
    ZT(const ZT &) = delete;
    ZT &operator=(const ZT &) = delete;

    // --- Settings (not in the protocol; tests and the command line change them) ----
    const Timeouts &timeouts() const { return bounds; }
    void setTimeouts(const Timeouts &timeouts) { bounds = timeouts; }
    const Endpoints &endpoints() const { return ports; }
    void setEndpoints(const Endpoints &endpoints) { ports = endpoints; }
    void setSerialDeviceLister(SerialDeviceLister lister) { serialDeviceLister = std::move(lister); }
    void setReporter(Reporter reporter);
    // The first failure since clearError(), if any.
    const std::optional<LinkError> &lastError() const { return firstError; }
    void clearError() { firstError.reset(); }

    // --- The exchange -------------------------------------------------------------
    // Sends `request` and waits for its reply: over TCP `bound` covers the whole reply, over
    // serial the wait for each byte. The reply, whatever its code, or why none came.
    Outcome<Reply> exchange(const QString &request, std::chrono::milliseconds bound);
    // The bound of an ordinary reply on this link (over serial: of each byte).
    std::chrono::milliseconds replyBound() const;
    // The last reply, or what came of it when the exchange failed.
    const Reply &lastReply() const { return last; }
    // The last request as it may be shown: the password of a login masked.
    const QString &shownRequest() const { return lastRequest; }
    // The last exchange failed on the link itself: no complete reply in time, the connection
    // closed, a reply past its cap or without a valid result code. A request the link refused
    // to send (a value or file the messages cannot carry) is no such failure.
    bool exchangeFailed() const { return failure != Failure::None; }

    // --- Connecting ---------------------------------------------------------------
    // Opens the link and makes its first exchange: over TCP the login with `Password`, over
    // serial a status request that shows a controller is there. The login's result code
    // (a serial port's probe: 0), or NoReply when the link did not open or the login went
    // unanswered: lastError() tells why, isOpen() whether the connection stands.
    int Connect(bool Enet, const QString &IP, int port, const QString &Password);
    // Opens a serial device by its path, as Connect does a numbered port.
    int ConnectDevice(const QString &device);
    void Disconnect();
    bool isOpen() const;
    // True while the link is a TCP connection, false over serial.
    bool overTcp() const { return EnetConn; }
    // From any thread: the exchange or upload under way ends at once with a Cancelled error
    // (an upload between two blocks), and so does every one after it; the link is then of
    // no further use and is closed by its owner. A new connection clears it.
    void interrupt();
    bool interrupted() const { return interruptRequested.load(std::memory_order_relaxed); }
    // Takes over an open transport (an in-memory one in tests) in place of the current one.
    void attach(std::unique_ptr<Transport> transport);
    // Device a serial port index (0 = "COM1:") stands for on this machine.
    static QString serialDeviceFor(int port);
    // The serial devices offered after COM1 to COM7, as last listed: port index
    // SerialPortCount stands for the first. Listing leaves out the devices that COM1 to
    // COM7 already stand for.
    const QList<SerialDevice> &listSerialDevices();
    const QList<SerialDevice> &serialDevices() const { return SerialDevices; }

    // --- Upload -------------------------------------------------------------------
    // Bytes of the file sent so far of its total: once at 0 when the data starts, then after
    // each block. Lets the window show progress without the link knowing widgets; it must
    // not start an exchange of its own.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    void setUploadProgress(UploadProgress progress);
    // The final reply's code, a code other than 0 when the announcement was not answered
    // with the go-ahead (uploadAnswer() holds that answer), NoReply on a failure.
    int SendFile(const QString &file);
    // The answer to the last upload's announcement.
    const QString &uploadAnswer() const { return res; }

    // --- Discovery ----------------------------------------------------------------
    // The controllers that answer a search, Protocol::MaxControllers at most, in the order
    // they answered. The search has sockets of its own: the link is untouched.
    QList<ZTCon_type> SearchZTs();

    // --- Traffic ------------------------------------------------------------------
    // Told of every message sent and every reply received, complete or failed; none by
    // default. It must not start an exchange of its own.
    void setTrafficObserver(TrafficObserver observer);

private:
    // Why the last low-level read or write gave up.
    enum class Failure { None, Timeout, Closed, Error, TooLong, BadResult };

    // The steps of an exchange.
    void SendMsg(const QString &s);
    int ReceiveMsg(std::chrono::milliseconds bound);

    // Keeps the error (the first since clearError()) and tells the reporter.
    void report(LinkError error);
    // The last exchange brought a complete reply, whatever its code (a controller may refuse
    // with -1 too), even one without a valid code: enough to tell that a controller is there.
    bool answered() const { return !exchangeFailed() || failure == Failure::BadResult; }
    // Drops bytes that arrived while no exchange was in progress.
    void discardStale();
    // Writes bytes as the transport wants them: one write over TCP, one call per byte over
    // serial. Over TCP it returns once the socket has taken them all, within `deadline`.
    bool writeRaw(const char *bytes, qsizetype size, const QDeadlineTimer &deadline);
    // Appends the next bytes of the current reply to `into`: what the socket holds over TCP,
    // exactly one byte over serial. False with `failure` set when nothing came in time.
    bool readSome(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds perByte);
    // Takes over the outcome of a transport call: true when it worked, else `failure` says why.
    bool setFailure(Transport::Io outcome);
    // The failure of the last read or write as an error; `received`: the bytes of the
    // unfinished reply that did come.
    LinkError linkFailure(std::chrono::milliseconds bound, const QByteArray &received = {}) const;
    // One reply: over TCP `bound` covers the whole reply, over serial each byte, and `whole`,
    // where given, the whole serial reply too. `already`: the start of the reply when an
    // earlier read took it in (an upload's go-ahead).
    int receive(std::chrono::milliseconds bound, bool quiet, QByteArray already = {},
                std::chrono::milliseconds whole = std::chrono::milliseconds::max());
    int connectTcp(const QString &IP, int port, const QString &Password);
    int connectSerial(int port);
    int openSerial(const QString &device);
    void closeTransport();
    TrafficEntry::Transport medium() const;

    QString res; // the answer to an upload announcement
    bool EnetConn = false;
    Timeouts bounds;
    Endpoints ports;
    SerialDeviceLister serialDeviceLister = systemSerialDevices;
    QList<SerialDevice> SerialDevices;
    Reply last;

    QByteArray FileBuffer;
    ReplyFraming framing;
    QByteArray readChunk;
    QString sentText;      // the last request, and its bytes
    QByteArray sentBytes;
    QByteArray previousReply; // the last complete reply, and its text
    QString previousText;
    std::unique_ptr<Transport> transport;
    // Held where `transport` changes on the link's thread and where interrupt() reaches it
    // from another.
    std::mutex transportLock;
    std::atomic<bool> interruptRequested{false};
    QString ComPort;
    Reporter reporter;
    std::optional<LinkError> firstError;
    std::optional<LinkError> latestError; // the last one reported
    UploadProgress uploadProgress;
    Failure failure = Failure::None;
    QString failureText;
    // The last exchange did not end cleanly (no reply, a failed one, one followed by more
    // bytes, or none yet after its request): bytes for it may still come.
    bool unsettled = false;
    QString lastRequest; // the last request as it may be shown: the password masked

    // Traffic (zt_traffic.cpp)
    using Direction = TrafficEntry::Direction;
    using Medium = TrafficEntry::Transport;
    void noteTraffic(Direction direction, Medium medium, const QString &text,
                     const QString &failed = {}, const QString &peer = {}) const;
    // A reply on the link's own connection, or what came of it when `failure` is set.
    void noteReply(const QString &text) const;
    // A datagram of discovery or of the connect, with the address it went to or came from.
    void noteDatagram(Direction direction, const QByteArray &bytes, const QHostAddress &address, quint16 port,
                      const QString &failed = {}) const;
    // Bytes dropped unasked: the first of them (`kept`) and how many there were.
    // A late reply in the traffic log tells why its exchange failed; its first bytes will do.
    static constexpr qsizetype DiscardedShown = 4096;
    void noteDiscarded(const QByteArray &kept, qsizetype dropped) const;
    // An upload's file data: one entry with its size, failed when not all of it went out.
    void noteFileData(qint64 sent, qint64 length) const;
    QString failureName() const;
    // An entry given once: before a report that concerns it (a message box may stay up a
    // while, and the entry belongs before it), else when it goes out of scope. Older ones
    // still pending go first.
    class PendingNote
    {
    public:
        PendingNote(ZT &zt, std::function<void()> give)
            : link(zt), entry(std::move(give)), outer(std::exchange(zt.pendingNote, this)) { }
        ~PendingNote()
        {
            give();
            link.pendingNote = outer;
        }
        PendingNote(const PendingNote &) = delete;
        PendingNote &operator=(const PendingNote &) = delete;
        void give()
        {
            if (outer)
                outer->give();
            if (entry)
                std::exchange(entry, nullptr)();
        }

    private:
        ZT &link;
        std::function<void()> entry;
        PendingNote *outer;
    };
    PendingNote *pendingNote = nullptr;
    TrafficObserver trafficObserver;
};

} // namespace Devices
