#include "devices/controller_watch.h"

#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Devices {

// ---------------------------------------------------------------------------------
// Prints per minute

void PrintRate::add(Clock::time_point at, qint64 count)
{
    if (!since)
        since = at;
    if (last && count > *last) {
        rises.emplace_back(at, count - *last);
        risen += count - *last;
    }
    last = count;
    while (!rises.empty() && at - rises.front().first > Window) {
        risen -= rises.front().second;
        rises.pop_front();
    }
}

std::optional<int> PrintRate::perMinute(Clock::time_point now) const
{
    if (!since || now - *since < Least)
        return std::nullopt;
    const auto watched = std::min<Clock::duration>(now - *since, Window);
    qint64 prints = risen;
    // What rose longer ago than the window is no longer in it, even if no count came since.
    for (const auto &[at, count] : rises) {
        if (now - at <= Window)
            break;
        prints -= count;
    }
    const double minutes = std::chrono::duration<double>(watched).count() / 60.0;
    return int(std::lround(double(prints) / minutes));
}

void PrintRate::reset()
{
    *this = PrintRate();
}

// ---------------------------------------------------------------------------------
// The controller's clock

QDateTime controllerTime(const systime_type &clock)
{
    const QDate date(clock.year, clock.month, clock.day);
    const QTime time(clock.hour, clock.minute, clock.second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

std::optional<qint64> clockOffset(const systime_type &clock, const QDateTime &sent, const QDateTime &received)
{
    return clockOffset(clock, sent.toMSecsSinceEpoch(), received.toMSecsSinceEpoch(), sent.offsetFromUtc());
}

std::optional<qint64> clockOffset(const systime_type &clock, qint64 sentMs, qint64 receivedMs, int localOffsetS)
{
    const QDate date(clock.year, clock.month, clock.day);
    const QTime time(clock.hour, clock.minute, clock.second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Both clocks as wall clocks, counted alike from 1970-01-01 00:00 without a time zone.
    constexpr qint64 DayMs = 24 * 3600 * 1000;
    constexpr qint64 EpochDay = 2440588; // the Julian day of 1970-01-01
    const qint64 theirsMs = (date.toJulianDay() - EpochDay) * DayMs + time.msecsSinceStartOfDay();
    const qint64 shift = qint64(localOffsetS) * 1000;
    // The controller read its clock somewhere between sending and receiving, and tells only
    // the whole second. Any second this computer passed through in that time is a clock in
    // step; otherwise the nearer end counts. Rounding the middle of the exchange instead
    // would read a clock in step as a second off whenever the second turns during the
    // exchange, and that is just when a new second is first seen.
    const auto second = [](qint64 ms) { return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000); };
    const qint64 controllerSecond = second(theirsMs);
    const qint64 first = second(sentMs + shift);
    const qint64 last = second(receivedMs + shift);
    if (controllerSecond > last)
        return controllerSecond - last;
    if (controllerSecond < first)
        return controllerSecond - first;
    return 0;
}

bool ControllerState::loginRefused() const
{
    return link == Link::Disconnected && failure && failure->kind == LinkError::Kind::WrongPassword;
}

bool ControllerState::operator==(const ControllerState &other) const
{
    // The failure is in `error` as words; a LinkError has no equality of its own.
    return link == other.link && name == other.name && version == other.version && status == other.status
        && printsPerMinute == other.printsPerMinute && clockOffset == other.clockOffset
        && roundTripMs == other.roundTripMs && lastAnswer == other.lastAnswer && error == other.error;
}

// ---------------------------------------------------------------------------------
// The watch

ControllerWatch::ControllerWatch(const WatchSettings &s, const QString &pw, QObject *parent)
    : QObject(parent), session(this), settings(s), password(pw), reconnectTimer(this)
{
    session.setTimeouts(settings.timeouts);
    session.setEndpoints(settings.endpoints);
    session.logoutAfterUnansweredLogin = settings.logoutAfterUnansweredLogin;
    settings.interval = std::clamp(settings.interval, LeastInterval, MostInterval);
    reconnectTimer.setSingleShot(true);
    connect(&reconnectTimer, &QTimer::timeout, this, &ControllerWatch::connectNow);
    session.setReporter([this](const LinkError &error) { lastFailure = error; });
}

ControllerWatch::~ControllerWatch() = default;

void ControllerWatch::start()
{
    state.link = ControllerState::Link::Connecting;
    tell();
    connectNow();
}

void ControllerWatch::connectNow()
{
    if (stopping)
        return;
    const Outcome<void> in = session.connectTcp(settings.address, settings.port, password);
    if (!in) {
        if (in.error().kind == LinkError::Kind::WrongPassword) {
            // The same password would only be refused again.
            state = ControllerState{ControllerState::Link::Disconnected, state.name, state.version, {}, {}, {}, {}, {},
                                    describe(in.error()), in.error()};
            tell();
            return;
        }
        return lose(in.error());
    }
    const Outcome<ControllerSession::Identity> identity = session.identity();
    if (!identity) {
        if (identity.error().linkLost())
            return lose(identity.error());
    } else {
        state.name = identity->deviceName;
        state.version = identity->version;
    }
    rate.reset();
    pause.reset();
    state.link = ControllerState::Link::Connected;
    state.error.clear();
    state.failure.reset();
    poll();
    if (session.isOpen()) {
        startPolling();
        emit connected();
    }
}

void ControllerWatch::run(const Work &work)
{
    const bool online = state.link == ControllerState::Link::Connected && session.isOpen()
        && session.state() == ControllerSession::State::Connected;
    work(online ? &session : nullptr);
    if (online && session.state() == ControllerSession::State::Lost && !stopping)
        lose(lastFailure.value_or(LinkError::of(LinkError::Kind::Closed)));
}

int ControllerWatch::localOffset(qint64 utcMs)
{
    // A time zone changes its offset only as a minute turns.
    const qint64 minute = utcMs >= 0 ? utcMs / 60000 : -((59999 - utcMs) / 60000);
    if (minute != offsetMinute) {
        offsetMinute = minute;
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
    }
    return offsetSeconds;
}

void ControllerWatch::startPolling()
{
    // Every watch of the process polls on one grid of the steady clock, so that their threads
    // wake together: waking an idle processor costs far more than the poll, and sixteen that
    // wake apart pay it sixteen times. The first of these polls comes an interval or more
    // after the last one, never sooner.
    const auto interval = std::chrono::nanoseconds(settings.interval);
    const auto into = std::chrono::steady_clock::now().time_since_epoch() % interval;
    startPollTimer(std::chrono::ceil<std::chrono::milliseconds>(2 * interval - into));
    aligning = true;
}

void ControllerWatch::startPollTimer(std::chrono::milliseconds in)
{
    // A poll every interval, not every interval plus an exchange.
    pollTimer.start(int(in.count()), Qt::PreciseTimer, this);
}

void ControllerWatch::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == pollTimer.timerId())
        pollTick();
    else
        QObject::timerEvent(event);
}

void ControllerWatch::pollTick()
{
    if (std::exchange(aligning, false))
        startPollTimer(settings.interval);
    poll();
}

void ControllerWatch::poll()
{
    const qint64 sentMs = QDateTime::currentMSecsSinceEpoch();
    const auto sent = PrintRate::Clock::now();
    const Outcome<ControllerSession::Status> now = session.status();
    const auto received = PrintRate::Clock::now();
    if (!now) {
        if (now.error().linkLost())
            return lose(now.error());
        // Refused, but still answering: the row stays online and says why.
        state.error = describe(now.error());
        state.failure = now.error();
        return tell();
    }
    answered.fetch_add(1, std::memory_order_relaxed);
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();

    // Each figure is compared as it is taken, so that a poll that changed nothing (most of
    // them) tells nothing and compares no whole state. A status equal to the last one leaves
    // the clock's offset as it was: the controller's second has not moved.
    bool news = false;
    if (!state.status || !(*state.status == *now)) {
        // The time zone's offset is the one looked up this minute: a conversion per reading
        // would cost each watch a look at the zone as the second turns.
        if (!state.status || state.status->sysTime != now->sysTime)
            state.clockOffset = clockOffset(now->sysTime, sentMs, receivedMs, localOffset(receivedMs));
        state.status = *now;
        news = true;
    }
    rate.add(received, now->printCount);
    if (const std::optional<int> perMinute = rate.perMinute(received); perMinute != state.printsPerMinute) {
        state.printsPerMinute = perMinute;
        news = true;
    }
    state.roundTripMs = int(std::lround(std::chrono::duration<double, std::milli>(received - sent).count()));
    // Compared as a number, and made with the offset looked up this minute: a local time
    // read back or made anew costs a time-zone conversion.
    const qint64 second = receivedMs / 1000;
    if (!state.lastAnswer.isValid() || lastAnswerSecond != second) {
        state.lastAnswer = QDateTime::fromSecsSinceEpoch(second, Qt::OffsetFromUTC, localOffset(receivedMs));
        lastAnswerSecond = second;
        news = true;
    }
    if (!state.error.isEmpty()) {
        state.error.clear();
        state.failure.reset();
        news = true;
    }
    // Whatever else changes the state tells it at once, so that the last one told differs
    // from it here in the round trip at most.
    if (news)
        tell();
    else if (toldOnce && state.roundTripMs != told.roundTripMs)
        tellRoundTrip();
}

void ControllerWatch::lose(const LinkError &error)
{
    pollTimer.stop();
    session.disconnect();
    state = ControllerState{ControllerState::Link::Disconnected, state.name, state.version, {}, {}, {}, {}, state.lastAnswer,
                            describe(error), error};
    tell();
    if (stopping)
        return;
    reconnectTimer.start(pause.next());
}

void ControllerWatch::setInterval(int ms)
{
    settings.interval = std::clamp(std::chrono::milliseconds(ms), LeastInterval, MostInterval);
    if (pollTimer.isActive())
        startPolling();
}

void ControllerWatch::setPassword(const QString &pw)
{
    password = pw;
    if (stopping || state.link == ControllerState::Link::Connected)
        return; // taken at the next reconnect
    reconnectTimer.stop();
    pause.reset();
    state.link = ControllerState::Link::Connecting;
    tell();
    connectNow();
}

void ControllerWatch::stop()
{
    stopping = true;
    pollTimer.stop();
    reconnectTimer.stop();
    if (session.isOpen()) {
        // What the controller makes of the logout changes nothing here.
        [[maybe_unused]] const Outcome<void> out = session.logout();
    }
    emit stopped();
}

void ControllerWatch::tellRoundTrip()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - roundTripToldAt < RoundTripEvery)
        return;
    roundTripToldAt = now;
    told.roundTripMs = state.roundTripMs;
    emit changed(state);
}

void ControllerWatch::tell()
{
    if (toldOnce && state == told)
        return;
    // A round trip that alone changed (on a near network it flips between 0 and 1 ms several
    // times a second) is told at most once a second: each telling wakes whoever listens.
    const auto now = std::chrono::steady_clock::now();
    if (toldOnce && state.roundTripMs != told.roundTripMs && now - roundTripToldAt < RoundTripEvery) {
        ControllerState sameButRoundTrip = state;
        sameButRoundTrip.roundTripMs = told.roundTripMs;
        if (sameButRoundTrip == told)
            return;
    }
    if (!toldOnce || state.roundTripMs != told.roundTripMs)
        roundTripToldAt = now;
    told = state;
    toldOnce = true;
    emit changed(state);
}

} // namespace Devices
