#include "audit/trail.h"

#include "audit/entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Audit {

namespace {

// A writer holds the lock for one write (and a sync); one that holds it longer than this has
// stopped, and the change waits no longer for it.
constexpr int LockBoundMs = 5000;

QString failure(const QString &path, const QString &why)
{
    return QStringLiteral("Cannot write the audit trail %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString systemError(int error)
{
    return qt_error_string(error);
}

// Makes the missing folders of `dir` readable by their owner only, as state folders are.
bool makeFolder(const QString &dir, int &error)
{
    if (QFileInfo(dir).isDir())
        return true;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QDir(dir).absolutePath()));
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        if (::mkdir(native.left(i).constData(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    return true;
}

// Closes the file on every way out; the lock goes with it.
struct Descriptor {
    int fd = -1;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    explicit Descriptor(int f)
        : fd(f)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Takes the exclusive lock, waiting at most LockBoundMs: a writer stopped while it holds the
// lock must not hold up a change for ever. The pauses between tries stay short, since a writer
// that appends line after line leaves the lock free for moments only. (A wait in flock itself
// is no fairer: the process that just let go takes the lock again first all the same.)
bool lockExclusive(int fd, int &error)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockBoundMs);
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= bound) {
            error = errno;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}

bool readAt(int fd, char *into, qint64 size, qint64 at, int &error)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size_t(size), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        into += n;
        at += n;
        size -= n;
    }
    return true;
}

// What a new line chains to.
struct Tail {
    qint64 seq = 0;
    QByteArray hash = firstPrev();
    bool atLineStart = true; // false: a cut line ends the file, and the new line needs a '\n' first
    QString problem;
};

// The last whole line, and a cut one after it, read back from the end of the file in growing
// blocks: a trail of any length costs a block or two.
Tail readTail(int fd, qint64 size, int &error)
{
    Tail tail;
    if (size == 0)
        return tail;
    QByteArray data; // the file from `from` to its end
    qint64 from = size;
    qint64 newlines = 0;
    // Each block as large as all read before it, so that even a long cut line (a crash can
    // leave many blocks of zeros) is read back at a cost in proportion to its length.
    for (qint64 block = 4096;; block *= 2) {
        const qint64 n = std::min(block, from);
        from -= n;
        QByteArray more(n, Qt::Uninitialized);
        if (!readAt(fd, more.data(), n, from, error)) {
            tail.problem = systemError(error);
            return tail;
        }
        newlines += more.count('\n');
        data.prepend(more);
        if (from == 0 || newlines >= 2)
            break;
    }
    const qsizetype lastNewline = data.lastIndexOf('\n');
    const QByteArrayView cut = QByteArrayView(data).sliced(lastNewline + 1);
    if (!cut.isEmpty()) {
        tail.atLineStart = false;
        // Cut just before its '\n': the line is whole but for it, and the chain goes on from it.
        const Line line = readLine(cut);
        if (line.isEntry()) {
            tail.seq = line.seq;
            tail.hash = line.hash;
            return tail;
        }
    }
    if (lastNewline < 0)
        return tail;
    const qsizetype start = lastNewline > 0 ? data.lastIndexOf('\n', lastNewline - 1) + 1 : 0;
    const Line line = readLine(QByteArrayView(data).sliced(start, lastNewline - start));
    if (!line.isEntry()) {
        tail.problem = QStringLiteral("its last line is no audit entry: %1").arg(line.problem);
        return tail;
    }
    tail.seq = line.seq;
    tail.hash = line.hash;
    return tail;
}

bool writeWhole(int fd, const QByteArray &bytes, int &error)
{
    qsizetype done = 0;
    // One write() for the line; a second only to learn why the first stopped short.
    for (int attempt = 0; attempt < 2 && done < bytes.size(); ++attempt) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                --attempt;
                continue;
            }
            error = errno;
            return false;
        }
        done += n;
    }
    if (done < bytes.size()) {
        error = EIO;
        return false;
    }
    return true;
}

// The line on the disk; a file that was empty may be new, and its name goes to the disk too
// (the folder synced), or a power loss could take the file with the line.
bool synced(int fd, const QString &path, bool mayBeNew)
{
    if (::fdatasync(fd) != 0)
        return false;
    if (!mayBeNew)
        return true;
    const Descriptor folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.fd >= 0 && ::fsync(folder.fd) == 0;
}

QString loginName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

Trail::Trail(QString path, Durability durability)
    : m_path(std::move(path))
    , m_durability(durability)
{
}

QString Trail::defaultPath()
{
    // The XDG rules ignore a relative XDG_STATE_HOME.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/dravolink/audit.jsonl");
}

Appended Trail::append(const QJsonObject &fields) const
{
    return append(fields, m_durability);
}

Appended Trail::append(const QJsonObject &fields, Durability durability) const
{
    Appended result;
    int error = 0;
    if (!makeFolder(QFileInfo(m_path).absolutePath(), error)) {
        result.error = failure(m_path, systemError(error));
        return result;
    }
    const Descriptor file(::open(QFile::encodeName(m_path).constData(),
                                 O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
    if (file.fd < 0) {
        result.error = failure(m_path, systemError(errno));
        return result;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result.error = failure(m_path, QStringLiteral("it is not a regular file"));
        return result;
    }
    if (!lockExclusive(file.fd, error)) {
        result.error = failure(m_path,
                               error == EWOULDBLOCK
                                   ? QStringLiteral("another process has held its lock for more than %1 s")
                                         .arg(LockBoundMs / 1000)
                                   : QStringLiteral("cannot lock it (%1)").arg(systemError(error)));
        return result;
    }
    // The size again under the lock: another writer may have appended since the open.
    if (::fstat(file.fd, &status) != 0) {
        result.error = failure(m_path, systemError(errno));
        return result;
    }
    const qint64 size = status.st_size;
    const Tail tail = readTail(file.fd, size, error);
    if (!tail.problem.isEmpty()) {
        result.error = failure(m_path, tail.problem);
        return result;
    }
    // The time is taken under the lock, so that times follow the order of the lines.
    const Sealed sealed = seal(fields, tail.seq + 1, timeNow(), tail.hash);
    QByteArray bytes;
    bytes.reserve(sealed.line.size() + 2);
    if (!tail.atLineStart)
        bytes += '\n';
    bytes += sealed.line;
    bytes += '\n';
    const bool written = writeWhole(file.fd, bytes, error);
    if (written && (durability == Durability::Flushed || synced(file.fd, m_path, size == 0))) {
        result.seq = tail.seq + 1;
        result.hash = sealed.hash;
        return result;
    }
    if (written)
        error = errno;
    // Nothing of a line that is not all there stays behind: every writer takes the lock first.
    const bool restored = ::ftruncate(file.fd, size) == 0;
    QString why = written ? QStringLiteral("cannot bring it to the disk (%1)").arg(systemError(error))
                          : systemError(error);
    if (!restored)
        why += QStringLiteral("; the part written could not be removed (%1)").arg(systemError(errno));
    result.error = failure(m_path, why);
    return result;
}

QJsonObject commonKeys(const QString &program)
{
    static const QString user = loginName();
    QJsonObject keys;
    keys.insert(QLatin1String("user"), user);
    keys.insert(QLatin1String("host"), QSysInfo::machineHostName());
    keys.insert(QLatin1String("program"), program + QStringLiteral(" " DRAVOLINK_VERSION));
    return keys;
}

} // namespace Audit
