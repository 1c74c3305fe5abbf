// The audit trail as it lies on disk: the exact lines an append writes and their chain, two
// processes appending at once, a line cut short by a crash, damaged trails named at the line
// that fails, a trail that cannot be written left as it was, and reading it filtered.
#include "audit/entry.h"
#include "audit/line_scan.h"
#include "audit/reader.h"
#include "audit/trail.h"
#include "audit/verify.h"
#include "tests/common/test_main.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Problem = Audit::Verification::Problem;

// A file that cannot be opened reads as empty bytes, so a missing trail compares equal to an empty
// one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first, so the file then holds exactly these bytes. A failed open or a short write
// fails the running test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A final newline would leave an empty last piece, which is dropped, so bytes ending in a newline
// give one line per newline. A last line without a newline is still kept, and empty lines inside
// stay.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Puts a newline after every line, the last included, so joined(linesOf(x)) equals x whenever x
// ends in a newline.
QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + '\n';
    return out;
}

// Bytes that are not a JSON object give an empty object, whose value() lookups then yield
// undefined.
QJsonObject objectOf(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

QByteArray sha256Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// The effective user's login name from the password database, or empty when there is none.
// linesAsWritten expects the user key to hold it.
QString login()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A change as ztctl would record it, on controller `n`.
QJsonObject change(int n, const QString &text = QStringLiteral("Lot 4711"))
{
    // commonKeys supplies the keys every entry carries; linesAsWritten shows them as host, program
    // and user.
    QJsonObject fields = Audit::commonKeys(QStringLiteral("ztctl"));
    fields.insert(QStringLiteral("controller"), QJsonObject{{QStringLiteral("name"), QStringLiteral("ZT-%1").arg(n)},
                                                            {QStringLiteral("address"), QStringLiteral("127.0.0.%1").arg(n)}});
    fields.insert(QStringLiteral("operation"), QStringLiteral("writeObject"));
    fields.insert(QStringLiteral("target"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")},
                                                        {QStringLiteral("number"), 2}});
    fields.insert(QStringLiteral("before"), QJsonObject{{QStringLiteral("Text"), QStringLiteral("Lot 4710")}});
    fields.insert(QStringLiteral("after"), QJsonObject{{QStringLiteral("Text"), text}});
    fields.insert(QStringLiteral("result"), QStringLiteral("ok"));
    // An explicit null, so the written line holds "reason":null rather than leaving the key out.
    fields.insert(QStringLiteral("reason"), QJsonValue::Null);
    return fields;
}

// A trail of `count` changes written by the appender itself.
QList<QByteArray> appendChanges(const QString &path, int count)
{
    // Each change gets its own text, Lot 1 up to Lot count, so line n holds Lot n and
    // damagedTrails can edit one line's value. A failed append is only warned about; callers check
    // the number of lines they get back.
    const Audit::Trail trail(path);
    for (int i = 1; i <= count; ++i) {
        const Audit::Appended appended = trail.append(change(1, QStringLiteral("Lot %1").arg(i)));
        if (!appended)
            qWarning("%s", qPrintable(appended.error));
    }
    return linesOf(readAll(path));
}

// The child process of twoProcessesAppendAtOnce: says it is ready, waits for a line on its
// standard input, then appends `count` lines as writer `name`.
int appendAsChild(const char *path, const char *name, int count)
{
    // Flushed at once so the parent's waitForReadyRead sees the line. The child then blocks in
    // fgets until the parent writes go, and a closed stdin ends it with 2.
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    const Audit::Trail trail(QString::fromLocal8Bit(path));
    for (int i = 1; i <= count; ++i) {
        QJsonObject fields = Audit::commonKeys(QStringLiteral("ztctl"));
        fields.insert(QStringLiteral("operation"), QStringLiteral("writeObject"));
        // writer and n let the parent check that each process's lines keep their own order.
        fields.insert(QStringLiteral("writer"), QString::fromLocal8Bit(name));
        fields.insert(QStringLiteral("n"), i);
        const Audit::Appended appended = trail.append(fields);
        if (!appended) {
            // stderr is forwarded by the parent, so the error shows in the test log, and exit code
            // 1 fails the parent's check.
            std::fprintf(stderr, "%s\n", qPrintable(appended.error));
            return 1;
        }
        // A moment between two changes, as a controller's exchange makes it.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return 0;
}

// A lock held on the trail by someone else, as another writer holds it while it appends.
class HeldLock
{
public:
    // Opens or creates the trail with mode 0600 and takes an exclusive flock, blocking until it
    // gets it. locked tells whether both steps worked.
    explicit HeldLock(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    // Closing the only descriptor drops the flock, which lets a waiting appender go on. fd is
    // reset so the destructor does not close it twice.
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool locked = false;

private:
    int fd = -1;
};

// Lets a file grow by `bytes` more at most in this process, as a disk that is nearly full does.
class FileSizeLimit
{
public:
    // RLIMIT_FSIZE caps the size any file written by this process may reach. SIGXFSZ is ignored
    // first, so a write past the cap fails with EFBIG (File too large) instead of killing the
    // test. Only the soft limit is lowered; the destructor restores the saved limits and signal
    // handler.
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved;
        lower.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

} // namespace

// Each slot works in its own QTemporaryDir, so no trail carries over between tests or rows.
class TestTrail : public QObject
{
    Q_OBJECT

private slots:
    void linesAsWritten();
    void valuesSurviveTheirLine_data();
    void valuesSurviveTheirLine();
    void defaultPath_data();
    void defaultPath();
    void folderAndFileForTheOwnerOnly();
    void twoProcessesAppendAtOnce();
    void waitsForAnotherWritersLock();
    void aLockHeldTooLongRefuses();
    void cutLastLine_data();
    void cutLastLine();
    void lineWholeButForItsNewline();
    void damagedTrails_data();
    void damagedTrails();
    void outlineOnlyOfValidJson_data();
    void outlineOnlyOfValidJson();
    void verifyEmptyAndMissing();
    void unwritableTrail_data();
    void unwritableTrail();
    void readFiltered_data();
    void readFiltered();
    void readMissingFile();
};

// Each line byte for byte: the caller's keys, seq, time, prev and hash in sorted order
// without spaces, the hash taken here over the line without it, and each prev the hash
// before.
void TestTrail::linesAsWritten()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    const Audit::Trail trail(path);
    // start and end bracket every append, so each written time must fall between them, give or
    // take the 1 ms that the millisecond text can lose.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QList<Audit::Appended> appended;
    for (int i = 0; i < 3; ++i) {
        appended.append(trail.append(change(1, QStringLiteral("Lot \"4712\" \u00e9 \u00df"))));
        QVERIFY2(appended.last().ok(), qPrintable(appended.last().error));
    }
    const QDateTime end = QDateTime::currentDateTimeUtc();

    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.endsWith('\n'));
    const QList<QByteArray> lines = linesOf(bytes);
    QCOMPARE(lines.size(), 3);
    const QRegularExpression timeForm(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    // The first line's prev is 64 zeros; each later prev is the hash of the line before.
    QByteArray prev(64, '0');
    QString lastTime;
    for (int i = 0; i < 3; ++i) {
        const QString time = objectOf(lines[i]).value(QStringLiteral("time")).toString();
        QVERIFY2(timeForm.match(time).hasMatch(), qPrintable(time));
        const QDateTime moment = QDateTime::fromString(time, Qt::ISODateWithMs);
        QVERIFY(moment >= start.addMSecs(-1) && moment <= end.addMSecs(1));
        // The fixed-width UTC form sorts as text in time order, so a plain string comparison
        // checks that times never go back.
        QVERIFY(time >= lastTime);
        lastTime = time;
        // The line as hashed: all keys sorted, no spaces, and the hash member left out.
        const QByteArray content
            = "{\"after\":{\"Text\":\"Lot \\\"4712\\\" \xc3\xa9 \xc3\x9f\"},\"before\":{\"Text\":\"Lot 4710\"},"
              "\"controller\":{\"address\":\"127.0.0.1\",\"name\":\"ZT-1\"},\"host\":\""
            + QSysInfo::machineHostName().toUtf8() + "\",\"operation\":\"writeObject\",\"prev\":\"" + prev
            + "\",\"program\":\"ztctl " DRAVOLINK_VERSION "\",\"reason\":null,\"result\":\"ok\",\"seq\":"
            + QByteArray::number(i + 1) + ",\"target\":{\"kind\":\"text\",\"number\":2},\"time\":\"" + time.toLatin1()
            + "\",\"user\":\"" + login().toUtf8() + "\"}";
        const QByteArray hash = sha256Hex(content);
        QByteArray expected = content;
        // hash sorts between controller and host, so the written line is the hashed content with
        // that one member inserted just before host.
        expected.insert(expected.indexOf(",\"host\":") + 1, "\"hash\":\"" + hash + "\",");
        QCOMPARE(lines[i], expected);
        QCOMPARE(appended[i].seq, i + 1);
        QCOMPARE(appended[i].hash, hash);
        prev = hash;
    }
    const Audit::Verification v = Audit::verify(path);
    QVERIFY2(v.holds(), qPrintable(v.reason));
    QCOMPARE(v.lines, 3);
    QCOMPARE(v.lastSeq, 3);
    QCOMPARE(v.lastHash, prev);
}

// Whatever a controller or a user puts in a value is escaped, read back as it was, and
// leaves the chain whole.
void TestTrail::valuesSurviveTheirLine_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("quotes and backslashes") << QJsonValue(QStringLiteral("a \"b\" \\c\\ /d"));
    QTest::newRow("control characters") << QJsonValue(QStringLiteral("line\nbreak\ttab\r\x01\x1f end"));
    QTest::newRow("beyond ASCII") << QJsonValue(QStringLiteral("Gr\u00fc\u00dfe \u20ac \U0001F600"));
    // 2^53 and its negative are the edges of the range in which a double holds every integer
    // exactly.
    QTest::newRow("integers") << QJsonValue(QJsonArray{0, -1, 2147483647, qint64(1) << 53, -(qint64(1) << 53)});
    QTest::newRow("fractions") << QJsonValue(QJsonArray{1.5, -0.25, 0.1, 1e-7, 123456.789});
    QTest::newRow("null, booleans, nesting")
        << QJsonValue(QJsonObject{{QStringLiteral("z"), QJsonValue::Null},
                                  {QStringLiteral("a"), true},
                                  {QStringLiteral("m"), QJsonArray{false, QJsonObject{{QStringLiteral("k"), 1}}}}});
    // An empty text must survive as an empty string.
    QTest::newRow("empty text") << QJsonValue(QString());
}

void TestTrail::valuesSurviveTheirLine()
{
    QFETCH(QJsonValue, value);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    QJsonObject fields = change(1);
    // Only the after Text is replaced, so the rest of the line is as usual.
    fields.insert(QStringLiteral("after"), QJsonObject{{QStringLiteral("Text"), value}});
    QVERIFY(Audit::Trail(path).append(fields));
    // A second line follows, whose prev must be the odd line's hash, so verify checks the chain
    // across the odd line too.
    QVERIFY(Audit::Trail(path).append(change(2)));

    const QList<QByteArray> lines = linesOf(readAll(path));
    QCOMPARE(lines.size(), 2);
    // Parsed back with QJsonDocument, the value must be unchanged.
    QCOMPARE(objectOf(lines[0]).value(QStringLiteral("after")).toObject().value(QStringLiteral("Text")), value);
    const Audit::Verification v = Audit::verify(path);
    QVERIFY2(v.holds(), qPrintable(QStringLiteral("line %1: %2").arg(v.line).arg(v.reason)));
    QCOMPARE(v.lines, 2);
}

void TestTrail::defaultPath_data()
{
    // An empty stateHome means the variable is unset for that row.
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("XDG_STATE_HOME set") << QByteArray("/var/lib/operator-state")
                                        << QStringLiteral("/var/lib/operator-state/dravolink/audit.jsonl");
    QTest::newRow("not set") << QByteArray() << home + QStringLiteral("/.local/state/dravolink/audit.jsonl");
    // A relative XDG_STATE_HOME is invalid under the XDG base directory rules, so the home-based
    // default applies.
    QTest::newRow("relative, so ignored") << QByteArray("state")
                                          << home + QStringLiteral("/.local/state/dravolink/audit.jsonl");
}

void TestTrail::defaultPath()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    if (stateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    const QString path = Audit::Trail::defaultPath();
    // The variable is put back before comparing. A failing QCOMPARE returns at once and would
    // otherwise leave it changed for later rows and tests.
    if (wasSet)
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(path, expected);
    // A Trail made without a path uses defaultPath().
    QCOMPARE(Audit::Trail().path(), Audit::Trail::defaultPath());
}

void TestTrail::folderAndFileForTheOwnerOnly()
{
    const QTemporaryDir dir;
    // Neither folder exists yet, so append must create both.
    const QString path = dir.filePath(QStringLiteral("state/dravolink/audit.jsonl"));
    // With umask 0 nothing is masked off, so 0700 and 0600 show modes the appender sets itself,
    // not ones a default umask happened to give. The umask is restored before any check can return
    // early.
    const mode_t savedMask = ::umask(0);
    const Audit::Appended appended = Audit::Trail(path).append(change(1));
    ::umask(savedMask);
    QVERIFY2(appended.ok(), qPrintable(appended.error));
    struct stat status {};
    for (const QString &folder : {dir.filePath(QStringLiteral("state")), dir.filePath(QStringLiteral("state/dravolink"))}) {
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // Only the permission bits are compared, setuid, setgid and sticky included.
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
    }
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    QCOMPARE(linesOf(readAll(path)).size(), 1);
}

// Two processes told to go at the same moment: every line whole, one chain, each seq once.
void TestTrail::twoProcessesAppendAtOnce()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    // 500 appends each, 1000 lines in all.
    constexpr int Each = 500;
    QProcess writers[2];
    const char *names[2] = {"window", "script"};
    for (int i = 0; i < 2; ++i) {
        // With stderr forwarded, a child's append error shows in the test log.
        writers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The test binary runs itself; main() sees --append-child and becomes a writer instead of
        // running the tests.
        writers[i].start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--append-child"), path, QLatin1String(names[i]), QString::number(Each)});
    }
    // Both children must be ready before either is told to go, so they start appending together.
    for (QProcess &w : writers) {
        QVERIFY(w.waitForStarted(10000));
        QVERIFY(w.waitForReadyRead(10000));
        QCOMPARE(w.readLine().trimmed(), QByteArray("ready"));
    }
    for (QProcess &w : writers) {
        w.write("go\n");
        QVERIFY(w.waitForBytesWritten(10000));
    }
    for (QProcess &w : writers) {
        QVERIFY(w.waitForFinished(60000));
        QCOMPARE(w.exitStatus(), QProcess::NormalExit);
        QCOMPARE(w.exitCode(), 0);
    }

    // One chain across both writers: no torn line, every hash and prev in place, and seq 1 to
    // 1000.
    const Audit::Verification v = Audit::verify(path);
    QVERIFY2(v.holds(), qPrintable(QStringLiteral("line %1: %2").arg(v.line).arg(v.reason)));
    QCOMPARE(v.lines, 2 * Each);
    QCOMPARE(v.lastSeq, 2 * Each);
    const QList<QByteArray> lines = linesOf(readAll(path));
    QCOMPARE(lines.size(), 2 * Each);
    QHash<QString, int> last;
    QString previousWriter;
    int turns = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject entry = objectOf(lines[i]);
        // seq rises by exactly one from line to line, whichever writer wrote it.
        QCOMPARE(entry.value(QStringLiteral("seq")).toInteger(), i + 1);
        const QString writer = entry.value(QStringLiteral("writer")).toString();
        // Each writer's own lines in the order it wrote them.
        QCOMPARE(entry.value(QStringLiteral("n")).toInt(), last.value(writer) + 1);
        last[writer] = entry.value(QStringLiteral("n")).toInt();
        // A turn is a line whose writer differs from the line before. The first line counts as
        // one, since previousWriter starts empty.
        turns += writer != previousWriter;
        previousWriter = writer;
    }
    QCOMPARE(last.value(QStringLiteral("window")), Each);
    QCOMPARE(last.value(QStringLiteral("script")), Each);
    // The writers wrote side by side, not one after the other.
    QVERIFY2(turns > 20, qPrintable(QStringLiteral("the writers took %1 turns").arg(turns)));
}

void TestTrail::waitsForAnotherWritersLock()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    const QList<QByteArray> before = appendChanges(path, 2);
    // The lock is taken before append starts, so append has to wait for it.
    HeldLock other(path);
    QVERIFY(other.locked);
    QByteArray whileHeld;
    // After 300 ms the thread copies the file and only then releases. Reading before the release
    // is what lets whileHeld show the file while append was blocked.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        whileHeld = readAll(path);
        other.release();
    });
    const Audit::Appended appended = Audit::Trail(path).append(change(1));
    releaser.join();
    QVERIFY2(appended.ok(), qPrintable(appended.error));
    // Nothing was written while the other writer held the lock.
    QCOMPARE(whileHeld, joined(before));
    // The append that waited still gets the next seq and chains to the last line written before
    // it.
    QCOMPARE(appended.seq, 3);
    QCOMPARE(objectOf(linesOf(readAll(path)).last()).value(QStringLiteral("prev")).toString().toLatin1(),
             objectOf(before.last()).value(QStringLiteral("hash")).toString().toLatin1());
    QVERIFY(Audit::verify(path).holds());
}

void TestTrail::aLockHeldTooLongRefuses()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    appendChanges(path, 2);
    const QByteArray before = readAll(path);
    // The lock is held for the whole append and never released, so append must give up after its 5
    // s wait, and this test takes at least that long.
    const HeldLock other(path);
    QVERIFY(other.locked);
    const Audit::Appended appended = Audit::Trail(path).append(change(1));
    QVERIFY(!appended.ok());
    QCOMPARE(appended.error,
             QStringLiteral("Cannot write the audit trail %1: another process has held its lock for more than 5 s")
                 .arg(path));
    // A refused append leaves the file byte for byte as it was.
    QCOMPARE(readAll(path), before);
}

// A crash left part of a line: it stays as it is, the next line starts after it and chains to
// the last whole line, and verify names the cut line.
void TestTrail::cutLastLine_data()
{
    QTest::addColumn<QByteArray>("cut");
    // A real line sealed as seq 4 and cut to its first 100 bytes, so it is neither whole JSON nor
    // ended by a newline.
    QTest::newRow("half a line") << Audit::seal(change(1), 4, Audit::timeNow(), QByteArray(64, '0')).line.left(100);
    // What a power loss can leave of data the disk had not yet written.
    QTest::newRow("20 KiB of zeros") << QByteArray(20 * 1024, '\0');
}

void TestTrail::cutLastLine()
{
    QFETCH(QByteArray, cut);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    const QList<QByteArray> whole = appendChanges(path, 3);
    QCOMPARE(whole.size(), 3);
    // The cut goes after three whole lines, with no newline of its own.
    writeAll(path, joined(whole) + cut);

    Audit::Verification v = Audit::verify(path);
    QCOMPARE(v.problem, Problem::CutShort);
    QCOMPARE(v.line, 4);
    QVERIFY2(v.reason.startsWith(QStringLiteral("cut short: the last line ends without a line break, not JSON")),
             qPrintable(v.reason));
    QCOMPARE(v.lines, 3);
    QCOMPARE(v.lastSeq, 3);
    QCOMPARE(v.lastHash, objectOf(whole[2]).value(QStringLiteral("hash")).toString().toLatin1());

    const Audit::Appended next = Audit::Trail(path).append(change(2));
    QVERIFY2(next.ok(), qPrintable(next.error));
    QCOMPARE(next.seq, 4);
    const QList<QByteArray> lines = linesOf(readAll(path));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.mid(0, 3), whole);
    QCOMPARE(lines[3], cut);
    const QJsonObject added = objectOf(lines[4]);
    QCOMPARE(added.value(QStringLiteral("seq")).toInteger(), 4);
    QCOMPARE(added.value(QStringLiteral("prev")), objectOf(whole[2]).value(QStringLiteral("hash")));
    // The next append follows the new line with seq 5.
    QCOMPARE(Audit::Trail(path).append(change(3)).seq, 5);

    // Now ended by a newline and followed by more lines, the cut line is no longer a cut last line
    // but a line that is not JSON.
    v = Audit::verify(path);
    QCOMPARE(v.problem, Problem::NotJson);
    QCOMPARE(v.line, 4);
    QVERIFY2(v.reason.startsWith(QStringLiteral("not JSON")), qPrintable(v.reason));
}

// Cut just before its '\n', a line has all it holds: it counts, and the chain goes on from it.
void TestTrail::lineWholeButForItsNewline()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    const QList<QByteArray> whole = appendChanges(path, 3);
    QByteArray bytes = readAll(path);
    // Drops only the final newline, so the last line's JSON is complete.
    bytes.chop(1);
    writeAll(path, bytes);
    QVERIFY(Audit::verify(path).holds());

    const Audit::Appended next = Audit::Trail(path).append(change(2));
    QCOMPARE(next.seq, 4);
    // Append first supplies the missing newline, so the file opens with the old bytes plus a
    // newline, unchanged.
    QCOMPARE(readAll(path).left(bytes.size() + 1), bytes + '\n');
    const Audit::Verification v = Audit::verify(path);
    QVERIFY2(v.holds(), qPrintable(v.reason));
    QCOMPARE(v.lines, 4);
}

// A trail of six changes, damaged, and what verify says of it.
void TestTrail::damagedTrails_data()
{
    using Damage = std::function<QByteArray(QList<QByteArray>)>;
    // Each Damage receives the six appended lines by value and returns the damaged file bytes.
    // line is the 1-based line verify must name, and reason is the start of its message.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const auto hashOfLine = [](const QByteArray &line) {
        return objectOf(line).value(QStringLiteral("hash")).toString().toLatin1();
    };
    QTest::newRow("intact") << Damage([](QList<QByteArray> l) { return joined(l); }) << Problem::None << 0 << QString();
    QTest::newRow("a value changed") << Damage([](QList<QByteArray> l) {
        l[2].replace("\"Text\":\"Lot 3\"", "\"Text\":\"Lot 8\"");
        return joined(l);
    }) << Problem::Changed << 3
       << "its content does not match its hash: the line was changed";
    QTest::newRow("a hash changed") << Damage([](QList<QByteArray> l) {
        // 8 is the length of "hash":" so at is the first hex digit. That digit becomes b if it was
        // a and a otherwise, so it always differs.
        const int at = l[1].indexOf("\"hash\":\"") + 8;
        l[1][at] = l[1][at] == 'a' ? 'b' : 'a';
        return joined(l);
    }) << Problem::Changed << 2
       << "its content does not match its hash: the line was changed";
    QTest::newRow("a line removed") << Damage([](QList<QByteArray> l) {
        l.removeAt(2);
        return joined(l);
    }) << Problem::Removed << 3
       << "seq jumps from 2 to 4: 1 line missing before it";
    QTest::newRow("the first two lines removed") << Damage([](QList<QByteArray> l) {
        l.remove(0, 2);
        return joined(l);
    }) << Problem::Removed << 1
       << "the trail starts at seq 3: 2 lines missing before it";
    QTest::newRow("two lines swapped") << Damage([](QList<QByteArray> l) {
        l.swapItemsAt(2, 3);
        return joined(l);
    }) << Problem::Reordered << 3
       << "seq 4 stands before seq 3: lines out of order";
    QTest::newRow("an earlier line inserted again") << Damage([](QList<QByteArray> l) {
        l.insert(4, l[1]);
        return joined(l);
    }) << Problem::Inserted << 5
       << "seq 2 belongs further up, and the line after it goes on from seq 4: a line was put in";
    QTest::newRow("a line repeated") << Damage([](QList<QByteArray> l) {
        l.insert(3, l[2]);
        return joined(l);
    }) << Problem::Inserted << 4
       << "seq 3 repeats the line before: a line was put in";
    // Sealed as the appender seals: whole by itself, it shows in the line after it.
    QTest::newRow("a line forged with a hash of its own") << Damage([hashOfLine](QList<QByteArray> l) {
        l.insert(3, Audit::seal(change(9), 4, Audit::timeNow(), hashOfLine(l[2])).line);
        return joined(l);
    }) << Problem::Inserted << 5
       << "seq 4 repeats the line before: a line was put in";
    QTest::newRow("a line replaced with a hash of its own") << Damage([hashOfLine](QList<QByteArray> l) {
        l[2] = Audit::seal(change(9), 3, Audit::timeNow(), hashOfLine(l[1])).line;
        return joined(l);
    }) << Problem::Inserted << 4
       << "its prev is not the hash of the line before: a line was put in here, or the line before was replaced";
    QTest::newRow("the last line cut in half") << Damage([](QList<QByteArray> l) {
        // Five whole lines, then half of the sixth without a newline.
        return joined(l.mid(0, 5)) + l[5].left(l[5].size() / 2);
    }) << Problem::CutShort << 6
       << "cut short: the last line ends without a line break, not JSON";
    QTest::newRow("not JSON") << Damage([](QList<QByteArray> l) {
        l[1] = "Lot 4711 changed by hand";
        return joined(l);
    }) << Problem::NotJson << 2
       << "not JSON";
    QTest::newRow("an empty line") << Damage([](QList<QByteArray> l) {
        l.insert(4, QByteArray());
        return joined(l);
    }) << Problem::NotJson << 5
       << "not JSON";
    QTest::newRow("JSON but no entry") << Damage([](QList<QByteArray> l) {
        // Valid JSON lacking prev is refused as no entry, not reported as a changed line.
        l[1] = "{\"seq\":2,\"note\":\"added\"}";
        return joined(l);
    }) << Problem::NotJson << 2
       << "not an audit entry (no \"prev\" of 64 hex digits)";
    // The same content in other spacing and order: what was hashed is unchanged.
    QTest::newRow("spaces and key order changed, content the same") << Damage([](QList<QByteArray> l) {
        l[2].replace("\"result\":\"ok\"", "\"result\" : \"ok\"");
        const QByteArray seq = "\"seq\":4,";
        // seq is removed from its sorted place and put right after the opening brace.
        l[3].remove(l[3].indexOf(seq), seq.size());
        l[3].insert(1, seq + ' ');
        return joined(l);
    }) << Problem::None << 0 << QString();
}

void TestTrail::damagedTrails()
{
    using Damage = std::function<QByteArray(QList<QByteArray>)>;
    QFETCH(Damage, damage);
    QFETCH(Problem, problem);
    QFETCH(int, line);
    QFETCH(QString, reason);

    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    const QList<QByteArray> lines = appendChanges(path, 6);
    QCOMPARE(lines.size(), 6);
    // The damaged bytes are written over the trail the appender built.
    const QByteArray damaged = damage(lines);
    writeAll(path, damaged);

    const Audit::Verification v = Audit::verify(path);
    QCOMPARE(v.problem, problem);
    QCOMPARE(v.line, line);
    QVERIFY2(v.reason.startsWith(reason), qPrintable(v.reason));
    if (problem == Problem::None) {
        QCOMPARE(v.lines, 6);
        QCOMPARE(v.lastSeq, 6);
        QCOMPARE(v.lastHash, objectOf(lines[5]).value(QStringLiteral("hash")).toString().toLatin1());
    } else {
        // What held is the lines before the one named.
        const QList<QByteArray> held = linesOf(damaged).mid(0, line - 1);
        QCOMPARE(v.lines, line - 1);
        QCOMPARE(v.lastSeq, qint64(line - 1 > 0 ? objectOf(held.last()).value(QStringLiteral("seq")).toInteger() : 0));
        QCOMPARE(v.lastHash, line > 1 ? objectOf(held.last()).value(QStringLiteral("hash")).toString().toLatin1()
                                      : QByteArray(64, '0'));
    }
}

// verify reads a line as the appender wrote it without QJsonDocument: what it takes that way
// must be JSON to QJsonDocument too, with the same seq, prev, hash and time.
void TestTrail::outlineOnlyOfValidJson_data()
{
    // text is a line as read from disk; outlined says whether Audit::outline must accept it.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("outlined");
    const QByteArray hash(64, 'a');
    // A sealed line with escapes, control characters and non-ASCII text must be accepted.
    QTest::newRow("a line as written")
        << Audit::seal(change(1, QStringLiteral("Gr\u00fc\u00dfe \u20ac \U0001F600 \"q\" \\ \n\x01")), 7,
                       QStringLiteral("2026-03-04T09:05:01.123Z"), hash)
               .line
        << true;
    QTest::newRow("every escape") << QByteArray(R"({"a":"\u0001\b\t\n\f\r\"\\\/\ud800\uABCD","seq":1})") << true;
    QTest::newRow("numbers") << QByteArray(R"({"a":[0,-1,1.5,1e-07,1e+21,-0.25E3,123456789012345678901],"seq":2})")
                             << true;
    QTest::newRow("nesting and words") << QByteArray(R"({"a":{"b":[{"c":null,"d":true,"e":false},[],{}]},"seq":3})")
                                       << true;
    QTest::newRow("an empty object") << QByteArray("{}") << true;
    // A fractional seq is still JSON, so it is outlined; the check below then expects seq 0.
    QTest::newRow("seq not whole") << QByteArray(R"({"seq":1.5})") << true;
    // An escaped hash value is accepted, but its span is left empty for QJsonDocument to read.
    QTest::newRow("escaped hash") << QByteArray(R"({"hash":"\u0061"})") << true;
    // From here on, each row breaks either the form the appender writes or the rules of JSON or
    // UTF-8, and must be refused.
    QTest::newRow("white space") << QByteArray(R"({ "seq":1})") << false;
    QTest::newRow("after the object") << QByteArray(R"({"seq":1}x)") << false;
    QTest::newRow("a newline after it") << QByteArray("{\"seq\":1}\n") << false;
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\xc0\xaf\"}") << false;
    QTest::newRow("a surrogate in UTF-8") << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("{\"a\":\"\xf4\x90\x80\x80\"}") << false;
    QTest::newRow("a lone continuation byte") << QByteArray("{\"a\":\"\x80\"}") << false;
    QTest::newRow("a character cut short") << QByteArray("{\"a\":\"\xe2\x82\"}") << false;
    QTest::newRow("a raw control character") << QByteArray("{\"a\":\"\x01\"}") << false;
    QTest::newRow("an unknown escape") << QByteArray(R"({"a":"\x41"})") << false;
    QTest::newRow("a short \\u") << QByteArray(R"({"a":"\u12"})") << false;
    QTest::newRow("a leading zero") << QByteArray(R"({"seq":01})") << false;
    QTest::newRow("a point without digits") << QByteArray(R"({"seq":1.})") << false;
    QTest::newRow("a minus alone") << QByteArray(R"({"seq":-})") << false;
    QTest::newRow("an exponent without digits") << QByteArray(R"({"seq":1e})") << false;
    QTest::newRow("a word cut short") << QByteArray(R"({"a":tru})") << false;
    QTest::newRow("no closing brace") << QByteArray(R"({"seq":1)") << false;
    QTest::newRow("an array") << QByteArray("[1]") << false;
    // Duplicate seq or hash keys are refused.
    QTest::newRow("seq twice") << QByteArray(R"({"seq":1,"seq":2})") << false;
    QTest::newRow("hash twice") << QByteArray("{\"hash\":\"" + hash + "\",\"hash\":\"" + hash + "\"}") << false;
    QTest::newRow("a key without quotes") << QByteArray("{seq:1}") << false;
    QTest::newRow("a comma too many") << QByteArray(R"({"a":1,})") << false;
    // 100 arrays inside the object nest deeper than outline accepts.
    QTest::newRow("nested too deep") << QByteArray("{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}")
                                     << false;
}

void TestTrail::outlineOnlyOfValidJson()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, outlined);
    // Wherever outline accepts, QJsonDocument must parse the same bytes into an object with
    // matching fields.
    const std::optional<Audit::Outline> o = Audit::outline(text);
    QCOMPARE(o.has_value(), outlined);
    if (!o)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    const QJsonObject object = document.object();
    // toInteger(0) gives 0 for a missing or non-integral seq, and negatives are clamped, so 1.5
    // and {} both give seq 0.
    QCOMPARE(o->seq, std::max<qint64>(0, object.value(QStringLiteral("seq")).toInteger(0)));
    for (const auto &[key, span] : {std::pair{"prev", o->prev}, std::pair{"hash", o->hash}, std::pair{"time", o->time}}) {
        const QString value = object.value(QLatin1String(key)).toString();
        // An escaped value is left to QJsonDocument: the outline holds none then.
        if (!span.isEmpty() || !text.contains(QByteArray("\"") + key + "\":\"\\"))
            QCOMPARE(QString::fromUtf8(span), value);
    }
    // hashFrom is negative when there is no hash. Otherwise the bytes from hashFrom to hashTo must
    // start at the hash member's key.
    if (o->hashFrom >= 0)
        QVERIFY(text.mid(o->hashFrom, o->hashTo - o->hashFrom).startsWith("\"hash\":\""));
}

void TestTrail::verifyEmptyAndMissing()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    // A missing file is Unreadable, with the system's error text after the path.
    Audit::Verification v = Audit::verify(path);
    QCOMPARE(v.problem, Problem::Unreadable);
    QCOMPARE(v.reason, QStringLiteral("cannot open %1: No such file or directory").arg(path));

    writeAll(path, QByteArray());
    v = Audit::verify(path);
    // An empty file holds: zero lines, seq 0, and the 64-zero hash the first line chains to.
    QVERIFY(v.holds());
    QCOMPARE(v.lines, 0);
    QCOMPARE(v.lastSeq, 0);
    QCOMPARE(v.lastHash, QByteArray(64, '0'));
}

// The ways a trail can refuse to be written, one per row of unwritableTrail.
enum class Unwritable { ParentIsAFile, FolderInItsPlace, NotARegularFile, DiskFullInTheLine, LastLineNoEntry, ReadOnly };

// Each refuses with the file and the reason, and leaves what is there as it was.
void TestTrail::unwritableTrail_data()
{
    QTest::addColumn<Unwritable>("setup");
    QTest::addColumn<QString>("why");
    // Each why is the system's error text, or the appender's own words, following the path and a
    // colon.
    QTest::newRow("its folder is a file") << Unwritable::ParentIsAFile << "Not a directory";
    QTest::newRow("a folder where the file should be") << Unwritable::FolderInItsPlace << "Is a directory";
    QTest::newRow("a device") << Unwritable::NotARegularFile << "it is not a regular file";
    QTest::newRow("full in the middle of the line") << Unwritable::DiskFullInTheLine << "File too large";
    QTest::newRow("its last line is no entry") << Unwritable::LastLineNoEntry
                                               << "its last line is no audit entry: not JSON";
    // Permission bits do not stop root, who runs CI.
    if (::geteuid() != 0)
        QTest::newRow("read only") << Unwritable::ReadOnly << "Permission denied";
}

void TestTrail::unwritableTrail()
{
    QFETCH(Unwritable, setup);
    QFETCH(QString, why);
    const QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    QString kept = path; // the file whose bytes must not change
    switch (setup) {
    case Unwritable::ParentIsAFile:
        // A file named state sits where the path needs a folder, so creating the folders below it
        // fails with ENOTDIR. That file is what must stay unchanged.
        kept = dir.filePath(QStringLiteral("state"));
        writeAll(kept, "not a folder\n");
        path = kept + QStringLiteral("/dravolink/audit.jsonl");
        break;
    case Unwritable::FolderInItsPlace:
        // A directory at the trail's path makes opening it for writing fail with EISDIR. The check
        // at the end makes sure nothing was put inside it.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("audit.jsonl")));
        break;
    case Unwritable::NotARegularFile:
        // The null device opens for writing but is a character device. An empty kept means no
        // bytes are compared afterwards.
        path = QStringLiteral("/dev/null");
        kept = QString();
        break;
    case Unwritable::DiskFullInTheLine:
    case Unwritable::LastLineNoEntry:
    case Unwritable::ReadOnly:
        appendChanges(path, 3);
        if (setup == Unwritable::LastLineNoEntry)
            writeAll(path, readAll(path) + "edited by hand\n");
        if (setup == Unwritable::ReadOnly)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        break;
    }
    // The snapshot is taken after setup and before the append.
    const QByteArray before = kept.isEmpty() ? QByteArray() : readAll(kept);

    Audit::Appended appended;
    if (setup == Unwritable::DiskFullInTheLine) {
        // The cap is the current size plus 40 bytes, less than one entry line, so the write stops
        // partway through the line. The limit is scoped to this append alone.
        const FileSizeLimit limit(rlim_t(before.size() + 40));
        appended = Audit::Trail(path).append(change(1));
    } else {
        appended = Audit::Trail(path).append(change(1));
    }
    QVERIFY(!appended.ok());
    QVERIFY2(appended.error.startsWith(QStringLiteral("Cannot write the audit trail %1: %2").arg(path, why)),
             qPrintable(appended.error));
    // A refused append reports seq 0.
    QCOMPARE(appended.seq, 0);
    if (!kept.isEmpty())
        QCOMPARE(readAll(kept), before);
    if (setup == Unwritable::FolderInItsPlace)
        QVERIFY(QDir(path).isEmpty());
}

// A trail of three controllers, one on a serial line, with times a minute apart; a result line
// and a line that is no entry among them.
void TestTrail::readFiltered_data()
{
    // since and controller are the reader's filters; an invalid since or an empty controller means
    // no filter. lines are the 1-based line numbers expected back.
    QTest::addColumn<QDateTime>("since");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QList<qint64>>("lines");

    const QDateTime nine = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    QTest::newRow("everything") << QDateTime() << QString() << QList<qint64>{1, 2, 3, 4, 6, 7, 8};
    QTest::newRow("by name") << QDateTime() << QStringLiteral("ZT-A") << QList<qint64>{1, 3, 7};
    // The filter matches a controller's address as well as its name.
    QTest::newRow("by address") << QDateTime() << QStringLiteral("127.0.0.2") << QList<qint64>{2, 8};
    QTest::newRow("by serial device") << QDateTime() << QStringLiteral("/dev/ttyUSB0") << QList<qint64>{4};
    QTest::newRow("a name nobody has") << QDateTime() << QStringLiteral("ZT-C") << QList<qint64>{};
    QTest::newRow("since a moment") << nine.addSecs(3 * 60) << QString() << QList<qint64>{4, 6, 7, 8};
    QTest::newRow("since between two") << nine.addSecs(150) << QString() << QList<qint64>{4, 6, 7, 8};
    // 10:03 at one hour ahead is 09:03 UTC: since is compared as a moment, not as clock text.
    QTest::newRow("since, in another time zone")
        << QDateTime(QDate(2026, 3, 4), QTime(10, 3), Qt::OffsetFromUTC, 3600) << QString()
        << QList<qint64>{4, 6, 7, 8};
    QTest::newRow("since and name") << nine.addSecs(3 * 60) << QStringLiteral("ZT-A") << QList<qint64>{7};
    // An hour past nine is after the last line's 09:07.
    QTest::newRow("since after the last") << nine.addSecs(3600) << QString() << QList<qint64>{};
}

void TestTrail::readFiltered()
{
    QFETCH(QDateTime, since);
    QFETCH(QString, controller);
    QFETCH(QList<qint64>, lines);

    const QDateTime nine = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    // A change on the named controller, otherwise the same as change(1).
    const auto on = [](const QString &name, const QString &address) {
        QJsonObject fields = change(1);
        fields.insert(QStringLiteral("controller"),
                      QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("address"), address}});
        return fields;
    };
    QJsonObject serial = change(1);
    // A serial controller is a plain string, not an object.
    serial.insert(QStringLiteral("controller"), QStringLiteral("/dev/ttyUSB0"));
    // Names "ZT-A" in its reason only: not a change of that controller.
    QJsonObject mentions = on(QStringLiteral("ZT-B"), QStringLiteral("127.0.0.2"));
    mentions.insert(QStringLiteral("reason"), QStringLiteral("as on ZT-A"));
    // A result line carries no controller.
    QJsonObject result{{QStringLiteral("operation"), QStringLiteral("result")}, {QStringLiteral("ref"), 4}};
    const QList<QJsonObject> entries{on(QStringLiteral("ZT-A"), QStringLiteral("127.0.0.1")),
                                     on(QStringLiteral("ZT-B"), QStringLiteral("127.0.0.2")),
                                     on(QStringLiteral("ZT-A"), QStringLiteral("127.0.0.1")),
                                     serial,
                                     {},
                                     result,
                                     on(QStringLiteral("ZT-A"), QStringLiteral("127.0.0.1")),
                                     mentions};
    QByteArray trail;
    QByteArray prev(64, '0');
    for (int i = 0; i < entries.size(); ++i) {
        // An empty object in the list becomes a raw text line. prev is not advanced for it, so the
        // next sealed line chains to the one before it.
        if (entries[i].isEmpty()) {
            trail += "not an entry\n";
            continue;
        }
        // One line without milliseconds: read as any other time.
        const QString time = i == 5 ? QStringLiteral("2026-03-04T09:05:00Z")
                                    : nine.addSecs(60 * i).toString(Qt::ISODateWithMs);
        // seal gives seq i + 1, matching the line number, and returns the line's hash to use as
        // the next prev.
        const Audit::Sealed sealed = Audit::seal(entries[i], i + 1, time, prev);
        trail += sealed.line + '\n';
        prev = sealed.hash;
    }
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    writeAll(path, trail);

    Audit::Reader reader(path, {since, controller});
    QList<qint64> found;
    // next() yields entries until the end. entry->line is the 1-based line, text the raw bytes,
    // and fields the parsed object.
    while (const std::optional<Audit::Reader::Entry> entry = reader.next()) {
        found.append(entry->line);
        QCOMPARE(entry->text, linesOf(trail).at(entry->line - 1));
        QCOMPARE(entry->fields, objectOf(entry->text));
    }
    QCOMPARE(found, lines);
    QVERIFY(reader.error().isEmpty());
    // Unfiltered, the one non-entry line is counted as skipped.
    if (controller.isEmpty() && !since.isValid())
        QCOMPARE(reader.skipped(), 1);
}

void TestTrail::readMissingFile()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    Audit::Reader reader(path);
    // A missing file gives no entries and an error text rather than failing to construct.
    QVERIFY(!reader.next());
    QCOMPARE(reader.error(), QStringLiteral("cannot open %1: No such file or directory").arg(path));
}

int main(int argc, char **argv)
{
    // Run as a child by twoProcessesAppendAtOnce: the path, writer name and count follow the flag,
    // and the tests do not run.
    if (argc == 5 && qstrcmp(argv[1], "--append-child") == 0)
        return appendAsChild(argv[2], argv[3], std::atoi(argv[4]));
    return TestSupport::run<TestTrail>(argc, argv);
}

#include "test_trail.moc"
