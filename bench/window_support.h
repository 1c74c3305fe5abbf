#pragma once

// What the benchmarks of the windows share: the event loop run for a time or until
// something holds, the main window logged in through its own controls, and a probe of how
// long the window's thread takes to handle input.
#include "bench/table_support.h"
#include "tests/app/window_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace Bench {

inline double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The event loop runs meanwhile: the window and the queued signals go on. Precise: a coarse
// timer of seconds may end 5 % early.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool spinUntil(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > boundMs)
            return false;
        spin(20);
    }
    return true;
}

// The main window shows a live connection: the state panel and the button both say so.
inline bool showsConnected(Dravolink::Dravolink1 &window)
{
    return WindowTest::panel(window, "ConnectStat") == QLatin1String("Connected")
        && WindowTest::child<QPushButton>(window, "Connect")->text() == QLatin1String("Disconnect");
}

// Connects the main window to the controller at `host` as an operator does: Ethernet and
// the controller chosen in the list, Connect pressed, the password typed into the login
// dialog. Only the controls are used and their state waited for, so that it holds whether
// the window connects at once or in the background.
inline bool logIn(Dravolink::Dravolink1 &window, const QString &host, int boundMs = 15000)
{
    // The window may start on RS232, as it was used last.
    if (auto *ethernet = WindowTest::child<QRadioButton>(window, "EthernetBut"); !ethernet->isChecked())
        ethernet->click();
    auto *list = WindowTest::child<QComboBox>(window, "IPNr");
    const auto listed = [&] {
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemText(i).endsWith(host))
                return i;
        }
        return -1;
    };
    if (!spinUntil([&] { return listed() >= 0; }, boundMs))
        return false;
    list->setCurrentIndex(listed());
    // Gone once connected: its own timer would count in what is measured next.
    WindowTest::ModalDriver driver({WindowTest::ModalDriver::login(QLatin1String(Password))});
    WindowTest::child<QPushButton>(window, "Connect")->click();
    return spinUntil([&] { return showsConnected(window); }, boundMs) && driver.boxes().isEmpty();
}

// How long the window's thread takes to handle an event posted from another thread at a
// steady pace, as input would come: the delay of each, from its posting until it is handled.
// Those that queue up behind a busy thread count with their whole wait.
class InputProbe : public QObject
{
public:
    explicit InputProbe(std::chrono::milliseconds every)
        : poster([this, every] {
              auto next = std::chrono::steady_clock::now();
              while (!stop.load(std::memory_order_relaxed)) {
                  QCoreApplication::postEvent(this, new Posted);
                  posted.fetch_add(1, std::memory_order_relaxed);
                  // On schedule, without a burst to catch up after this thread itself was late.
                  next = std::max(next + every, std::chrono::steady_clock::now());
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~InputProbe() override
    {
        halt();
        QCoreApplication::removePostedEvents(this);
    }
    // The delays since the last call, in ms.
    std::vector<double> take() { return std::exchange(delays, {}); }
    // Posts no more and lets the window's thread handle what is queued, up to `boundMs`.
    bool finish(int boundMs)
    {
        halt();
        return spinUntil([this] { return handled == posted.load(); }, boundMs);
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != Posted::kind())
            return QObject::event(e);
        delays.push_back(elapsedMs(static_cast<Posted *>(e)->at));
        ++handled;
        return true;
    }

private:
    void halt()
    {
        stop = true;
        if (poster.joinable())
            poster.join();
    }
    struct Posted : QEvent {
        Posted() : QEvent(kind()) { }
        static QEvent::Type kind()
        {
            static const auto type = QEvent::Type(QEvent::registerEventType());
            return type;
        }
        const std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    };
    std::vector<double> delays;
    long handled = 0;
    std::atomic<long> posted{0};
    std::atomic<bool> stop{false};
    std::thread poster; // last: it posts to what is built before it
};

} // namespace Bench
