// How long the main window takes to handle input while its controller misbehaves. Another
// thread posts an event to the window's thread every 5 ms, stamped with the time it left;
// the window's thread records how long each waited, those queued behind a frozen window
// included. The window runs against a ztsim process, connected and logged in through its
// own controls; then ztsim is told a fault mode (or the window uploads a large file) and the
// window goes on as it does: polling the status every 25 ms, or the operator choosing a
// print file. Nothing here passes or fails.
//
//   bench_input_latency [--ztsim PATH] [--quick]    the table (scripts/bench runs it)
//   ... --only TEXT                                 only the rows whose name holds TEXT
#include "bench/table_support.h"
#include "bench/window_support.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bench::percentile;
using Bench::spin;
using Bench::spinUntil;

constexpr auto InputEvery = 5ms;
constexpr qint64 UploadBytes = 8 * 1024 * 1024;
constexpr char Host[] = "127.0.0.1";
const QString NewFile = QStringLiteral("New file...");
// The serial side of ztsim is COM5 to the window (DRAVOLINK_COM5).
constexpr int SerialPortIndex = 4;
// Bounds of the waits for the window and ztsim: far above what any of them takes.
constexpr int SettleBoundMs = 30000;

// What the window is made to do while the probe runs.
enum class Action { Poll, ChooseFile, Upload };

struct Scenario {
    QString what;
    QString fault;   // as ztsim's --fault takes it; empty for none
    bool serial = false;
    Action action = Action::Poll;
};

struct Result {
    std::vector<double> delays;
    int rounds = 0;
    int dropped = 0; // rounds after which the window had let go of the link
    int boxes = 0;   // message boxes it showed
    std::vector<double> uploadMs; // from the file chosen until the window shows itself connected again
    bool failed = false;
};

class Table
{
public:
    Table(QString simPath, bool quickRun, QString onlyRows)
        : ztsimPath(std::move(simPath)), quick(quickRun), only(std::move(onlyRows)) { }

    int run()
    {
        if (!dir.isValid() || !writeUploadFiles())
            return 1;
        const QString serialLink = dir.filePath(QStringLiteral("com5"));
        if (!Bench::startZtsim(sim, ztsimPath,
                               {QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--udp-port"),
                                QStringLiteral("0"), QStringLiteral("--serial-link"), serialLink,
                                QStringLiteral("--no-pace"), QStringLiteral("--fault-input")},
                               tcpPort, udpPort))
            return 1;
        std::fprintf(stderr, "bench: ztsim on tcp %u udp %u, serial %s\n", unsigned(tcpPort), unsigned(udpPort),
                     qPrintable(serialLink));
        qputenv(QStringLiteral("DRAVOLINK_COM%1").arg(SerialPortIndex + 1).toLatin1().constData(),
                QFile::encodeName(serialLink));

        const std::vector<Scenario> scenarios{
            {QStringLiteral("no fault, status polls (for comparison)"), QString()},
            {QStringLiteral("silent: no answer at all"), QStringLiteral("silent")},
            {QStringLiteral("close: connection dropped"), QStringLiteral("close")},
            {QStringLiteral("garbage replies"), QStringLiteral("garbage")},
            {QStringLiteral("slow: every reply 300 ms late"), QStringLiteral("delay:300")},
            {QStringLiteral("split: replies byte by byte"), QStringLiteral("split")},
            {QStringLiteral("noresult: replies without \"RES\""), QStringLiteral("noresult")},
            {QStringLiteral("RS232, silent, a print file chosen"), QStringLiteral("silent"), true,
             Action::ChooseFile},
            {QStringLiteral("upload of 8 MiB over TCP"), QString(), false, Action::Upload},
        };
        std::vector<Scenario> chosen;
        std::copy_if(scenarios.begin(), scenarios.end(), std::back_inserter(chosen),
                     [this](const Scenario &s) { return s.what.contains(only, Qt::CaseInsensitive); });
        std::vector<Result> results;
        for (const Scenario &s : chosen) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(s.what));
            results.push_back(measure(s));
        }
        stopSim();

        print(chosen, results);
        return 0;
    }

private:
    bool writeUploadFiles()
    {
        // Bytes of every value, the protocol's separators among them.
        QByteArray data(UploadBytes, '\0');
        for (qint64 i = 0; i < UploadBytes; ++i)
            data[i] = char((i * 7 + 3) & 0xff);
        uploadPath = dir.filePath(QStringLiteral("Bench.zt"));
        QFile print(uploadPath);
        QFile font(dir.filePath(QStringLiteral("Bench.fnt")));
        return print.open(QIODevice::WriteOnly) && print.write(data) == data.size()
            && font.open(QIODevice::WriteOnly) && font.write(data.left(64 * 1024)) == 64 * 1024;
    }

    // Each fault mode is confirmed by ztsim before the measurement goes on.
    bool setFault(const QString &mode)
    {
        sim.write(mode.toLatin1() + '\n');
        const QByteArray confirmed = "ztsim: fault " + (mode.isEmpty() ? QByteArray("none") : mode.toLatin1());
        while (spinUntil([this] { return sim.canReadLine(); }, SettleBoundMs)) {
            if (sim.readLine().trimmed() == confirmed)
                return true;
        }
        std::fprintf(stderr, "bench: ztsim did not confirm the fault \"%s\"\n", qPrintable(mode));
        return false;
    }

    void stopSim()
    {
        sim.closeWriteChannel();
        sim.terminate(); // its own pid: SIGTERM, a clean exit
        if (!sim.waitForFinished(5000)) {
            sim.kill();
            sim.waitForFinished(5000);
        }
    }

    Dravolink::Settings settings() const
    {
        // The search and everything sent to no chosen controller stays on loopback; the waits
        // are the program's own, as the operator has them.
        Dravolink::Settings s = WindowTest::loopbackSettings(udpPort, tcpPort);
        s.timeouts = Devices::Timeouts();
        return s;
    }

    bool connect(Dravolink::Dravolink1 &window, bool serial)
    {
        if (!serial)
            return Bench::logIn(window, QLatin1String(Host), SettleBoundMs);
        WindowTest::child<QRadioButton>(window, "RS232But")->click();
        WindowTest::child<QComboBox>(window, "COMPortLst")->setCurrentIndex(SerialPortIndex);
        WindowTest::ModalDriver driver;
        WindowTest::child<QPushButton>(window, "Connect")->click();
        return spinUntil([&] { return Bench::showsConnected(window); }, SettleBoundMs) && driver.boxes().isEmpty();
    }

    // Another print file than the one shown, which makes the window select it.
    static void chooseOtherFile(Dravolink::Dravolink1 &window)
    {
        auto *files = WindowTest::child<QComboBox>(window, "PrintFiles");
        const int newFile = files->findText(NewFile);
        for (int i = 0; i < files->count(); ++i) {
            if (i != files->currentIndex() && i != newFile) {
                files->setCurrentIndex(i);
                return;
            }
        }
    }

    // Uploads one after the other until `until`, each chosen as "New file..." in the print
    // files box, a short pause between them.
    void uploadUntil(Dravolink::Dravolink1 &window, const std::chrono::steady_clock::time_point until,
                     std::vector<double> &uploadMs)
    {
        auto *files = WindowTest::child<QComboBox>(window, "PrintFiles");
        while (std::chrono::steady_clock::now() < until && Bench::showsConnected(window)) {
            const int newFile = files->findText(NewFile);
            if (newFile < 0 || newFile == files->currentIndex())
                break;
            QElapsedTimer took;
            took.start();
            files->setCurrentIndex(newFile);
            // Done when the window shows the stored file chosen and itself connected again.
            if (!spinUntil([&] { return files->currentText() != NewFile && Bench::showsConnected(window); },
                           SettleBoundMs))
                break;
            uploadMs.push_back(double(took.elapsed()));
            spin(250);
        }
    }

    Result measure(const Scenario &s)
    {
        Result r;
        // A fault plays out on the session's thread: the window hears of a lost link only
        // once the reply bound has passed, so a row with a fault lasts past that bound.
        const auto phase = s.fault.isEmpty()
            ? this->phase()
            : std::max<std::chrono::milliseconds>(this->phase(), Devices::Timeouts().reply + std::chrono::milliseconds(500));
        Dravolink::Dravolink1 window(settings());
        window.openFileDialog1 = [this](QWidget *) { return uploadPath; };
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            r.failed = true;
            return r;
        }
        for (int round = 0; round < rounds(); ++round) {
            if (!Bench::showsConnected(window) && !connect(window, s.serial)) {
                std::fprintf(stderr, "bench: the window did not connect\n");
                r.failed = true;
                break;
            }
            // What the connection started is over before the probe begins.
            spin(300);
            WindowTest::ModalDriver driver; // the boxes the fault brings are answered
            Bench::InputProbe probe(InputEvery);
            const auto start = std::chrono::steady_clock::now();
            if (!setFault(s.fault)) {
                r.failed = true;
                break;
            }
            if (s.action == Action::ChooseFile)
                chooseOtherFile(window);
            else if (s.action == Action::Upload)
                uploadUntil(window, start + phase, r.uploadMs);
            // The deadline is seen only once the window's thread is free again: a freeze
            // that outlasts the phase is measured whole.
            const auto left = [&] {
                const auto rest = start + phase - std::chrono::steady_clock::now();
                return std::chrono::ceil<std::chrono::milliseconds>(rest).count();
            };
            while (left() > 0)
                spin(int(left()));
            if (!setFault(QString()) || !probe.finish(SettleBoundMs))
                r.failed = true;
            const std::vector<double> delays = probe.take();
            r.delays.insert(r.delays.end(), delays.begin(), delays.end());
            // The box of a lost link is answered before the next round.
            spinUntil([] { return !QApplication::activeModalWidget(); }, SettleBoundMs);
            ++r.rounds;
            r.boxes += int(driver.boxes().size());
            if (!Bench::showsConnected(window))
                ++r.dropped;
            if (r.failed)
                break;
        }
        return r;
    }

    void print(const std::vector<Scenario> &scenarios, const std::vector<Result> &results) const
    {
        const auto line = [](const char *what, const QString &events, const QString &p50, const QString &p99,
                             const QString &max, const char *goal, const QString &after) {
            std::printf("| %-40s | %6s | %10s | %10s | %10s | %-25s | %-32s |\n", what, qPrintable(events),
                        qPrintable(p50), qPrintable(p99), qPrintable(max), goal, qPrintable(after));
        };
        line("window input, the controller ...", QStringLiteral("events"), QStringLiteral("p50"),
             QStringLiteral("p99"), QStringLiteral("max"), "goal", QStringLiteral("the window afterwards"));
        std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(8, '-').c_str(),
                    std::string(12, '-').c_str(), std::string(12, '-').c_str(), std::string(12, '-').c_str(),
                    std::string(27, '-').c_str(), std::string(34, '-').c_str());
        for (size_t i = 0; i < scenarios.size(); ++i) {
            const Result &r = results[i];
            QString after = r.failed ? QStringLiteral("run failed; ") : QString();
            after += r.dropped == 0 ? QStringLiteral("connected")
                                    : QStringLiteral("link dropped %1 of %2").arg(r.dropped).arg(r.rounds);
            if (r.boxes > 0)
                after += QStringLiteral(", %1 box%2").arg(r.boxes).arg(r.boxes == 1 ? "" : "es");
            if (!r.uploadMs.empty())
                after += QStringLiteral(", %1 uploads of %2 ms")
                             .arg(r.uploadMs.size())
                             .arg(Bench::median(r.uploadMs), 0, 'f', 0);
            const auto ms = [&r](double share) {
                return r.delays.empty() ? QStringLiteral("n/a")
                                        : QString::number(percentile(r.delays, share), 'f', 1) + QStringLiteral(" ms");
            };
            line(qPrintable(scenarios[i].what), QString::number(r.delays.size()), ms(0.5), ms(0.99), ms(1.0),
                 "p99 <= 100, max <= 250 ms", after);
        }
        std::printf("\nAn event posted to the window's thread every %lld ms from another thread; its delay from\n"
                    "posting until handled. %d round(s) of %d s a row (with a fault, the reply bound and half a\n"
                    "second more), each from the moment the fault is on in a\n"
                    "connected window (TCP unless RS232) until the window is free again; the window's own\n"
                    "bounds (5 s for a reply). The uploads: \"New file...\" chosen again and again, 250 ms\n"
                    "apart. Qt platform \"%s\".\n",
                    static_cast<long long>(InputEvery.count()), rounds(), int(phase().count() / 1000),
                    qgetenv("QT_QPA_PLATFORM").constData());
    }

    int rounds() const { return quick ? 1 : 2; }
    std::chrono::milliseconds phase() const { return quick ? 2s : 5s; }

    const QString ztsimPath;
    const bool quick;
    const QString only; // the rows whose name holds it; all when empty
    QTemporaryDir dir;
    QString uploadPath;
    QProcess sim;
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // What the window remembers goes to a folder of this run's own, never the user's.
    const QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const Bench::TableOptions options = Bench::tableOptions(arguments);
    return Table(options.ztsim, options.quick, options.only).run();
}
