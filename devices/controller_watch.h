#pragma once

#include "devices/backoff.h"
#include "devices/controller_session.h"

#include <QDateTime>
#include <QObject>
#include <QBasicTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <optional>

namespace Devices {

// The prints of the last minute, from the counts a controller reports: each rise of the count
// is prints made; a fall (the counter was reset) is none.
class PrintRate
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds Window{60};
    // Less than this watched, a rate would be a guess.
    static constexpr std::chrono::seconds Least{5};

    void add(Clock::time_point at, qint64 count);
    // Prints per minute, rounded; none until Least has been watched.
    std::optional<int> perMinute(Clock::time_point now) const;
    void reset();

private:
    std::optional<Clock::time_point> since;
    std::optional<qint64> last;
    std::deque<std::pair<Clock::time_point, qint64>> rises;
    qint64 risen = 0;
};

// The controller's clock minus this computer's, in whole seconds, from a status read between
// `sent` and `received` (this computer's clock). The controller's clock counts whole seconds,
// so its reading stands for the middle of its second. None when its date is no date.
std::optional<qint64> clockOffset(const systime_type &clock, const QDateTime &sent, const QDateTime &received);
// The same from the two moments in ms since the epoch (UTC) and this computer's offset from
// UTC in seconds, without a look at the time zone.
std::optional<qint64> clockOffset(const systime_type &clock, qint64 sentMs, qint64 receivedMs, int localOffsetS);
// The controller's clock as a date and time (it knows no time zone); invalid when it is none.
QDateTime controllerTime(const systime_type &clock);

// What a watch knows of its controller; told whenever any of it changes.
struct ControllerState {
    using Link = ControllerSession::State;
    // The session's own state: Connecting while the watch tries to connect, Connected while
    // it is online, Disconnected once it failed and waits to try again.
    Link link = Link::Connecting;
    QString name;                  // the device name, once it has been read
    std::optional<version_type> version; // read at each connection
    std::optional<status_type> status; // while online
    std::optional<int> printsPerMinute;
    std::optional<qint64> clockOffset; // seconds, the controller's minus this computer's
    std::optional<int> roundTripMs;    // the last status exchange, rounded to whole ms
    QDateTime lastAnswer;              // this computer's time of the last status, to the second
    QString error;                     // the last failure, worded; empty while none
    std::optional<LinkError> failure;  // the same as a value

    bool online() const { return link == Link::Connected; }
    // Not connected because the controller refused the password; it is not tried again until
    // another is given.
    bool loginRefused() const;

    bool operator==(const ControllerState &other) const;
};

// How a watch reaches its controller and how often it asks.
struct WatchSettings {
    QString address;
    quint16 port = Protocol::TcpPort;
    Endpoints endpoints;
    Timeouts timeouts;
    std::chrono::milliseconds interval{500};
    // A login that got no valid answer is followed by a logout (a tool that must leave every
    // controller logged out).
    bool logoutAfterUnansweredLogin = false;
};

// One controller, watched from a thread of its own: logged in once, its status asked at the
// interval, reconnected in the background with a growing pause when it stops answering.
// Touched only from its thread after start(); tells what changed by the queued signal
// changed(). A refused password is not tried again until setPassword() gives another.
class ControllerWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds LeastInterval{25};
    static constexpr std::chrono::milliseconds MostInterval{10000};
    static constexpr std::chrono::milliseconds FirstPause = Backoff::First;
    static constexpr std::chrono::milliseconds LongestPause = Backoff::Longest;

    ControllerWatch(const WatchSettings &settings, const QString &password, QObject *parent = nullptr);
    ~ControllerWatch() override;

    // Status exchanges that got an answer so far; readable from any thread.
    quint64 polls() const { return answered.load(std::memory_order_relaxed); }
    // The pause before the next reconnect (after 1, 2, 4 … 30 s), for tests.
    std::chrono::milliseconds reconnectPause() const { return pause.peek(); }

    // Work on the watch's thread between two polls, with its session while the controller is
    // online (null while it is not). A link that the work loses is reconnected as a failed
    // poll's is. For the owner's own use of the controller (a job checked, a request from
    // outside), in the order asked, never mixed with a poll.
    using Work = std::function<void(ControllerSession *online)>;
    void run(const Work &work);

public slots:
    void start();
    void setInterval(int ms);
    void setPassword(const QString &password);
    // Logs out ("CMD:D#") and stops; tells stopped() when done.
    void stop();

signals:
    void changed(const Devices::ControllerState &state);
    // Logged in again (and at the first connection): what was known of the controller's
    // setup may be stale.
    void connected();
    void stopped();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void connectNow();
    // This computer's offset from UTC at `utcMs`, looked up once a minute: a look-up stats
    // /etc/localtime and takes a lock that every thread of the process shares, and the
    // watches poll at the same moments.
    int localOffset(qint64 utcMs);
    void startPolling();
    void startPollTimer(std::chrono::milliseconds in);
    void pollTick();
    void poll();
    void lose(const LinkError &error);
    void tell();
    // Tells a change of the round trip alone, at most once every RoundTripEvery.
    void tellRoundTrip();

    ControllerSession session;
    WatchSettings settings;
    QString password;
    // A timer of the watch's own: its tick costs no signal, 40 times a second per controller.
    QBasicTimer pollTimer;
    QTimer reconnectTimer;
    bool aligning = false; // the poll timer's first run, which lands on the grid
    ControllerState state;
    ControllerState told;
    bool toldOnce = false;
    static constexpr std::chrono::seconds RoundTripEvery{1};
    std::chrono::steady_clock::time_point roundTripToldAt;
    PrintRate rate;
    Backoff pause;
    qint64 lastAnswerSecond = -1; // state.lastAnswer since the epoch, while it is valid
    qint64 offsetMinute = std::numeric_limits<qint64>::min(); // when offsetSeconds was looked up
    int offsetSeconds = 0;
    bool stopping = false;
    std::atomic<quint64> answered{0};
    std::optional<LinkError> lastFailure; // what lost the link under work that was run
};

} // namespace Devices

Q_DECLARE_METATYPE(Devices::ControllerState)
