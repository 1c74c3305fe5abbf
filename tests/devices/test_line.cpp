// The line's engine: controllers added and removed while the others go on, work run between
// polls, a refused password given again, and every controller logged out at the stop. Each
// controller is a ztsim process of its own at an address of its own, on one pair of ports.
#include "devices/line.h"
#include "tests/common/test_main.h"
#include "tests/common/ztsim_process.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using Devices::ControllerSession;
using Devices::ControllerState;
using Devices::Line;
using Devices::LinkError;
using TestSupport::ZtsimProcess;

namespace {

const QString Password = QStringLiteral("line-pw");

// Controllers at 127.0.0.2 and up, each a ztsim process with a transcript, all on the ports of
// the first.
class Controllers
{
public:
    bool start(int count, QString *why)
    {
        for (int i = 0; i < count; ++i) {
            QStringList args{"--bind", address(i), "--tcp-port", QString::number(tcp), "--udp-port",
                             QString::number(udp), "--name", QStringLiteral("Press-%1").arg(i + 1),
                             "--password", Password};
            auto sim = std::make_unique<ZtsimProcess>(args, true);
            if (!sim->start(why))
                return false;
            tcp = sim->tcp;
            udp = sim->udp;
            sims.push_back(std::move(sim));
        }
        return true;
    }
    static QString address(int i) { return QStringLiteral("127.0.0.%1").arg(i + 2); }
    ZtsimProcess &operator[](int i) { return *sims.at(std::size_t(i)); }

    Devices::WatchSettings settings(int i) const
    {
        Devices::WatchSettings w;
        w.address = address(i);
        w.port = tcp;
        w.endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
        w.endpoints.discoveryPort = udp;
        w.endpoints.macPort = udp;
        w.timeouts.reply = 1000ms;
        w.timeouts.tcpConnect = 1000ms;
        w.timeouts.macAnswer = 20ms;
        w.interval = 25ms;
        return w;
    }

    quint16 tcp = 0;
    quint16 udp = 0;

private:
    std::vector<std::unique_ptr<ZtsimProcess>> sims;
};

// What the line told, by controller, in order.
class Told : public QObject
{
public:
    explicit Told(Line &line)
    {
        connect(&line, &Line::changed, this, [this](std::size_t id, const ControllerState &s) { states[id] << s; });
        connect(&line, &Line::connected, this, [this](std::size_t id) { ++connections[id]; });
        connect(&line, &Line::failed, this, [this](std::size_t id, const LinkError &e) { failures[id] << e.kind; });
    }
    bool online(Line::Id id) const { return !states[id].isEmpty() && states[id].last().online(); }
    const ControllerState &last(Line::Id id) const { return states[id].last(); }

    mutable std::map<Line::Id, QList<ControllerState>> states;
    std::map<Line::Id, int> connections;
    std::map<Line::Id, QList<LinkError::Kind>> failures;
};

int count(const QStringList &transcript, const char *request)
{
    return int(transcript.count(QLatin1String(request)));
}

} // namespace

class TestLine : public QObject
{
    Q_OBJECT

private slots:
    // Each controller is told of by its own id, with its own name; one removed is logged out
    // and told of no more, while the others go on polling; ids are never given twice.
    void addAndRemove()
    {
        Controllers controllers;
        QString why;
        QVERIFY2(controllers.start(3, &why), qPrintable(why));
        Line line;
        Told told(line);
        std::vector<Line::Id> ids;
        for (int i = 0; i < 3; ++i)
            ids.push_back(line.add(controllers.settings(i), Password));
        QVERIFY(ids == (std::vector<Line::Id>{0, 1, 2}));
        QCOMPARE(line.size(), std::size_t(3));
        QTRY_VERIFY_WITH_TIMEOUT(told.online(0) && told.online(1) && told.online(2), 10000);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(told.last(ids[i]).name, QStringLiteral("Press-%1").arg(i + 1));
            QCOMPARE(told.last(ids[i]).status->selectedFile, QStringLiteral("DEMO"));
            QCOMPARE(told.connections[ids[i]], 1);
        }

        line.remove(ids[1]);
        QVERIFY(!line.contains(ids[1]));
        QCOMPARE(line.polls(ids[1]), quint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(controllers[1].transcript().value(controllers[1].transcript().size() - 1),
                                  QStringLiteral("tcp CMD:D#"), 10000);
        const qsizetype toldOfRemoved = told.states[ids[1]].size();
        const quint64 pollsOfOther = line.polls(ids[0]);
        QTRY_VERIFY(line.polls(ids[0]) > pollsOfOther + 10);
        QCOMPARE(told.states[ids[1]].size(), toldOfRemoved);
        QVERIFY(told.online(ids[0]) && told.online(ids[2]));

        // Added again, it is a controller of its own.
        const Line::Id again = line.add(controllers.settings(1), Password);
        QCOMPARE(again, Line::Id(3));
        QTRY_VERIFY_WITH_TIMEOUT(told.online(again), 10000);
        QCOMPARE(count(controllers[1].transcript(), "tcp CMD:C;***#"), 2);
        QVERIFY(line.stop(5s));
    }

    // Work runs on the controller's thread between its polls, with the session while it is
    // online, without one while it is not, and for a controller that is not on the line.
    void runBetweenPolls()
    {
        Controllers controllers;
        QString why;
        QVERIFY2(controllers.start(2, &why), qPrintable(why));
        Line line;
        Told told(line);
        const Line::Id first = line.add(controllers.settings(0), Password);
        const Line::Id second = line.add(controllers.settings(1), Password);
        QTRY_VERIFY_WITH_TIMEOUT(told.online(first) && told.online(second), 10000);

        std::optional<QString> read;
        line.run(
            first,
            [](ControllerSession *online) {
                if (!online)
                    return QStringLiteral("offline");
                const Devices::Outcome<Devices::object_type> object = online->readObject(0, 2);
                return object ? object->Text : Devices::describe(object.error());
            },
            [&read](const QString &text) { read = text; });
        QTRY_VERIFY(read.has_value());
        QCOMPARE(*read, QStringLiteral("Lot: 7; Line: 2"));
        QTRY_VERIFY(controllers[0].transcript().contains(QStringLiteral("tcp REQ:object data;0;2#")));
        QVERIFY(!controllers[1].transcript().contains(QStringLiteral("tcp REQ:object data;0;2#")));

        // Gone: the work gets no session, and the line tells that the link is lost.
        controllers[1].kill();
        QTRY_VERIFY_WITH_TIMEOUT(
            !told.states[second].isEmpty() && told.last(second).link == ControllerState::Link::Disconnected, 10000);
        QVERIFY(told.last(second).failure && told.last(second).failure->linkLost());
        QVERIFY(!told.failures[second].isEmpty());
        std::optional<bool> hadSession;
        line.run(
            second, [](ControllerSession *online) { return online != nullptr; },
            [&hadSession](bool had) { hadSession = had; });
        QTRY_VERIFY(hadSession.has_value());
        QCOMPARE(*hadSession, false);

        // Only what has something to do online: none.
        std::optional<std::optional<int>> code;
        line.runOnline(
            second, [](ControllerSession &) { return 1; }, [&code](const std::optional<int> &c) { code = c; });
        QTRY_VERIFY(code.has_value());
        QVERIFY(!code->has_value());

        // Not on the line: no session, and `then` comes after run() returned.
        line.remove(second);
        std::optional<bool> unknown;
        line.run(
            second, [](ControllerSession *online) { return online != nullptr; },
            [&unknown](bool had) { unknown = had; });
        QVERIFY(!unknown.has_value());
        QTRY_VERIFY(unknown.has_value());
        QCOMPARE(*unknown, false);
        QVERIFY(told.online(first));
        QVERIFY(line.stop(5s));
    }

    // A refused password is told as such and not tried again on its own; another one given
    // is tried at once.
    void passwordAfterRefusal()
    {
        Controllers controllers;
        QString why;
        QVERIFY2(controllers.start(2, &why), qPrintable(why));
        Line line;
        Told told(line);
        const Line::Id right = line.add(controllers.settings(0), Password);
        const Line::Id wrong = line.add(controllers.settings(1), QStringLiteral("wrong"));
        QTRY_VERIFY_WITH_TIMEOUT(!told.states[wrong].isEmpty() && told.last(wrong).loginRefused(), 10000);
        QCOMPARE(told.last(wrong).failure->kind, LinkError::Kind::WrongPassword);
        QCOMPARE(told.failures[wrong], QList<LinkError::Kind>{LinkError::Kind::WrongPassword});
        QTest::qWait(int(Devices::ControllerWatch::FirstPause.count()) + 300);
        QCOMPARE(count(controllers[1].transcript(), "tcp CMD:C;***#"), 1);
        QCOMPARE(told.connections[wrong], 0);

        line.setPassword(wrong, Password);
        QTRY_VERIFY_WITH_TIMEOUT(told.online(wrong), 5000);
        QCOMPARE(count(controllers[1].transcript(), "tcp CMD:C;***#"), 2);
        QCOMPARE(told.connections[wrong], 1);
        QVERIFY(told.online(right));
        QVERIFY(line.stop(5s));
    }

    // The stop lets every controller log out side by side, and waits for them: each
    // transcript ends with the logout when it returns.
    void stopLogsEveryoneOut()
    {
        constexpr int Count = 4;
        Controllers controllers;
        QString why;
        QVERIFY2(controllers.start(Count, &why), qPrintable(why));
        Line line;
        Told told(line);
        for (int i = 0; i < Count; ++i)
            line.add(controllers.settings(i), Password);
        QTRY_VERIFY_WITH_TIMEOUT(told.online(0) && told.online(1) && told.online(2) && told.online(3), 10000);
        QVERIFY(line.stop(5s));
        QCOMPARE(line.size(), std::size_t(0));
        for (int i = 0; i < Count; ++i) {
            const QStringList transcript = controllers[i].transcript();
            QCOMPARE(transcript.value(transcript.size() - 1), QStringLiteral("tcp CMD:D#"));
            QCOMPARE(count(transcript, "tcp CMD:D#"), 1);
        }
        // Nothing more is told once stopped.
        const std::size_t toldBefore = told.states[0].size();
        QTest::qWait(100);
        QCOMPARE(told.states[0].size(), toldBefore);
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestLine>(argc, argv);
}

#include "test_line.moc"
