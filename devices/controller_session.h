#pragma once

#include "devices/change_recorder.h"
#include "devices/link_error.h"
#include "devices/print_file_names.h"
#include "devices/protocol.h"
#include "devices/record_codecs.h"
#include "devices/records.h"
#include "devices/serial_devices.h"
#include "devices/traffic.h"
#include "devices/transport.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace Devices {

class ZT;

// One controller, as its users see it: each operation a typed call that returns its value
// or a LinkError. The session owns its link; it may live on a worker thread, where it is
// touched from that thread only and tells its results by signals.
class ControllerSession : public QObject
{
    Q_OBJECT

public:
    using Status = status_type;
    using Object = object_type;
    using Parameters = parms_type;

    using Identity = identity_type;
    // An entry of the object list.
    struct ObjectEntry {
        qint32 kind = 0;
        qint32 number = 0;
        QString name;
    };
    enum class PrintCommand { Start, Stop, UpdateBuffer, Purge };
    // A request and the reply it brought, as the demonstration logs them.
    struct Reply {
        QString request;
        QString text;
        int code = 0;
    };

    // Where the link to the controller stands. Lost: it failed under an operation, and
    // nothing more goes over it until it is closed.
    enum class State { Disconnected, Connecting, LoggingIn, Connected, Lost };
    Q_ENUM(State)

    explicit ControllerSession(QObject *parent = nullptr);
    ~ControllerSession() override;

    // What the session last learnt of its controller, readable from any thread. A change of
    // the state and of the status is told by its signal; the rest comes with its call.
    State state() const { return linkState.load(); }
    struct Known {
        std::optional<Identity> identity;
        std::optional<Status> status;
        QStringList files;
        QList<ObjectEntry> objects;
    };
    Known known() const;

    // From any thread: the exchange or upload under way ends at once with a Cancelled error,
    // and so does every one after it until the next connection; the link counts as lost.
    void cancel();

    // How the link reaches its controller and how long it waits; set before connecting.
    const Timeouts &timeouts() const;
    void setTimeouts(const Timeouts &timeouts);
    const Endpoints &endpoints() const;
    void setEndpoints(const Endpoints &endpoints);
    // Where the serial devices offered after COM7 come from.
    void setSerialDeviceLister(SerialDeviceLister lister);
    // Told of every message sent and every reply received, on the session's thread.
    void setTrafficObserver(TrafficObserver observer);
    // Told of every failure of the link as it happens, on the session's thread.
    void setReporter(std::function<void(const LinkError &error)> reporter);
    // Takes over an open transport (one in memory, in tests) in place of a connection; the
    // session is then connected over it.
    void attach(std::unique_ptr<Transport> transport);

    // TCP: "REQ:MAC#", the connection, the login. A refused password is logged out again
    // ("CMD:D#") and closed, and comes back as WrongPassword. A login without a valid answer
    // is closed, after a logout too where logoutAfterUnansweredLogin is set.
    Outcome<void> connectTcp(const QString &address, quint16 port, const QString &password);
    // A tool that must leave nothing behind logs out even when the login got no valid answer
    // (the controller may have taken it); the window closes without a word, as it always has.
    bool logoutAfterUnansweredLogin = false;
    // Serial: a port by its index (0 = COM1; the listed devices after COM7), or a device path.
    Outcome<void> connectSerial(int port);
    Outcome<void> connectSerial(const QString &device);
    bool isOpen() const;
    bool overTcp() const;
    // Over TCP "CMD:D#" while the connection stands, then closes; over serial it just closes.
    // The logout's own failure, if it had one (its refusal is no concern).
    Outcome<void> logout();
    // Closes without a word to the controller (a link already lost).
    void disconnect();

    Outcome<Status> status();
    Outcome<Identity> identity();
    Outcome<QStringList> printFiles();
    Outcome<QList<ObjectEntry>> objects();
    Outcome<Object> readObject(qint32 kind, qint32 number);
    // Sends the object's set messages as its kind has them. A refused message does not stop
    // the ones after it (read the object back to see what was taken); a value the messages
    // cannot carry stops it before any.
    Outcome<void> writeObject(qint32 kind, qint32 number, const Object &object);
    Outcome<Parameters> readParameters();
    Outcome<void> writeParameters(const Parameters &parameters);
    // Only the set messages of the named fields ("Active": the activation), one after the
    // other; the first refusal ends them and comes back. Nothing goes out when a text
    // among them cannot be sent.
    Outcome<void> writeObjectFields(qint32 kind, qint32 number, const Object &object, const QStringList &fields);
    Outcome<void> writeParameterFields(const Parameters &parameters, const QStringList &fields);
    // Stops printing first (its answer is of no concern) unless told not to, then selects.
    Outcome<void> selectFile(const QString &name, bool stopFirst = true);
    // A refusal carries the controller's code and reply.
    Outcome<Reply> command(PrintCommand which);
    // A command as a caller's own table of messages holds it (the window's command list).
    Outcome<Reply> command(const QString &message);
    static QString commandMessage(PrintCommand which);
    // "start", "stop", "update", "purge".
    static QString commandName(PrintCommand which);
    // The demonstration's parameter message, and its wait for the next print.
    Outcome<Reply> demoParameter();
    Outcome<Reply> waitNextPrint();

    // Every change above goes through the session's recorder: its entry on the disk before
    // its request goes out (when it cannot be, the call sends nothing and comes back
    // NotRecorded), and its result after it. Before the first change of a TCP connection the
    // session reads the controller's name, where it has not yet, for the entries to name.
    ChangeRecorder &recorder() { return changes; }
    // Who asks for the changes that follow, and why; kept until set again (ChangeSourceScope
    // sets it for a scope).
    void setChangeSource(ChangeSource source) { changes.setSource(std::move(source)); }
    const ChangeSource &changeSource() const { return changes.source(); }

    // A print file and the font file beside it (same folder and name, ".fnt"; see
    // print_file_names.h), which it must have. Progress, where set, hears of each file's data
    // as it goes out.
    Outcome<void> uploadPrintFile(const QString &path);
    void setUploadProgress(std::function<void(const QString &file, qint64 sent, qint64 total)> progress);

    // Polling on the session's own thread: over TCP "REQ:status#" every `interval` after
    // the last answer, then `step` where one is set (the window's demo; over serial it runs
    // alone). Stops when the link is lost or closed. Holds nest: polling rests from the first
    // hold to the last release, so that an operation's exchanges follow one another unmixed.
    using PollStep = std::function<void(ControllerSession &)>;
    void startPolling(std::chrono::milliseconds interval, PollStep step = {});
    void stopPolling();
    void holdPolling();
    void releasePolling();
    bool polling() const { return pollWanted; }

public slots:
    // One status request; tells statusRead or failed. For sessions on worker threads.
    void poll();

signals:
    void statusRead(const Devices::status_type &status);
    void failed(const Devices::LinkError &error);
    void stateChanged(Devices::ControllerSession::State state);
    // The status read differs from the one before (the first after a connection too); it
    // is in known(). Without the value: a receiver on another thread reads it under the
    // session's lock.
    void statusChanged();

private:
    void setState(State next);
    // A failure that leaves the link unusable makes the session lost.
    void noteFailure(const LinkError &error);
    // The link's failure in the last exchange, if it had one, noted.
    std::optional<LinkError> linkFailure();
    void rememberStatus(const Status &status);
    void pollTick();

    // One request and its reply's code, or the link's error.
    Outcome<int> exchange(const QString &request);
    // The error of a reply refused with `code`.
    LinkError refusal(int code) const;
    // A request that the controller answers with code 0: its reply, or its failure or refusal.
    Outcome<Reply> ask(const QString &request);
    // The link itself: framing over a transport, the session's alone.
    const std::unique_ptr<ZT> link;
    ZT &zt;
    StatusDecoding statusDecoding;
    // The parameters as last read or written: the next read is decoded over them, so that what
    // its reply leaves out keeps the value it had.
    Parameters lastParameters;
    Outcome<Reply> replyTo(const QString &request);
    Outcome<void> uploadOne(const QString &path);

    // Each message in turn; a failed exchange stops them, a refusal too where asked. The
    // first refusal, if any, as the value.
    Outcome<std::optional<LinkError>> sendAll(const QStringList &messages, bool firstRefusalEnds);
    Outcome<void> writeObjectAs(qint32 kind, qint32 number, const Object &object, QStringList fields,
                                bool firstRefusalEnds);
    Outcome<void> writeParametersAs(const Parameters &parameters, const QStringList &fields, bool firstRefusalEnds);
    Outcome<Reply> recordedCommand(const QString &message);

    // Every change's entry and result.
    ChangeRecorder changes;
    // What was last read of each object and of the parameters: the "before" of a change.
    std::map<std::pair<qint32, qint32>, Object> objectsRead;
    bool parametersRead = false;

    std::function<void(const QString &, qint64, qint64)> uploadProgress;
    std::atomic<State> linkState{State::Disconnected};
    mutable std::mutex knownLock;
    Known knownNow;
    QTimer pollTimer;
    PollStep pollStep;
    bool pollWanted = false;
    int pollHolds = 0;
};

} // namespace Devices

Q_DECLARE_METATYPE(Devices::status_type)
Q_DECLARE_METATYPE(Devices::ControllerSession::State)
