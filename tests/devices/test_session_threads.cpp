// Sessions on threads of their own, each with a controller of its own, side by side: what
// one session reads must come from its own controller only. Also the build that
// ThreadSanitizer checks (scripts/test --tsan).
#include "audit/verify.h"
#include "devices/controller_session.h"
#include "devices/controller_watch.h"
#include "devices/session_client.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"
#include "tests/common/ztsim_process.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <array>
#include <mutex>
#include <vector>


using Devices::ControllerSession;
using Devices::LinkError;

namespace {

// Asks the client's session for `work` and waits here, as a test may, for the answer that
// comes to the continuation: nothing when none came or the wait was given up.
template <typename Work>
auto answerOf(Devices::SessionClient &client, Work work)
    -> std::optional<std::invoke_result_t<Work &, Devices::ControllerSession &>>
{
    using Result = std::invoke_result_t<Work &, Devices::ControllerSession &>;
    std::optional<Result> out;
    bool done = false;
    QObject context;
    client.call(&context, std::move(work), [&out, &done](std::optional<Result> answer) {
        out = std::move(answer);
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 30000))
        return std::nullopt;
    return out;
}

constexpr int Sessions = 16;
constexpr int Polls = 5;
const QString Password = QStringLiteral("line-pw");

// ztsim as a process with a controller per session on 127.0.0.1 to 127.0.0.16, all on one
// free TCP port.
class Controllers : public TestSupport::ZtsimProcess
{
public:
    Controllers()
        : ZtsimProcess({"--controllers", QString::number(Sessions), "--bind", "127.0.0.1", "--tcp-port", "0",
                        "--udp-port", "0", "--password", Password, "--print-interval", "10"},
                       true)
    {
    }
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
    void watchesSideBySide();
    void clientPollsWhileOwnerReads();
};

void TestSessionThreads::sessionsKeepToTheirControllers()
{
    Controllers controllers;
    QString why;
    if (!controllers.start(&why) && qEnvironmentVariableIsEmpty("ZTSIM_BIN"))
        QSKIP(qPrintable(why));
    QVERIFY2(controllers.tcp != 0, qPrintable(why));
    // The sessions' changes all go to one trail, from their threads at once.
    QTemporaryDir trailDir;
    const QString trail = trailDir.filePath(QStringLiteral("audit.jsonl"));
    Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
    const auto defaultTrail = qScopeGuard([] { Devices::ChangeJournal::setDefault({}); });

    std::mutex at;
    std::array<Seen, Sessions> seen;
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
        // Taken on the session's own thread under `at`: a connection to this thread would
        // hand its call over inside Qt, where ThreadSanitizer cannot see the hand-over.
        connect(session, &ControllerSession::statusRead, session, [&, i](const ControllerSession::Status &status) {
            const std::lock_guard lock(at);
            seen[i].polls << status;
        }, Qt::DirectConnection);
        connect(session, &ControllerSession::failed, session, [&, i](const LinkError &e) {
            const std::lock_guard lock(at);
            seen[i].errors << failed(QStringLiteral("poll"), e);
        }, Qt::DirectConnection);
        connect(session, &QObject::destroyed, session, [&, i] {
            const std::lock_guard lock(at);
            seen[i].gone = true;
        }, Qt::DirectConnection);

        // Controller i: connect, identity, a text of its own; the even ones start printing,
        // so their counts move while those of the odd ones stay at 0.
        const quint16 tcp = controllers.tcp;
        const quint16 udp = controllers.udp;
        QMetaObject::invokeMethod(session, [&, session, i, tcp, udp] {
            QStringList errors;
            QString identity;
            TestSupport::useShortTimeouts(*session);
            Devices::Endpoints endpoints;
            endpoints.macPort = udp;
            session->setEndpoints(endpoints);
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

    // One chain, and each session's changes under its own controller.
    const Audit::Verification verified = Audit::verify(trail);
    QVERIFY2(verified.holds(), qPrintable(verified.reason));
    const QList<TestSupport::Recorded> changes = TestSupport::changesIn(TestSupport::trailLines(trail));
    QCOMPARE(changes.size(), Sessions + Sessions / 2);
    for (int i = 0; i < Sessions; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg(i + 1);
        QStringList operations;
        for (const TestSupport::Recorded &c : changes) {
            const QJsonObject controller = c.entry.value("controller").toObject();
            if (controller.value("address").toString() != address)
                continue;
            QCOMPARE(controller.value("name").toString(), i == 0 ? QStringLiteral("ZT-Sim") : QStringLiteral("ZT-Sim-%1").arg(i + 1));
            QCOMPARE(c.result.value("result").toString(), QStringLiteral("ok"));
            QCOMPARE(c.result.value("controller"), c.entry.value("controller"));
            operations << c.entry.value("operation").toString();
            if (operations.size() == 1)
                QCOMPARE(c.entry.value("after").toObject(),
                         QJsonObject({{"Active", true}, {"Text", QStringLiteral("Line %1").arg(i + 1)}}));
        }
        QCOMPARE(operations, i % 2 == 0 ? QStringList({"object", "command"}) : QStringList({"object"}));
    }
    QVERIFY2(controllers.stop(), qPrintable(controllers.errors()));
}

// Watches as the line overview runs them, each on a thread of its own: each tells of its own
// controller; one that hangs goes offline while the others go on polling; a stop logs each out.
// What the watches tell is taken on their own threads into a mailbox under a lock, and what
// is asked of them is posted under the same lock: ThreadSanitizer does not see Qt's own
// locking of queued calls, but sees this one.
void TestSessionThreads::watchesSideBySide()
{
    using Devices::ControllerState;
    using Devices::ControllerWatch;
    using Link = ControllerState::Link;
    constexpr int Watches = Sessions + 1;

    Controllers controllers;
    QString why;
    if (!controllers.start(&why) && qEnvironmentVariableIsEmpty("ZTSIM_BIN"))
        QSKIP(qPrintable(why));
    QVERIFY2(controllers.tcp != 0, qPrintable(why));
    // One more controller in a process of its own, to hang.
    TestSupport::ZtsimProcess hanging({"--bind", "127.0.0.17", "--tcp-port", QString::number(controllers.tcp),
                                       "--udp-port", QString::number(controllers.udp), "--password", Password,
                                       "--name", "Hanging"});
    QVERIFY2(hanging.start(&why), qPrintable(why));

    std::mutex at;
    std::array<QList<ControllerState>, Watches> told; // guarded by `at`
    std::array<QThread, Watches> threads;
    std::array<ControllerWatch *, Watches> watches{};
    const auto stopThreads = qScopeGuard([&threads] {
        for (QThread &thread : threads) {
            thread.quit();
            thread.wait();
        }
    });
    for (int i = 0; i < Watches; ++i) {
        Devices::WatchSettings settings;
        settings.address = QStringLiteral("127.0.0.%1").arg(i + 1);
        settings.port = controllers.tcp;
        settings.endpoints.macPort = controllers.udp;
        settings.timeouts.reply = std::chrono::milliseconds(1500);
        settings.timeouts.macAnswer = std::chrono::milliseconds(20);
        settings.interval = std::chrono::milliseconds(25);
        watches[i] = new ControllerWatch(settings, Password);
        watches[i]->moveToThread(&threads[i]);
        connect(&threads[i], &QThread::finished, watches[i], &QObject::deleteLater);
        connect(watches[i], &ControllerWatch::stopped, &threads[i], &QThread::quit, Qt::DirectConnection);
        connect(
            watches[i], &ControllerWatch::changed, watches[i],
            [&at, &told, i](const ControllerState &s) {
                const std::lock_guard lock(at);
                told[i] << s;
            },
            Qt::DirectConnection);
        // Queued before the thread starts, which orders it before the thread's first step.
        QMetaObject::invokeMethod(watches[i], &ControllerWatch::start, Qt::QueuedConnection);
        threads[i].start();
    }
    const auto linkOf = [&](int i) {
        const std::lock_guard lock(at);
        return told[i].isEmpty() ? Link::Connecting : told[i].last().link;
    };
    const auto last = [&](int i) {
        const std::lock_guard lock(at);
        return told[i].value(told[i].size() - 1);
    };
    const auto allOnline = [&] {
        for (int i = 0; i < Watches; ++i) {
            if (linkOf(i) != Link::Connected)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allOnline(), 20000);
    for (int i = 0; i < Watches; ++i) {
        const QString name = i == 0 ? QStringLiteral("ZT-Sim")
            : i == Sessions         ? QStringLiteral("Hanging")
                                    : QStringLiteral("ZT-Sim-%1").arg(i + 1);
        QCOMPARE(last(i).name, name);
        QCOMPARE(last(i).status->selectedFile, QStringLiteral("DEMO"));
    }

    hanging.freeze();
    std::array<quint64, Watches> before{};
    for (int i = 0; i < Sessions; ++i)
        before[i] = watches[i]->polls();
    QTRY_COMPARE_WITH_TIMEOUT(linkOf(Sessions), Link::Disconnected, 10000);
    QCOMPARE(last(Sessions).failure->kind, LinkError::Kind::NoAnswer);
    // While it hung, every other controller was asked again and again, and is still online.
    for (int i = 0; i < Sessions; ++i) {
        QVERIFY2(watches[i]->polls() >= before[i] + 5, qPrintable(QString::number(i)));
        QCOMPARE(linkOf(i), Link::Connected);
    }
    hanging.thaw();

    for (ControllerWatch *watch : watches) {
        const std::lock_guard lock(at);
        QMetaObject::invokeMethod(
            watch,
            [&at, watch] {
                { const std::lock_guard taken(at); }
                watch->stop();
            },
            Qt::QueuedConnection);
    }
    for (QThread &thread : threads)
        QVERIFY(thread.wait(10000));
    QVERIFY2(controllers.stop(), qPrintable(controllers.errors()));
    const QStringList requests = controllers.transcript();
    QCOMPARE(requests.count(QStringLiteral("tcp CMD:D#")), Sessions);
    QCOMPARE(requests.count(QStringLiteral("tcp CMD:C;***#")), Sessions);
}

// A window's session: its polls and the owner's awaited exchanges run on its thread while the
// owner reads what the session knows; the owner sees every status the polls told, in order.
void TestSessionThreads::clientPollsWhileOwnerReads()
{
    Controllers controllers;
    QString why;
    if (!controllers.start(&why) && qEnvironmentVariableIsEmpty("ZTSIM_BIN"))
        QSKIP(qPrintable(why));
    QVERIFY2(controllers.tcp != 0, qPrintable(why));

    {
    Devices::SessionClient client([udp = controllers.udp](ControllerSession &s) {
        TestSupport::useShortTimeouts(s);
        Devices::Endpoints endpoints;
        endpoints.macPort = udp;
        s.setEndpoints(endpoints);
    });
    QList<ControllerSession::Status> told;
    connect(client.session(), &ControllerSession::statusChanged, &client, [&told, &client] {
        if (const auto now = client.session()->known().status)
            told.append(*now);
    });
    const quint16 port = controllers.tcp;
    const auto opened = answerOf(client, [port](ControllerSession &s) {
        return s.connectTcp(QStringLiteral("127.0.0.3"), port, Password);
    });
    QVERIFY(opened && *opened);
    QCOMPARE(client.state(), ControllerSession::State::Connected);
    QVERIFY(answerOf(client, [](ControllerSession &s) { return s.command(ControllerSession::PrintCommand::Start); }));

    client.post([](ControllerSession &s) { s.startPolling(std::chrono::milliseconds(5)); });
    int reads = 0;
    QString name;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 1000 || told.size() < 3) {
        const ControllerSession::Known known = client.session()->known();
        if (known.status)
            QVERIFY(known.status->printActive);
        const auto identity = answerOf(client, [](ControllerSession &s) { return s.identity(); });
        QVERIFY(identity && *identity);
        name = (*identity)->deviceName;
        ++reads;
        QTest::qWait(5);
    }
    QCOMPARE(name, QStringLiteral("ZT-Sim-3"));
    QVERIFY(reads > 0);
    // Stopped, and what it told before has come here.
    QVERIFY(answerOf(client, [](ControllerSession &s) {
        s.stopPolling();
        return true;
    }));
    for (qsizetype i = 1; i < told.size(); ++i)
        QVERIFY(told.at(i).printCount >= told.at(i - 1).printCount);
    QCOMPARE(client.session()->known().status, std::optional(told.constLast()));

    // Let go of while it polls: the owner goes on at once with a new session.
    client.renew();
    QCOMPARE(client.state(), ControllerSession::State::Disconnected);
    }
    QVERIFY(Devices::SessionThread::waitForReleased(std::chrono::seconds(10)));
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestSessionThreads>(argc, argv);
}

#include "test_session_threads.moc"
