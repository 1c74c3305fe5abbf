/*
 * Builder calls (expect, send, sendSplit, pause, idle, close) only append steps; start() plays
 * them in order on a worker thread, so all steps must be queued before it. For TCP the worker
 * first accepts one connection. The worker and the test share the received bytes and the first
 * error under a mutex, and the done, stopping and ok flags as atomics. finish() waits for done,
 * sets stopping if the deadline passes, then joins.
 */
#include "tests/common/scripted_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>

namespace TestSupport {

namespace {
// Both an expect step and the wait for a TCP client get up to 8 s.
constexpr int StepTimeoutMs = 8000;
}

ScriptedPeer::ScriptedPeer(Transport t) : transport(t)
{
    if (transport == Transport::Tcp) {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname() reads back which one.
        addr.sin_port = 0;
        ::bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(listenFd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
        tcpPort = ntohs(addr.sin_port);
    } else {
        char name[256] = {};
        ::openpty(&fd, &slaveFd, name, nullptr, nullptr);
        termios tio{};
        ::tcgetattr(slaveFd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slaveFd, TCSANOW, &tio);
        slavePath = QString::fromLocal8Bit(name);
    }
}

ScriptedPeer::~ScriptedPeer()
{
    // Joins the worker before any descriptor it uses is closed. Never started: finish() returns at
    // once.
    finish(std::chrono::seconds(10));
    if (fd >= 0)
        ::close(fd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (listenFd >= 0)
        ::close(listenFd);
}

ScriptedPeer &ScriptedPeer::expect(qsizetype count)
{
    steps.append({Step::Expect, {}, count, 0});
    return *this;
}

ScriptedPeer &ScriptedPeer::send(const QByteArray &bytes)
{
    steps.append({Step::Send, bytes, 0, 0});
    return *this;
}

ScriptedPeer &ScriptedPeer::sendSplit(const QByteArray &bytes, int pauseMs)
{
    steps.append({Step::SendSplit, bytes, 0, pauseMs});
    return *this;
}

ScriptedPeer &ScriptedPeer::pause(int ms)
{
    steps.append({Step::Pause, {}, 0, ms});
    return *this;
}

ScriptedPeer &ScriptedPeer::close()
{
    steps.append({Step::Close, {}, 0, 0});
    return *this;
}

ScriptedPeer &ScriptedPeer::idle(int ms)
{
    steps.append({Step::Idle, {}, 0, ms});
    return *this;
}

void ScriptedPeer::start()
{
    worker = std::thread([this] { run(); });
}

bool ScriptedPeer::finish(std::chrono::milliseconds within)
{
    // Not started, or already joined: the last outcome, false if run() never completed.
    if (!worker.joinable())
        return ok;
    const QDeadlineTimer deadline(within);
    // Polls done every 2 ms instead of joining, so a stalled script can still be told to stop.
    while (!done && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!done) {
        fail(QStringLiteral("script did not finish in time"));
        // Makes waitFor() return within about 50 ms and cuts a pause short, so the join below can
        // complete.
        stopping = true;
    }
    worker.join();
    return ok;
}

QByteArray ScriptedPeer::received() const
{
    std::lock_guard guard(lock);
    return got;
}

QString ScriptedPeer::error() const
{
    std::lock_guard guard(lock);
    return why;
}

void ScriptedPeer::fail(const QString &text)
{
    std::lock_guard guard(lock);
    // The first failure wins: a later timeout message never hides the step that failed.
    if (why.isEmpty())
        why = text;
}

bool ScriptedPeer::readInto(qsizetype count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype have = 0;
    // A negative count is idle mode: read until the time runs out or the peer closes. Example,
    // expect(10) arriving as 6 then 4: want is 10, read gives 6; then want is 4. Never reading
    // past count leaves the next step's bytes unread.
    while (count < 0 || have < count) {
        if (!waitFor(fd, int(deadline.remainingTime())))
            return count < 0;
        char buffer[4096];
        const size_t want = count < 0 ? sizeof buffer : size_t(qMin<qsizetype>(count - have, sizeof buffer));
        const ssize_t n = ::read(fd, buffer, want);
        if (n <= 0)
            return count < 0;
        have += n;
        // Locked only for the append, so received() can be read while the script runs.
        std::lock_guard guard(lock);
        got.append(buffer, n);
    }
    return true;
}

bool ScriptedPeer::waitFor(int pollFd, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!stopping) {
        const int left = int(deadline.remainingTime());
        if (left <= 0)
            return false;
        pollfd p{pollFd, POLLIN, 0};
        // Slices of at most 50 ms, so stopping is checked between them.
        const int n = ::poll(&p, 1, qMin(left, 50));
        if (n < 0)
            return false;
        if (n > 0)
            return true;
    }
    return false;
}

void ScriptedPeer::run()
{
    if (transport == Transport::Tcp) {
        if (!waitFor(listenFd, StepTimeoutMs)) {
            fail(QStringLiteral("nobody connected"));
            done = true;
            return;
        }
        fd = ::accept(listenFd, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    bool allRan = true;
    for (const Step &step : std::as_const(steps)) {
        switch (step.kind) {
        case Step::Expect:
            if (!readInto(step.count, StepTimeoutMs)) {
                fail(QStringLiteral("expected %1 bytes that did not come").arg(step.count));
                allRan = false;
            }
            break;
        case Step::Send:
            if (::write(fd, step.data.constData(), size_t(step.data.size())) != step.data.size())
                allRan = false;
            break;
        case Step::SendSplit:
            for (const char c : step.data) {
                if (::write(fd, &c, 1) != 1)
                    allRan = false;
                // Sleeps after every byte, the last one too.
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            }
            break;
        case Step::Pause:
            for (QDeadlineTimer pause(step.ms); !pause.hasExpired() && !stopping;)
                std::this_thread::sleep_for(std::chrono::milliseconds(qMin<qint64>(10, pause.remainingTime())));
            break;
        case Step::Idle:
            // An idle step cannot fail the script.
            readInto(-1, step.ms);
            break;
        case Step::Close:
            // For a pty nothing is closed; the master stays open.
            if (transport == Transport::Tcp) {
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
                fd = -1;
            }
            break;
        }
        // The first failing step stops the script; later steps never run.
        if (!allRan || stopping)
            break;
    }
    // Stored before done, so finish() sees the final ok once it sees done.
    ok = allRan && !stopping;
    done = true;
}

} // namespace TestSupport
