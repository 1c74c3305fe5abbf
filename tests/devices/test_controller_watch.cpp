// One controller watched: what it is told of (prints per minute, the clock's offset, the
// link's ups and downs), against the simulator on this thread's event loop.
#include "devices/controller_watch.h"
#include "sim/simulator.h"
#include "tests/common/test_main.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Devices::ControllerState;
using Devices::ControllerWatch;
using Devices::PrintRate;
using Link = ControllerState::Link;

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

using Counts = QList<QPair<int, int>>; // seconds since start, count

const QString Password = QStringLiteral("watch-pw");

ZtSim::Options simOptions(quint16 tcpPort, quint16 udpPort)
{
    ZtSim::Options o;
    o.bind = QStringLiteral("127.0.0.1");
    o.tcpPort = tcpPort;
    o.udpPort = udpPort;
    o.password = Password;
    o.name = QStringLiteral("Press-7");
    o.printIntervalMs = 20;
    return o;
}

Devices::WatchSettings watchSettings(quint16 tcpPort, quint16 udpPort)
{
    Devices::WatchSettings w;
    w.address = QStringLiteral("127.0.0.1");
    w.port = tcpPort;
    w.endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
    w.endpoints.discoveryPort = udpPort;
    w.endpoints.macPort = udpPort;
    w.timeouts.reply = 1000ms;
    w.timeouts.tcpConnect = 1000ms;
    w.timeouts.macAnswer = 20ms;
    w.interval = 25ms;
    return w;
}

// Everything a watch told, in order.
class Told : public QObject
{
public:
    explicit Told(ControllerWatch &watch)
    {
        connect(&watch, &ControllerWatch::changed, this, [this](const ControllerState &s) { states << s; });
    }
    QList<ControllerState> states;
    // Where the link stands, in a word: connecting, online, offline, login refused.
    static QString word(const ControllerState &s)
    {
        if (s.loginRefused())
            return QStringLiteral("login refused");
        switch (s.link) {
        case Link::Connected:
            return QStringLiteral("online");
        case Link::Disconnected:
        case Link::Lost:
            return QStringLiteral("offline");
        case Link::Connecting:
        case Link::LoggingIn:
            break;
        }
        return QStringLiteral("connecting");
    }
    QString link() const { return states.isEmpty() ? QStringLiteral("connecting") : word(states.last()); }
    QStringList links() const
    {
        QStringList seen;
        for (const ControllerState &s : states) {
            if (seen.isEmpty() || seen.last() != word(s))
                seen << word(s);
        }
        return seen;
    }
};

int count(const QStringList &requests, const char *request)
{
    return int(requests.count(QLatin1String(request)));
}

} // namespace

class TestControllerWatch : public QObject
{
    Q_OBJECT

private slots:
    // Rises of the count over the last minute, scaled to a minute while less has been watched;
    // a counter set back counts nothing, and nothing is said before five seconds.
    void printRate_data()
    {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<int>("at");
        QTest::addColumn<std::optional<int>>("perMinute");
        QTest::newRow("too soon") << Counts{{0, 5}, {3, 8}} << 4 << std::optional<int>();
        QTest::newRow("one a second, ten seconds") << Counts{{0, 100}, {10, 110}} << 10 << std::optional<int>(60);
        QTest::newRow("a full minute") << Counts{{0, 0}, {30, 15}, {60, 30}} << 60 << std::optional<int>(30);
        QTest::newRow("older prints leave the window") << Counts{{0, 0}, {10, 50}, {70, 53}} << 75 << std::optional<int>(3);
        QTest::newRow("no count since, they still leave") << Counts{{0, 0}, {10, 50}} << 80 << std::optional<int>(0);
        QTest::newRow("counter reset counts nothing") << Counts{{0, 900}, {10, 2}, {20, 12}} << 20 << std::optional<int>(30);
        QTest::newRow("idle") << Counts{{0, 7}, {30, 7}} << 30 << std::optional<int>(0);
    }

    void printRate()
    {
        QFETCH(Counts, counts);
        QFETCH(int, at);
        QFETCH(std::optional<int>, perMinute);
        const PrintRate::Clock::time_point start{};
        PrintRate rate;
        for (const auto &[second, c] : counts)
            rate.add(start + std::chrono::seconds(second), c);
        QCOMPARE(rate.perMinute(start + std::chrono::seconds(at)), perMinute);
    }

    // Whole seconds against the seconds the exchange spanned; no date, no offset.
    void clockOffset_data()
    {
        QTest::addColumn<QDateTime>("controller");
        QTest::addColumn<QDateTime>("sent");
        QTest::addColumn<int>("exchangeMs");
        QTest::addColumn<std::optional<qint64>>("offset");
        const QDateTime here(QDate(2026, 12, 14), QTime(10, 0, 0));
        QTest::newRow("same second, early") << here << here.addMSecs(10) << 2 << std::optional<qint64>(0);
        QTest::newRow("same second, late") << here << here.addMSecs(990) << 5 << std::optional<qint64>(0);
        // The second turns while the controller answers: it may tell either one.
        QTest::newRow("turning, told the new second") << here << here.addMSecs(-3) << 5 << std::optional<qint64>(0);
        QTest::newRow("turning, told the old second") << here << here.addMSecs(998) << 4 << std::optional<qint64>(0);
        QTest::newRow("one ahead, seen at once") << here.addSecs(1) << here.addMSecs(996) << 3 << std::optional<qint64>(1);
        QTest::newRow("one behind, seen at once") << here.addSecs(-1) << here.addMSecs(1) << 3 << std::optional<qint64>(-1);
        QTest::newRow("ahead") << here.addSecs(12) << here.addMSecs(400) << 3 << std::optional<qint64>(12);
        QTest::newRow("behind") << here.addSecs(-75) << here.addMSecs(400) << 3 << std::optional<qint64>(-75);
        QTest::newRow("over midnight") << QDateTime(QDate(2026, 12, 15), QTime(0, 0, 2)) << here.addSecs(14 * 3600 - 1)
                                       << 3 << std::optional<qint64>(3);
        QTest::newRow("no date") << QDateTime() << here << 1 << std::optional<qint64>();
    }

    void clockOffset()
    {
        QFETCH(QDateTime, controller);
        QFETCH(QDateTime, sent);
        QFETCH(int, exchangeMs);
        QFETCH(std::optional<qint64>, offset);
        Devices::systime_type clock;
        if (controller.isValid()) {
            clock = {controller.time().hour(), controller.time().minute(), controller.time().second(),
                     controller.date().day(),  controller.date().month(),  controller.date().year(),
                     QString(),                QString()};
        }
        const std::optional<qint64> got = Devices::clockOffset(clock, sent, sent.addMSecs(exchangeMs));
        QVERIFY2(got == offset, qPrintable(got ? QString::number(*got) : QStringLiteral("none")));
    }

    // Connecting, then online with the controller's name, status and clock; told again only
    // when something changed; logged out at the stop.
    void watchesAndLogsOut()
    {
        ZtSim::SimThread sim(simOptions(0, 0));
        QString why;
        QVERIFY2(sim.start(&why), qPrintable(why));
        sim.sim()->setClock(QDateTime::currentDateTime().addSecs(42));
        ControllerWatch watch(watchSettings(sim.sim()->tcpPort(), sim.sim()->udpPort()), Password);
        Told told(watch);
        watch.start();
        QCOMPARE(told.states.value(0).link, Link::Connecting);
        QTRY_VERIFY(watch.polls() >= 20);
        QCOMPARE(told.link(), QStringLiteral("online"));
        const ControllerState &now = told.states.last();
        QCOMPARE(now.name, QStringLiteral("Press-7"));
        QVERIFY(now.status.has_value());
        QCOMPARE(now.status->selectedFile, QStringLiteral("DEMO"));
        QVERIFY(!now.status->printActive);
        // A clock fixed 42 s ahead reads 41 to 43 s ahead, as the seconds fall.
        QVERIFY2(now.clockOffset && *now.clockOffset >= 41 && *now.clockOffset <= 43,
                 qPrintable(QString::number(now.clockOffset.value_or(-1))));
        QVERIFY(now.roundTripMs.has_value());
        QVERIFY(now.lastAnswer.isValid());
        QVERIFY(now.error.isEmpty());
        // An idle controller with a fixed clock changes nothing that is shown: few tellings
        // for many polls.
        QVERIFY2(told.states.size() < int(watch.polls()), qPrintable(QString::number(told.states.size())));

        QSignalSpy stopped(&watch, &ControllerWatch::stopped);
        watch.stop();
        QCOMPARE(stopped.count(), 1);
        const QStringList requests = sim.sim()->requests();
        QCOMPARE(count(requests, "tcp CMD:C;***#"), 1);
        QCOMPARE(requests.last(), QStringLiteral("tcp CMD:D#"));
    }

    // A controller that goes away: offline with the reason, tried again after 1 s, 2 s, 4 s
    // …; back online on its own once it answers again.
    void offlineAndBack()
    {
        auto sim = std::make_unique<ZtSim::SimThread>(simOptions(0, 0));
        QString why;
        QVERIFY2(sim->start(&why), qPrintable(why));
        const quint16 tcp = sim->sim()->tcpPort();
        const quint16 udp = sim->sim()->udpPort();
        ControllerWatch watch(watchSettings(tcp, udp), Password);
        Told told(watch);
        watch.start();
        QTRY_COMPARE(told.link(), QStringLiteral("online"));

        sim.reset();
        QTRY_COMPARE(told.link(), QStringLiteral("offline"));
        const ControllerState &off = told.states.last();
        QVERIFY(!off.status && !off.roundTripMs && !off.clockOffset && !off.printsPerMinute);
        QCOMPARE(off.name, QStringLiteral("Press-7"));
        QVERIFY(off.failure && off.failure->linkLost());
        QCOMPARE(off.error, Devices::describe(*off.failure));
        QCOMPARE(watch.reconnectPause(), 2000ms);
        // The first attempt after a second fails too (nothing listens): the pause doubles.
        QTRY_COMPARE_WITH_TIMEOUT(watch.reconnectPause(), 4000ms, 3000);
        QCOMPARE(told.link(), QStringLiteral("offline"));
        QVERIFY(told.states.last().error.contains(QStringLiteral("refused"), Qt::CaseInsensitive));

        sim = std::make_unique<ZtSim::SimThread>(simOptions(tcp, udp));
        QVERIFY2(sim->start(&why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(told.link(), QStringLiteral("online"), 8000);
        QCOMPARE(told.links(), (QStringList{"connecting", "online", "offline", "online"}));
        QVERIFY(told.states.last().error.isEmpty());
        QCOMPARE(watch.reconnectPause(), ControllerWatch::FirstPause);
        watch.stop();
    }

    // Work of the watch's owner runs with its session between polls while the controller is
    // online, and without one while it is not; a link the work loses is reconnected as a
    // failed poll's is, and each connection is told.
    void workBetweenPolls()
    {
        ZtSim::SimThread sim(simOptions(0, 0));
        QString why;
        QVERIFY2(sim.start(&why), qPrintable(why));
        ControllerWatch watch(watchSettings(sim.sim()->tcpPort(), sim.sim()->udpPort()), Password);
        Told told(watch);
        QSignalSpy connected(&watch, &ControllerWatch::connected);
        watch.start();
        QCOMPARE(told.link(), QStringLiteral("online"));
        QCOMPARE(connected.count(), 1);

        QString text;
        watch.run([&text](Devices::ControllerSession *online) {
            QVERIFY(online);
            const Devices::Outcome<Devices::object_type> object = online->readObject(0, 2);
            QVERIFY(object);
            text = object->Text;
        });
        QCOMPARE(text, QStringLiteral("Lot: 7; Line: 2"));
        QVERIFY(sim.sim()->requests().contains(QStringLiteral("tcp REQ:object data;0;2#")));

        QVERIFY(sim.sim()->setFault(QStringLiteral("close")));
        watch.run([](Devices::ControllerSession *online) {
            QVERIFY(online);
            QVERIFY(!online->status());
        });
        QCOMPARE(told.link(), QStringLiteral("offline"));
        QVERIFY(told.states.last().failure && told.states.last().failure->linkLost());
        bool ranOffline = false;
        watch.run([&ranOffline](Devices::ControllerSession *online) { ranOffline = online == nullptr; });
        QVERIFY(ranOffline);

        QVERIFY(sim.sim()->setFault(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(told.link(), QStringLiteral("online"), 4000);
        QCOMPARE(connected.count(), 2);
        watch.stop();
    }

    // A refused password is not tried again on its own; another one given is tried at once.
    void refusedPassword()
    {
        ZtSim::SimThread sim(simOptions(0, 0));
        QString why;
        QVERIFY2(sim.start(&why), qPrintable(why));
        ControllerWatch watch(watchSettings(sim.sim()->tcpPort(), sim.sim()->udpPort()), QStringLiteral("wrong"));
        Told told(watch);
        watch.start();
        QCOMPARE(told.link(), QStringLiteral("login refused"));
        QCOMPARE(told.states.last().failure->kind, Devices::LinkError::Kind::WrongPassword);
        QTest::qWait(int(ControllerWatch::FirstPause.count()) + 300);
        QCOMPARE(count(sim.sim()->requests(), "tcp CMD:C;***#"), 1);

        watch.setPassword(Password);
        QCOMPARE(told.link(), QStringLiteral("online"));
        QCOMPARE(told.links(), (QStringList{"connecting", "login refused", "connecting", "online"}));
        QCOMPARE(count(sim.sim()->requests(), "tcp CMD:C;***#"), 2);
        watch.stop();
    }

    // The interval is kept within 25 ms and 10 s.
    void intervalBounds()
    {
        ZtSim::SimThread sim(simOptions(0, 0));
        QString why;
        QVERIFY2(sim.start(&why), qPrintable(why));
        Devices::WatchSettings w = watchSettings(sim.sim()->tcpPort(), sim.sim()->udpPort());
        w.interval = 1ms;
        ControllerWatch watch(w, Password);
        watch.start();
        sim.sim()->clearRequests();
        QTest::qWait(250);
        // At most one poll per 25 ms (with the first one at once).
        QVERIFY2(count(sim.sim()->requests(), "tcp REQ:status#") <= 11,
                 qPrintable(sim.sim()->requests().join(u' ')));
        watch.setInterval(100000);
        sim.sim()->clearRequests();
        QTest::qWait(300);
        QCOMPARE(count(sim.sim()->requests(), "tcp REQ:status#"), 0);
        watch.stop();
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestControllerWatch>(argc, argv);
}

#include "test_controller_watch.moc"
