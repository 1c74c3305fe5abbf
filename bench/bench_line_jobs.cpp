// The line overview with a job against the same overview without one, side by side in one
// run: sixteen controllers of one ztsim process watched at 25 ms, each compared with the job
// on its own thread. Every side runs in a child process of its own, so that its CPU time is
// its own; the side that goes first changes from round to round. Nothing here passes or
// fails.
//
//   bench_line_jobs [--ztsim PATH] [--quick] [--check-every S]
//                                  the table (scripts/bench runs it after bench_jobs); the job
//                                  checked every S seconds (10 unless given)
// The other first arguments are the child processes the table starts.
#include "app/line/line_overview.h"
#include "bench/bench_support.h"
#include "bench/table_support.h"
#include "bench/window_support.h"
#include "jobs/changeover.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Bench::median;
using Bench::PollMs;
using Bench::Row;
using Bench::spin;
using Bench::spinUntil;

constexpr int Controllers = 16;

QString controllerHost(int i)
{
    return QStringLiteral("127.0.0.%1").arg(i + 1);
}

// ---------------------------------------------------------------------------------
// The child: the overview as an operator has it, shown, the password given, the controllers
// found by a search of loopback; with a job, the line's job checked every `checkMs`.
// One line: CPU and wall time of the measurement in ms, the checks made meanwhile, then the
// polls per second of each controller.
int overviewRun(quint16 tcpPort, quint16 udpPort, int warmUp, int seconds, int checkMs, const QString &job)
{
    // Only what this run sets: no addresses or job remembered from another.
    QSettings remembered;
    for (const char *key : {"LineOverview/addresses", "LineOverview/job", "LineOverview/rowJobs"})
        remembered.remove(QLatin1String(key));
    remembered.sync();

    Dravolink::LineSettings s;
    s.endpoints = WindowTest::loopbackEndpoints(udpPort, tcpPort);
    s.tcpPort = tcpPort;
    s.interval = std::chrono::milliseconds(PollMs);
    s.password = QLatin1String(Bench::Password);
    s.job = job;
    Dravolink::LineOverview view(s);
    view.setInterval(PollMs);
    view.setCheckInterval(std::chrono::milliseconds(checkMs));
    view.show();
    bool searched = false;
    long checks = 0;
    QObject::connect(&view, &Dravolink::LineOverview::searched, &view, [&searched] { searched = true; });
    QObject::connect(&view, &Dravolink::LineOverview::checked, &view, [&checks] { ++checks; });
    view.start();
    const auto online = [&view] {
        int n = 0;
        for (const Dravolink::LineModel::Row &row : view.rows().all())
            n += row.state.online() ? 1 : 0;
        return n;
    };
    // With a job, every controller has been compared with it once: the row reads "matches".
    const auto matching = [&view] {
        int n = 0;
        for (const Dravolink::LineModel::Row &row : view.rows().all())
            n += row.job.state == Dravolink::LineModel::JobMark::State::Matches ? 1 : 0;
        return n;
    };
    if (!spinUntil([&] { return searched && online() >= Controllers && (job.isEmpty() || matching() >= Controllers); },
                   30000)) {
        std::fprintf(stderr, "bench: %d of %d controllers online, %d matching their job\n", online(), Controllers,
                     matching());
        return 1;
    }
    spin(warmUp * 1000);
    const auto polls = [&view] {
        std::vector<quint64> p;
        for (int i = 0; i < Controllers; ++i)
            p.push_back(view.polls(controllerHost(i)));
        return p;
    };
    const long checksBefore = checks;
    const std::vector<quint64> before = polls();
    const double cpuStart = Bench::cpuMs();
    const auto from = std::chrono::steady_clock::now();
    spin(seconds * 1000);
    const double wallMs = Bench::elapsedMs(from);
    const double cpuMs = Bench::cpuMs() - cpuStart;
    const std::vector<quint64> after = polls();
    std::printf("%.3f %.3f %ld", cpuMs, wallMs, checks - checksBefore);
    for (int i = 0; i < Controllers; ++i)
        std::printf(" %.3f", double(after[size_t(i)] - before[size_t(i)]) / (wallMs / 1e3));
    std::printf("\n");
    std::fflush(stdout);
    if (!job.isEmpty() && matching() < Controllers)
        std::fprintf(stderr, "bench: only %d controllers match their job at the end\n", matching());
    return 0;
}

// ---------------------------------------------------------------------------------
// The table

// The job of the benchmark: the whole setup of the first controller (every object of its
// print file and the parameters), which all sixteen hold alike.
std::optional<QString> saveJob(quint16 tcpPort, quint16 udpPort, const QString &path)
{
    Devices::ControllerSession session;
    Devices::Endpoints endpoints = session.endpoints();
    endpoints.macPort = udpPort;
    session.setEndpoints(endpoints);
    if (!session.connectTcp(controllerHost(0), tcpPort, QLatin1String(Bench::Password)))
        return std::nullopt;
    const Devices::Outcome<Jobs::Setup> setup = Jobs::readSetup(session, nullptr);
    [[maybe_unused]] const Devices::Outcome<void> out = session.logout();
    QString why;
    if (!setup || !Jobs::writeJob(path, Jobs::jobFromSetup(*setup, QStringLiteral("bench")), true, why))
        return std::nullopt;
    return QString::number(setup->values.size());
}

struct Run {
    double cpu = 0; // % of one processor
    double checksPerMinute = 0;
    std::vector<double> rates; // sorted
};

std::optional<Run> measured(const QString &self, const QStringList &arguments, int boundSeconds)
{
    const std::optional<QByteArray> out = Bench::childOutput(self, arguments, boundSeconds);
    const QList<QByteArray> f = out.value_or(QByteArray()).trimmed().split(' ');
    if (f.size() != 3 + Controllers) {
        if (out)
            std::fprintf(stderr, "bench: %s told no figures\n", qPrintable(arguments.join(u' ')));
        return std::nullopt;
    }
    Run run;
    const double wallMs = f.at(1).toDouble();
    run.cpu = f.at(0).toDouble() / wallMs * 100;
    run.checksPerMinute = f.at(2).toDouble() / (wallMs / 60000);
    for (qsizetype i = 3; i < f.size(); ++i)
        run.rates.push_back(f.at(i).toDouble());
    std::sort(run.rates.begin(), run.rates.end());
    return run;
}

int table(const Bench::TableOptions &options, int checkSeconds)
{
    const int rounds = options.quick ? 3 : 9;
    const int warmUp = options.quick ? 2 : 3;
    // Shortened from the minute of the window unless asked, so that the rounds stay short;
    // each measured window holds two checks of every controller.
    const int seconds = std::max(options.quick ? 10 : 20, 2 * checkSeconds);
    const int checkMs = checkSeconds * 1000;

    QProcess sim;
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    if (!Bench::startZtsim(sim, options.ztsim,
                           {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--tcp-port"),
                            QStringLiteral("0"), QStringLiteral("--udp-port"), QStringLiteral("0"),
                            QStringLiteral("--controllers"), QString::number(Controllers), QStringLiteral("--password"),
                            QLatin1String(Bench::Password)},
                           tcpPort, udpPort))
        return 1;
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("bench.ztjob"));
    const std::optional<QString> objects = saveJob(tcpPort, udpPort, job);
    if (!objects) {
        std::fprintf(stderr, "bench: the job could not be saved from %s\n", qPrintable(controllerHost(0)));
        return 1;
    }
    std::fprintf(stderr, "bench: ztsim of %d controllers on tcp %u udp %u; the job holds %s objects\n", Controllers,
                 unsigned(tcpPort), unsigned(udpPort), qPrintable(*objects));

    Row cpu{QStringLiteral("CPU, 16 at 25 ms, a job checked every %1 s").arg(checkSeconds), QStringLiteral("%"), {},
            {}, {}, QStringLiteral("<= 1.05")};
    cpu.decimals = 3;
    Row slowest{QStringLiteral("polls/s of the slowest controller, with a job"), QStringLiteral("/s"), {}, {}, {},
                QStringLiteral(">= 0.99")};
    std::vector<double> checksPerMinute;
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList common{QString::number(tcpPort), QString::number(udpPort), QString::number(warmUp),
                             QString::number(seconds), QString::number(checkMs)};
    for (int i = 0; i < rounds; ++i) {
        std::fprintf(stderr, "bench: with and without a job, round %d of %d\n", i + 1, rounds);
        std::optional<Run> withJob;
        std::optional<Run> without;
        const int bound = warmUp + seconds + 60;
        Bench::sideBySide(
            i, [&] { withJob = measured(self, QStringList{QStringLiteral("overview")} + common + QStringList{job}, bound); },
            [&] { without = measured(self, QStringList{QStringLiteral("overview")} + common, bound); });
        if (!withJob || !without)
            continue;
        Bench::add(cpu, withJob->cpu, without->cpu);
        Bench::add(slowest, withJob->rates.front(), without->rates.front());
        checksPerMinute.push_back(withJob->checksPerMinute);
    }
    sim.terminate();
    sim.waitForFinished(5000);

    Bench::printTable({cpu, slowest});
    std::printf("\nFloor: the same overview without a job, in a child process of its own, the sides taking\n"
                "turns, %d s each after %d s of warm-up online; sixteen controllers of one ztsim at 25 ms,\n"
                "found by a search of 127.255.255.255. The job is the first controller's whole setup (%s\n"
                "objects and the parameters), which every controller matches. Checked every %d s (the\n"
                "window: every minute): %.1f checks a minute over the line (median), %.1f times the window's\n"
                "own rate.\n",
                seconds, warmUp, qPrintable(*objects), checkSeconds, median(checksPerMinute),
                median(checksPerMinute) / Controllers);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (mode == "overview") {
        // The overview remembers its interval and job: in a folder of its own, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        QApplication app(argc, argv);
        const QStringList a = app.arguments();
        if (a.size() != 7 && a.size() != 8)
            return 2;
        return overviewRun(quint16(a.at(2).toUInt()), quint16(a.at(3).toUInt()), a.at(4).toInt(), a.at(5).toInt(),
                           a.at(6).toInt(), a.value(7));
    }
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const qsizetype every = a.indexOf(QStringLiteral("--check-every"));
    const int checkSeconds = every > 0 ? std::max(1, a.value(every + 1).toInt()) : 10;
    return table(Bench::tableOptions(a), checkSeconds);
}
