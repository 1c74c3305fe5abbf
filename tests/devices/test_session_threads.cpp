// Sessions on threads of their own, each with a controller of its own, side by side: what
// one session reads must come from its own controller only. Also the build that
// ThreadSanitizer checks (scripts/test --tsan).
#include "devices/controller_session.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using Devices::ControllerSession;
using Devices::LinkError;

namespace {

constexpr int Sessions = 16;
constexpr int Polls = 5;
const QString Password = QStringLiteral("line-pw");

// ztsim as a process with a controller per session on 127.0.0.1 to 127.0.0.16, all on one
// free TCP port. Started with posix_spawn: after QProcess's start, which shares this process's
// memory until the exec, ThreadSanitizer takes this process for a forked child and reports
// nothing more.
class Controllers
{
public:
    ~Controllers()
    {
        if (pid > 0)
            end(SIGKILL);
    }

    bool start(QString *why)
    {
        const QString bin = qEnvironmentVariable("ZTSIM_BIN");
        if (bin.isEmpty() || !dir.isValid()) {
            *why = QStringLiteral("ZTSIM_BIN is not set (run through ctest)");
            return false;
        }
        QList<QByteArray> args{bin.toLocal8Bit(), "--controllers", QByteArray::number(Sessions), "--bind",
                               "127.0.0.1", "--tcp-port", "0", "--udp-port", "0", "--password",
                               Password.toLatin1(), "--print-interval", "10"};
        std::vector<char *> argv;
        for (QByteArray &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid = -1;
            *why = QString::fromLocal8Bit(std::strerror(spawned));
            return false;
        }

        QByteArray ready;
        const QDeadlineTimer bound(10000);
        while (!ready.contains('\n') && !bound.hasExpired()) {
            QThread::msleep(10);
            ready = contents(out());
        }
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^ztsim: listening tcp 127\\.0\\.0\\.1:(\\d+) udp (\\d+)"))
                .match(QString::fromLatin1(ready));
        tcp = quint16(match.captured(1).toUInt());
        udp = quint16(match.captured(2).toUInt());
        *why = QString::fromLatin1(ready) + errors();
        return match.hasMatch();
    }
    // SIGTERM: ztsim ends cleanly, with exit code 0.
    bool stop() { return end(SIGTERM) == 0; }
    QString errors() const { return QString::fromLocal8Bit(contents(err())); }

    quint16 tcp = 0;
    quint16 udp = 0;

private:
    QByteArray out() const { return QFile::encodeName(dir.filePath(QStringLiteral("out"))); }
    QByteArray err() const { return QFile::encodeName(dir.filePath(QStringLiteral("err"))); }
    static QByteArray contents(const QByteArray &path)
    {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Its exit code, or -1 when it did not exit by itself within the bound.
    int end(int signal)
    {
        ::kill(pid, signal);
        int status = 0;
        const QDeadlineTimer bound(10000);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (bound.hasExpired()) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            QThread::msleep(10);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir dir;
    pid_t pid = -1;
};

// What one session did, as its worker thread tells it; `at` guards it.
struct Seen {
    QString identity;
    QString object;
    QStringList errors;
    QList<ControllerSession::Status> polls;
    bool gone = false;
};

QString failed(const QString &what, const LinkError &e)
{
    return what + QStringLiteral(": ") + Devices::describe(e);
}

} // namespace

class TestSessionThreads : public QObject
{
    Q_OBJECT

private slots:
    void sessionsKeepToTheirControllers();
};

void TestSessionThreads::sessionsKeepToTheirControllers()
{
    Controllers controllers;
    QString why;
    if (!controllers.start(&why) && qEnvironmentVariableIsEmpty("ZTSIM_BIN"))
        QSKIP(qPrintable(why));
    QVERIFY2(controllers.tcp != 0, qPrintable(why));

    std::mutex at;
    std::array<Seen, Sessions> seen;
    QObject receiver; // on this thread: signals of the sessions come here queued
    std::array<QThread, Sessions> threads;
    // Ends the threads on every way out; a session still there goes with its thread.
    const auto stopThreads = qScopeGuard([&threads] {
        for (QThread &thread : threads) {
            thread.quit();
            thread.wait();
        }
    });

    for (int i = 0; i < Sessions; ++i) {
        auto *session = new ControllerSession;
        session->moveToThread(&threads[i]);
        connect(&threads[i], &QThread::finished, session, &QObject::deleteLater);
        connect(session, &ControllerSession::statusRead, &receiver, [&, i](const ControllerSession::Status &status) {
            const std::lock_guard lock(at);
            seen[i].polls << status;
        });
        connect(session, &ControllerSession::failed, &receiver, [&, i](const LinkError &e) {
            const std::lock_guard lock(at);
            seen[i].errors << failed(QStringLiteral("poll"), e);
        });
        connect(session, &QObject::destroyed, &receiver, [&, i] {
            const std::lock_guard lock(at);
            seen[i].gone = true;
        });

        // Controller i: connect, identity, a text of its own; the even ones start printing,
        // so their counts move while those of the odd ones stay at 0.
        const quint16 tcp = controllers.tcp;
        const quint16 udp = controllers.udp;
        QMetaObject::invokeMethod(session, [&, session, i, tcp, udp] {
            QStringList errors;
            QString identity;
            Devices::ZT &link = session->link();
            TestSupport::useShortTimeouts(link);
            link.endpoints.macPort = udp;
            if (const auto connected = session->connectTcp(QStringLiteral("127.0.0.%1").arg(i + 1), tcp, Password);
                !connected) {
                errors << failed(QStringLiteral("connect"), connected.error());
            } else {
                if (const auto id = session->identity())
                    identity = id->deviceName;
                else
                    errors << failed(QStringLiteral("identity"), id.error());
                ControllerSession::Object text;
                text.Active = true;
                text.Text = QStringLiteral("Line %1").arg(i + 1);
                if (const auto written = session->writeObject(0, 1, text); !written)
                    errors << failed(QStringLiteral("write"), written.error());
                if (i % 2 == 0) {
                    if (const auto started = session->command(ControllerSession::PrintCommand::Start); !started)
                        errors << failed(QStringLiteral("start"), started.error());
                }
            }
            const std::lock_guard lock(at);
            seen[i].identity = identity;
            seen[i].errors << errors;
        }, Qt::QueuedConnection);
        for (int poll = 0; poll < Polls; ++poll)
            QMetaObject::invokeMethod(session, &ControllerSession::poll, Qt::QueuedConnection);
        QMetaObject::invokeMethod(session, [&, session, i] {
            const auto object = session->readObject(0, 1);
            const auto out = session->logout();
            session->deleteLater();
            const std::lock_guard lock(at);
            seen[i].object = object ? object->Text : failed(QStringLiteral("read"), object.error());
            if (!out)
                seen[i].errors << failed(QStringLiteral("logout"), out.error());
        }, Qt::QueuedConnection);
    }
    // All of a session's work is queued before its thread starts, and the start orders it
    // before the thread's first step.
    for (QThread &thread : threads)
        thread.start();

    const auto allGone = [&] {
        const std::lock_guard lock(at);
        return std::all_of(seen.cbegin(), seen.cend(), [](const Seen &s) { return s.gone; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allGone(), 30000);

    const std::lock_guard lock(at);
    for (int i = 0; i < Sessions; ++i) {
        const Seen &s = seen[size_t(i)];
        const QString session = QStringLiteral("session %1").arg(i + 1);
        QVERIFY2(s.errors.isEmpty(), qPrintable(session + u' ' + s.errors.join(u'\n')));
        QCOMPARE(s.identity, i == 0 ? QStringLiteral("ZT-Sim") : QStringLiteral("ZT-Sim-%1").arg(i + 1));
        QCOMPARE(s.object, QStringLiteral("Line %1").arg(i + 1));
        QCOMPARE(s.polls.size(), Polls);
        const bool printing = i % 2 == 0;
        qint32 last = 0;
        for (const ControllerSession::Status &status : s.polls) {
            QVERIFY2(status.printActive == printing, qPrintable(session));
            QCOMPARE(status.selectedFile, QStringLiteral("DEMO"));
            QVERIFY2(status.printCount >= last, qPrintable(session));
            if (!printing)
                QCOMPARE(status.printCount, 0);
            last = status.printCount;
        }
    }
    QVERIFY2(controllers.stop(), qPrintable(controllers.errors()));
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestSessionThreads>(argc, argv);
}

#include "test_session_threads.moc"
