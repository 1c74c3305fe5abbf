// The window's session on its own thread: whatever the controller does, the window goes on
// taking input while an exchange waits, and ends in the right state.
#include "app/main_window/dravolink1.h"
#include "app/traffic/traffic_view.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using namespace WindowTest;
using Dravolink::Dravolink1;

namespace {

// Measures how late this thread's event loop takes a timer that should fire every 10 ms: the
// longest gap is what an operator's input would have waited. Printed, never asserted.
class LoopProbe : public QObject
{
public:
    LoopProbe()
    {
        tick.setInterval(10);
        tick.setTimerType(Qt::PreciseTimer);
        connect(&tick, &QTimer::timeout, this, [this] {
            longest = std::max(longest, since.restart());
        });
        since.start();
        tick.start();
    }
    qint64 longestGapMs() const { return longest; }

private:
    QTimer tick;
    QElapsedTimer since;
    qint64 longest = 0;
};

} // namespace

class TestWindowSession : public QObject
{
    Q_OBJECT

private slots:
    void faultKeepsWindowUsable_data();
    void faultKeepsWindowUsable();
    void disconnectWhileExchangeHangs();
    void noNestedLoopWhileWaiting_data();
    void noNestedLoopWhileWaiting();
    void secondClickWhileWaitingDoesNothing();
};

void TestWindowSession::faultKeepsWindowUsable_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<bool>("waits"); // the exchange is still under way after 100 ms
    QTest::newRow("silent") << "silent" << true << true;
    QTest::newRow("closing") << "close" << true << false;
    QTest::newRow("garbage") << "garbage" << true << true;
    QTest::newRow("no result code") << "noresult" << true << true;
    QTest::newRow("slow") << "delay:300" << false << true;
    QTest::newRow("split") << "split" << false << false;
}

// An operator's choice of another print file while the controller misbehaves: the traffic
// window opens meanwhile (a second action, taken while the exchange waits), and the window
// ends connected with the file selected, or disconnected with one box.
void TestWindowSession::faultKeepsWindowUsable()
{
    QFETCH(QString, fault);
    QFETCH(bool, lost);
    QFETCH(bool, waits);
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    QVERIFY(connectWindow(w));
    auto *files = child<QComboBox>(w, "PrintFiles");
    const int label = files->findText(QStringLiteral("LABEL"));
    QVERIFY(label >= 0);

    QVERIFY(sim->setFault(fault));
    bool trafficShownDuringExchange = false;
    bool stillBusy = false;
    QTimer::singleShot(100, &w, [&] {
        stillBusy = w.controller().busy();
        w.showTraffic();
        trafficShownDuringExchange = w.findChild<Dravolink::TrafficView *>() != nullptr
            && w.findChild<Dravolink::TrafficView *>()->isVisible();
    });
    LoopProbe probe;
    files->setCurrentIndex(label);
    QVERIFY(settle(w));
    qInfo("%s: longest wait of the event loop %lld ms", qPrintable(fault), probe.longestGapMs());
    sim->setFault(QString());

    QCOMPARE(stillBusy, waits);
    QCOMPARE(trafficShownDuringExchange, waits);
    QCOMPARE(w.isConnected(), !lost);
    if (lost) {
        QCOMPARE(driver.boxes().size(), 1);
        QCOMPARE(driver.boxes().at(0).title, QStringLiteral("Connection lost"));
        QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    } else {
        QVERIFY(driver.boxes().isEmpty());
        QCOMPARE(sim->selectedFile(), QStringLiteral("LABEL"));
        QVERIFY(w.pollingActive());
    }
}

// Disconnect while the controller keeps an exchange waiting: the window lets go at once,
// tells nothing, and connects again on a fresh session.
void TestWindowSession::disconnectWhileExchangeHangs()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt")), ModalDriver::login(QStringLiteral("zt"))});
    QVERIFY(settle(w));
    auto *connectBut = child<QPushButton>(w, "Connect");
    connectBut->click();
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());

    QVERIFY(sim->setFault(QStringLiteral("silent")));
    bool disconnectedAtOnce = false;
    QTimer::singleShot(200, &w, [&] {
        QVERIFY(w.controller().busy());
        connectBut->click();
        disconnectedAtOnce = !w.isConnected() && panel(w, "ConnectStat") == QStringLiteral("Disconnected");
        sim->setFault(QString());
    });
    auto *files = child<QComboBox>(w, "PrintFiles");
    files->setCurrentIndex(files->findText(QStringLiteral("LABEL")));
    QVERIFY(settle(w));
    // The choice's wait gave up with the session it waited for: no reply bound ran out.
    QVERIFY(disconnectedAtOnce);
    QVERIFY(!w.isConnected());
    QVERIFY(!w.pollingActive());
    QCOMPARE(connectBut->text(), QStringLiteral("Connect"));
    QTest::qWait(200);
    QVERIFY(driver.boxes().isEmpty());

    connectBut->click();
    QVERIFY(settle(w));
    QVERIFY(w.isConnected());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(driver.boxes().isEmpty());
}

void TestWindowSession::noNestedLoopWhileWaiting_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("silent") << "silent";
    QTest::newRow("slow") << "delay:300";
}

// While an action waits for a controller that is slow or silent, the thread's event loop is
// the one it was before the action: the action goes on when the answer comes, no loop of its
// own runs meanwhile.
void TestWindowSession::noNestedLoopWhileWaiting()
{
    QFETCH(QString, fault);
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    QVERIFY(connectWindow(w));
    auto *files = child<QComboBox>(w, "PrintFiles");
    const int label = files->findText(QStringLiteral("LABEL"));
    QVERIFY(label >= 0);

    const int before = QThread::currentThread()->loopLevel();
    int deepest = before;
    int ticksWhileWaiting = 0;
    QTimer probe;
    probe.setInterval(5);
    connect(&probe, &QTimer::timeout, &w, [&] {
        if (!w.controller().busy())
            return;
        ++ticksWhileWaiting;
        deepest = std::max(deepest, QThread::currentThread()->loopLevel());
    });
    probe.start();
    QVERIFY(sim->setFault(fault));
    files->setCurrentIndex(label);
    QVERIFY(w.controller().busy()); // the choice returned while its answer is still to come
    QVERIFY(settle(w));
    sim->setFault(QString());
    probe.stop();

    QVERIFY(ticksWhileWaiting > 0);
    QCOMPARE(deepest, before);
}

// A second click on Run while the first still waits for the controller does nothing: the
// controller hears one start, and the demo runs.
void TestWindowSession::secondClickWhileWaitingDoesNothing()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(connectWindow(w));

    auto *run = child<QPushButton>(w, "RunExample");
    QVERIFY(sim->setFault(QStringLiteral("delay:300")));
    const qsizetype before = sim->requests().size();
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(w.controller().busy());
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(settle(w));
    sim->setFault(QString());

    const QStringList sent = sim.requestsFrom(before);
    QCOMPARE(sent.count(QStringLiteral("tcp CMD:R#")), 1);
    QCOMPARE(sent.count(QStringLiteral("tcp CMD:S#")), 0);
    QCOMPARE(run->text(), QStringLiteral("Stop"));
    QVERIFY(driver.boxes().isEmpty());
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestWindowSession>(argc, argv);
}
#include "test_window_session.moc"
