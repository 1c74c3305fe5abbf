/*
 * Holds SIGINT and SIGTERM blocked for as long as a SignalHold lives. While blocked, they are
 * taken only by sigtimedwait in wait(), or read from a signalfd through take(). Its destructor
 * flushes stdout and stderr, then unblocks them, so a signal still pending takes its usual effect
 * only after the output is out. The rest reads a password with echo off, puts the terminal back if
 * SIGINT, SIGTERM or SIGHUP arrives meanwhile, and draws an upload's progress on one stderr line.
 */
#include "cli/terminal.h"

#include <QFile>

#include <sys/signalfd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <termios.h>
#include <unistd.h>

namespace Ztctl {

namespace {
sigset_t interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
} // namespace

SignalHold::SignalHold()
{
    const sigset_t set = interrupts();
    // This blocks the signals for the calling thread; threads it starts later inherit the mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalHold::~SignalHold()
{
    // A descriptor exists only if descriptor() was ever called.
    if (signalFd >= 0)
        ::close(signalFd);
    // Whatever was printed must be out before a held signal ends the process.
    std::fflush(stdout);
    std::fflush(stderr);
    const sigset_t set = interrupts();
    // Unblocking comes last: any signal pending at this point is delivered now.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool SignalHold::wait(std::chrono::milliseconds time)
{
    const sigset_t set = interrupts();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    timespec span{};
    span.tv_sec = time_t(seconds.count());
    // The wait splits into whole seconds and the rest in nanoseconds: 1500 ms gives tv_sec 1 and
    // tv_nsec 500000000.
    span.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(time - seconds).count());
    // EAGAIN: the time ran out; EINTR: another signal (SIGWINCH, SIGCHLD) cut it short.
    return sigtimedwait(&set, nullptr, &span) > 0;
}

int SignalHold::descriptor()
{
    if (signalFd < 0) {
        const sigset_t set = interrupts();
        // The descriptor is made once, on first use. SFD_NONBLOCK lets take() return at once when
        // no signal is pending.
        signalFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    return signalFd;
}

void SignalHold::take()
{
    signalfd_siginfo info{};
    // Each read dequeues one pending signal; with nothing pending, the non-blocking read just
    // fails and is ignored.
    [[maybe_unused]] const ssize_t got = ::read(descriptor(), &info, sizeof info);
}

namespace {
// This sits at file scope because the signal handler must reach the settings saved before echo was
// turned off.
termios promptSaved{};

// An interrupt while the password is typed must not leave the terminal without echo.
void restoreTerminal(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &promptSaved);
    raise(signal); // the default action again: the handler was reset on entry
}
} // namespace

bool stdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

std::optional<QString> promptPassword()
{
    if (!stdinIsTerminal())
        return std::nullopt;
    if (tcgetattr(STDIN_FILENO, &promptSaved) != 0)
        return std::nullopt;
    struct sigaction restore {};
    restore.sa_handler = restoreTerminal;
    restore.sa_flags = SA_RESETHAND;
    sigemptyset(&restore.sa_mask);
    struct sigaction previous[3] {};
    const int stopping[3] = {SIGINT, SIGTERM, SIGHUP};
    // The three previous dispositions are kept so they can be put back once the line is read.
    for (int i = 0; i < 3; ++i)
        sigaction(stopping[i], &restore, &previous[i]);

    termios quiet = promptSaved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes the newline, so the cursor moves on after Enter while the typed
    // characters stay hidden.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also discards input typed ahead of the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    QFile in;
    QByteArray line;
    if (in.open(stdin, QIODevice::ReadOnly))
        line = in.readLine();
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &promptSaved);
    for (int i = 0; i < 3; ++i)
        sigaction(stopping[i], &previous[i], nullptr);
    // Trailing CR and LF are stripped, so "secret\r\n" becomes "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

void ProgressBar::show(qint64 sent, qint64 total)
{
    constexpr int Width = 30;
    // With Width 30, sending 50 of 200 bytes gives filled 7 (7.5 truncated) and 25 %. A total of 0
    // draws a full bar at 100 %.
    const int filled = total > 0 ? int(Width * sent / total) : Width;
    const int percent = total > 0 ? int(100 * sent / total) : 100;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(Width - filled, '.');
    // The leading \r returns to the start of the line, so each call overwrites the previous bar.
    std::fprintf(stderr, "\r%s [%s] %3d%% %lld/%lld bytes", qPrintable(name), bar.constData(), percent,
                 static_cast<long long>(sent), static_cast<long long>(total));
    std::fflush(stderr);
    shown = true;
}

ProgressBar::~ProgressBar()
{
    // A newline is written only when a bar was drawn, so the next stderr text starts on a line of
    // its own.
    if (shown)
        std::fputs("\n", stderr);
}

} // namespace Ztctl
