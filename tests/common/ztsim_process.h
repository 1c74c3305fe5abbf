#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

namespace TestSupport {

// ztsim as a process of its own (ZTSIM_BIN), with the arguments given: ended, stopped or
// killed by its process id. Started with posix_spawn: after QProcess's start, which shares
// this process's memory until the exec, ThreadSanitizer takes this process for a forked child
// and reports nothing more.
class ZtsimProcess
{
public:
    // With `transcript`, it writes the requests it receives to transcriptPath().
    explicit ZtsimProcess(QStringList arguments, bool transcript = false);
    ~ZtsimProcess();
    ZtsimProcess(const ZtsimProcess &) = delete;
    ZtsimProcess &operator=(const ZtsimProcess &) = delete;

    // Starts it and waits until it listens; `why` says what it printed otherwise.
    bool start(QString *why);
    // SIGTERM: ztsim ends cleanly, with exit code 0.
    bool stop();
    // SIGKILL, as a controller that loses its power.
    void kill();
    // SIGSTOP and SIGCONT: a controller that hangs, and goes on.
    void freeze();
    void thaw();
    bool running() const { return pid > 0; }
    QString errors() const;
    // The requests received ("tcp CMD:D#"), when started with --transcript transcriptPath().
    QString transcriptPath() const;
    QStringList transcript() const;

    quint16 tcp = 0;
    quint16 udp = 0;

private:
    QByteArray out() const;
    QByteArray err() const;
    // Its exit code, or -1 when it did not exit by itself within the bound.
    int end(int signal);

    QStringList args;
    QTemporaryDir dir;
    pid_t pid = -1;
};

} // namespace TestSupport
