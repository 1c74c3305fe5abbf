// Status polls per second of the main window connected to ztsim, side by side: the traffic
// window closed, open with the status polls hidden (as it opens), and open showing every
// poll, following the newest entry. Phases alternate so that a noisy moment hits all alike.
// The traffic starts full (the bound of kept entries reached), as after a few minutes of polling.
// Arguments: rounds (default 5), seconds per phase (default 3).
#include "app/main_window/dravolink1.h"
#include "app/main_window/password_ctrl.h"
#include "app/traffic/traffic_model.h"
#include "app/traffic/traffic_view.h"
#include "bench/bench_support.h"
#include "sim/simulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString Password = QStringLiteral("zt");

// Answers the login dialog with the password and closes any message box.
void answerModalWindows()
{
    QWidget *w = QApplication::activeModalWidget();
    if (auto *login = qobject_cast<Dravolink::PasswordCtrl *>(w)) {
        login->findChild<QLineEdit *>(QStringLiteral("PasswordIn"))->setText(Password);
        login->findChild<QPushButton *>(QStringLiteral("PasswordOk"))->click();
    } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
        box->button(QMessageBox::Ok)->click();
    }
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Status polls per second the controller received while the event loop ran for `ms`.
double pollRate(ZtSim::SimThread &sim, int ms)
{
    sim.sim()->clearRequests();
    QElapsedTimer wall;
    wall.start();
    runEvents(ms);
    const double seconds = double(wall.elapsed()) / 1000.0;
    return double(sim.sim()->requests().count(QStringLiteral("tcp REQ:status#"))) / seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = Bench::rounds(argc, argv);
    const int phaseMs = argc > 2 ? std::max(1, std::atoi(argv[2])) * 1000 : 3000;

    ZtSim::Options options;
    options.tcpPort = 0;
    options.udpPort = 0;
    options.password = Password;
    ZtSim::SimThread sim(options);
    QString why;
    if (!sim.start(&why)) {
        std::fprintf(stderr, "ztsim: %s\n", qPrintable(why));
        return 1;
    }

    Dravolink::Settings settings;
    settings.endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
    settings.endpoints.discoveryPort = sim.sim()->udpPort();
    settings.endpoints.macPort = sim.sim()->udpPort();
    settings.endpoints.nameQueryPort = sim.sim()->tcpPort();
    settings.tcpPort = sim.sim()->tcpPort();
    Dravolink::Dravolink1 window(settings);
    window.show();

    QTimer modal;
    QObject::connect(&modal, &QTimer::timeout, &answerModalWindows);
    modal.start(10);
    window.findChild<QPushButton *>(QStringLiteral("Connect"))->click();
    if (!window.isConnected()) {
        std::fprintf(stderr, "could not connect to ztsim\n");
        return 1;
    }
    runEvents(500);
    // Full from the start: from now on every entry pushes out the oldest.
    Dravolink::TrafficModel &traffic = window.traffic();
    for (qsizetype i = 0; i < Dravolink::TrafficModel::MaxEntries / 2; ++i) {
        const auto now = std::chrono::steady_clock::now();
        traffic.append({now, Devices::TrafficEntry::Direction::Sent, Devices::TrafficEntry::Transport::Tcp,
                         QStringLiteral("REQ:dir#"), QString(), QString()});
        traffic.append({now, Devices::TrafficEntry::Direction::Received, Devices::TrafficEntry::Transport::Tcp,
                         QStringLiteral("DIR:DEMO#DIR:LABEL#RES:0#"), QString(), QString()});
    }
    traffic.flush();

    std::vector<double> closed, hidden, shown;
    for (int i = 0; i < rounds; ++i) {
        closed.push_back(pollRate(sim, phaseMs));

        window.showTraffic();
        auto *view = window.findChild<Dravolink::TrafficView *>(QStringLiteral("TrafficView"));
        auto *hide = view->findChild<QCheckBox *>(QStringLiteral("HidePolls"));
        hide->setChecked(true);
        hidden.push_back(pollRate(sim, phaseMs));

        hide->setChecked(false);
        shown.push_back(pollRate(sim, phaseMs));
        if (!view->following())
            std::fprintf(stderr, "the traffic window stopped following\n");
        view->close();
        runEvents(50);
    }
    if (!window.isConnected()) {
        std::fprintf(stderr, "the connection was lost during the run\n");
        return 1;
    }

    const double base = median(closed);
    std::printf("status polls per second, median of %d phases of %d ms:\n", rounds, phaseMs);
    std::printf("  traffic window closed              %6.1f\n", base);
    std::printf("  open, status polls hidden          %6.1f  (%.1f %%)\n", median(hidden), 100.0 * median(hidden) / base);
    std::printf("  open, every poll shown, following  %6.1f  (%.1f %%)\n", median(shown), 100.0 * median(shown) / base);
    std::printf("  rows at the end: %d, at most %lld entries kept\n", traffic.rowCount(),
                static_cast<long long>(Dravolink::TrafficModel::MaxEntries));
    return 0;
}
