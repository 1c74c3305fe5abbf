/*
 * Runs the simulator binary named by ZTSIM_BIN as a child process started through setpriv, with
 * its stdout and stderr written to files in a temporary directory the object owns. start spawns
 * the child and reads the out file until the first line gives the TCP and UDP ports, which it
 * stores in tcp and udp. stop, kill, freeze and thaw act on the stored pid by signal. end reaps
 * the child and sets pid back to -1, so every later call but start does nothing. The destructor
 * continues a frozen child and then kills it.
 */
#include "tests/common/ztsim_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace TestSupport {

namespace {

// Returns an empty array when the file cannot be opened, so a file the child has not created yet
// reads as nothing.
QByteArray contents(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ZtsimProcess::ZtsimProcess(QStringList arguments, bool transcript) : args(std::move(arguments))
{
    if (transcript)
        args << QStringLiteral("--transcript") << transcriptPath();
}

ZtsimProcess::~ZtsimProcess()
{
    // A frozen child is continued before SIGKILL is sent and end waits for it.
    if (pid > 0) {
        thaw();
        end(SIGKILL);
    }
}

QByteArray ZtsimProcess::out() const
{
    return QFile::encodeName(dir.filePath(QStringLiteral("out")));
}

QByteArray ZtsimProcess::err() const
{
    return QFile::encodeName(dir.filePath(QStringLiteral("err")));
}

QString ZtsimProcess::errors() const
{
    return QString::fromLocal8Bit(contents(err()));
}

QString ZtsimProcess::transcriptPath() const
{
    return dir.filePath(QStringLiteral("transcript"));
}

QStringList ZtsimProcess::transcript() const
{
    // Each line begins with its time.
    QStringList requests;
    // Empty lines are skipped; section(' ', 1) keeps everything after the first space-separated
    // field, so "12.5 tcp CMD:D#" gives "tcp CMD:D#".
    for (const QString &line : QString::fromLatin1(contents(QFile::encodeName(transcriptPath()))).split(u'\n', Qt::SkipEmptyParts))
        requests << line.section(u' ', 1);
    return requests;
}

bool ZtsimProcess::start(QString *why)
{
    const QString bin = qEnvironmentVariable("ZTSIM_BIN");
    // An invalid temporary directory gives the same message, since the out and err files could not
    // be made.
    if (bin.isEmpty() || !dir.isValid()) {
        *why = QStringLiteral("ZTSIM_BIN is not set (run through ctest)");
        return false;
    }
    // Through setpriv, which becomes ztsim: a test that crashes leaves no controller behind.
    QList<QByteArray> argv8{"/usr/bin/setpriv", "--pdeathsig", "KILL", "--", bin.toLocal8Bit()};
    for (const QString &arg : std::as_const(args))
        argv8 << arg.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &arg : argv8)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections happen in the child; O_TRUNC empties the files, so the polling below never
    // sees an earlier run's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn returns an error number instead of setting errno, and it fills pid only when it
    // succeeds.
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid = -1;
        *why = QString::fromLocal8Bit(std::strerror(spawned));
        return false;
    }

    QByteArray ready;
    const QDeadlineTimer bound(10000);
    // Polls every 10 ms for at most 10 s, until the out file holds one whole line.
    while (!ready.contains('\n') && !bound.hasExpired()) {
        QThread::msleep(10);
        ready = contents(out());
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^ztsim: listening tcp [0-9.]+:(\\d+) udp (\\d+)")).match(QString::fromLatin1(ready));
    // Without a match both captures are empty and toUInt gives 0, so tcp and udp become 0.
    tcp = quint16(match.captured(1).toUInt());
    udp = quint16(match.captured(2).toUInt());
    *why = QString::fromLatin1(ready) + errors();
    return match.hasMatch();
}

bool ZtsimProcess::stop()
{
    // True only for a child that exits by itself with code 0; end gives -1 when a signal ends it.
    return pid > 0 && end(SIGTERM) == 0;
}

void ZtsimProcess::kill()
{
    if (pid > 0)
        end(SIGKILL);
}

void ZtsimProcess::freeze()
{
    if (pid > 0)
        ::kill(pid, SIGSTOP);
}

void ZtsimProcess::thaw()
{
    if (pid > 0)
        ::kill(pid, SIGCONT);
}

int ZtsimProcess::end(int signal)
{
    ::kill(pid, signal);
    int status = 0;
    const QDeadlineTimer bound(10000);
    // waitpid with WNOHANG returns 0 while the child still runs; after 10 s the child gets SIGKILL
    // and a blocking wait.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (bound.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    pid = -1;
    // Gives -1 for a child ended by a signal, including the SIGKILL sent after the time ran out.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace TestSupport
