// The line overview against plain threads polling alike, side by side in one run: sixteen
// controllers of one ztsim process watched at 25 ms, what a seventeenth controller in a
// frozen ztsim process does to the others and to the window, and the overview's resident
// memory over minutes. Every side runs in a child process of its own, so that its CPU time
// and memory are its own; the sides alternate from round to round. Nothing here passes or
// fails.
//
//   bench_line [--ztsim PATH] [--quick]      the table (scripts/bench runs it after bench_table)
//   ... --only TEXT                          only the rows whose name holds TEXT (and the rows
//                                            measured with them)
// The other first arguments are the child processes the table starts.
#include "app/line/line_overview.h"
#include "bench/bench_support.h"
#include "bench/table_support.h"
#include "bench/window_support.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bench::elapsedMs;
using Bench::InputProbe;
using Bench::median;
using Bench::percentile;
using Bench::PollMs;
using Bench::RawClient;
using Bench::Row;
using Bench::spin;
using Bench::spinUntil;
using Bench::StatusRequest;

constexpr int Controllers = 16;
constexpr int InputEveryMs = 20;

// The controllers of the first ztsim are 127.0.0.1 to 127.0.0.16, the frozen one 127.0.0.17.
QString controllerHost(int i)
{
    return QStringLiteral("127.0.0.%1").arg(i + 1);
}

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read whole: a file of /proc tells no size, so atEnd() holds from the start.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').first().toLong();
    }
    return 0;
}

// A child's figures on one line: CPU and wall time of the measurement, then a rate per
// controller.
void report(double cpuMs, double wallMs, const std::vector<double> &rates)
{
    std::printf("%.3f %.3f", cpuMs, wallMs);
    for (double rate : rates)
        std::printf(" %.3f", rate);
    std::printf("\n");
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------
// Child processes

// The overview as an operator has it: shown, the password given, the controllers found by
// a search of loopback.
class Line
{
public:
    Line(quint16 tcpPort, quint16 udpPort)
    {
        // Only addresses found on loopback are watched, never any remembered from elsewhere.
        QSettings().remove(QStringLiteral("LineOverview/addresses"));
        Dravolink::LineSettings s;
        s.endpoints = WindowTest::loopbackEndpoints(udpPort, tcpPort);
        s.tcpPort = tcpPort;
        s.interval = std::chrono::milliseconds(PollMs);
        s.password = QLatin1String(Bench::Password);
        view = std::make_unique<Dravolink::LineOverview>(s);
        view->setInterval(PollMs);
        view->show();
    }

    void add(const QString &address) { view->addAddress(address); }

    int online() const
    {
        int n = 0;
        for (const Dravolink::LineModel::Row &row : view->rows().all())
            n += row.state.online() ? 1 : 0;
        return n;
    }

    // Starts the overview and waits until the search is done and `count` rows are online.
    bool start(int count)
    {
        bool searched = false;
        QObject::connect(view.get(), &Dravolink::LineOverview::searched, view.get(), [&searched] { searched = true; });
        view->start();
        if (!spinUntil([&] { return searched && online() >= count; }, 30000)) {
            std::fprintf(stderr, "bench: %d of %d controllers online:", online(), count);
            for (const Dravolink::LineModel::Row &row : view->rows().all())
                std::fprintf(stderr, " %s %s", qPrintable(row.address),
                             qPrintable(Dravolink::LineModel::linkText(row.state.link, row.state.loginRefused())));
            std::fprintf(stderr, "\n");
            return false;
        }
        return true;
    }

    // Answered polls of the first `count` controllers so far.
    struct Count {
        std::chrono::steady_clock::time_point at;
        std::vector<quint64> polls;
    };
    Count count(int count) const
    {
        Count c{std::chrono::steady_clock::now(), {}};
        for (int i = 0; i < count; ++i)
            c.polls.push_back(view->polls(controllerHost(i)));
        return c;
    }

private:
    std::unique_ptr<Dravolink::LineOverview> view;
};

std::vector<double> rates(const Line::Count &from, const Line::Count &to)
{
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    std::vector<double> out;
    for (size_t i = 0; i < from.polls.size(); ++i)
        out.push_back(double(to.polls[i] - from.polls[i]) / seconds);
    return out;
}

// Sixteen controllers watched: CPU time and each controller's polls per second over
// `seconds`, after `warmUp` seconds online.
int overviewRun(quint16 tcpPort, quint16 udpPort, int warmUp, int seconds)
{
    Line line(tcpPort, udpPort);
    if (!line.start(Controllers))
        return 1;
    spin(warmUp * 1000);
    const double cpuStart = Bench::cpuMs();
    const Line::Count from = line.count(Controllers);
    spin(seconds * 1000);
    const Line::Count to = line.count(Controllers);
    report(Bench::cpuMs() - cpuStart, std::chrono::duration<double, std::milli>(to.at - from.at).count(),
           rates(from, to));
    return 0;
}

// The floor: a thread per controller, a blocking client logged in that asks "REQ:status#" at
// every 25 ms deadline. A deadline missed by more than a pause is not caught up, as a precise
// Qt timer does not.
void pollOnSchedule(const QString &host, quint16 tcpPort, std::atomic<quint64> &polls, const std::atomic<bool> &stop,
                    std::atomic<bool> &failed)
{
    RawClient raw;
    if (!raw.open(host, tcpPort)) {
        failed = true;
        return;
    }
    constexpr long Pause = PollMs * 1000000L;
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop.load(std::memory_order_relaxed)) {
        if (raw.exchange(StatusRequest).empty()) {
            failed = true;
            return;
        }
        polls.fetch_add(1, std::memory_order_relaxed);
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (ns(next) + Pause < ns(now))
            next = now;
        next.tv_nsec += Pause;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

int rawPollers(quint16 tcpPort, int count, int warmUp, int seconds)
{
    std::vector<std::atomic<quint64>> polls(static_cast<size_t>(count));
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(pollOnSchedule, controllerHost(i), tcpPort, std::ref(polls[size_t(i)]), std::cref(stop),
                             std::ref(failed));
    std::this_thread::sleep_for(std::chrono::seconds(warmUp));
    const auto counts = [&] {
        std::vector<quint64> c;
        for (const auto &p : polls)
            c.push_back(p.load(std::memory_order_relaxed));
        return c;
    };
    const double cpuStart = Bench::cpuMs();
    const auto from = std::chrono::steady_clock::now();
    const std::vector<quint64> before = counts();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::vector<quint64> after = counts();
    const double wallMs = elapsedMs(from);
    const double cpuMs = Bench::cpuMs() - cpuStart;
    stop = true;
    for (std::thread &t : threads)
        t.join();
    if (failed) {
        std::fprintf(stderr, "bench: a raw poller failed\n");
        return 1;
    }
    std::vector<double> rates;
    for (int i = 0; i < count; ++i)
        rates.push_back(double(after[size_t(i)] - before[size_t(i)]) / (wallMs / 1e3));
    report(cpuMs, wallMs, rates);
    return 0;
}

// Seventeen controllers watched, the seventeenth in the ztsim process `frozen`: in each round
// `seconds` with it running and `seconds` with it stopped by SIGSTOP, the side that goes
// first changing every round. A line per phase: "running" or "frozen", the input delays'
// maximum and 99th percentile in ms, and the polls per second of each of the other sixteen.
int frozenRun(quint16 tcpPort, quint16 udpPort, pid_t frozen, int seconds, int rounds)
{
    // 0 or -1 would signal whole process groups.
    if (frozen <= 1)
        return 2;
    Line line(tcpPort, udpPort);
    // A search lists sixteen controllers at the most: the seventeenth is added by hand.
    line.add(QStringLiteral("127.0.0.17"));
    // Whatever happens here, the process goes on afterwards.
    struct Thaw {
        pid_t pid;
        ~Thaw() { ::kill(pid, SIGCONT); }
    } thaw{frozen};
    if (!line.start(Controllers + 1))
        return 1;
    spin(3000);
    InputProbe probe{std::chrono::milliseconds(InputEveryMs)};
    bool stopped = false;
    const auto phase = [&](bool freeze) {
        if (freeze != stopped) {
            ::kill(frozen, freeze ? SIGSTOP : SIGCONT);
            stopped = freeze;
        }
        // Thawed, its row comes back online before the others are measured again.
        if (!freeze && !spinUntil([&] { return line.online() == Controllers + 1; }, 60000))
            std::fprintf(stderr, "bench: the thawed controller did not come back online\n");
        probe.take();
        const Line::Count from = line.count(Controllers);
        spin(seconds * 1000);
        const Line::Count to = line.count(Controllers);
        const std::vector<double> delays = probe.take();
        std::printf("%s %.3f %.3f", freeze ? "frozen" : "running", percentile(delays, 1.0), percentile(delays, 0.99));
        for (double rate : rates(from, to))
            std::printf(" %.3f", rate);
        std::printf("\n");
        std::fflush(stdout);
    };
    for (int i = 0; i < rounds; ++i)
        Bench::sideBySide(i, [&] { phase(false); }, [&] { phase(true); });
    return 0;
}

// Sixteen controllers watched: the resident memory every `every` seconds for `seconds`,
// after `warmUp` seconds online. A line per sample: seconds since the first, KiB.
int memoryRun(quint16 tcpPort, quint16 udpPort, int warmUp, int seconds, int every)
{
    Line line(tcpPort, udpPort);
    if (!line.start(Controllers))
        return 1;
    spin(warmUp * 1000);
    const auto from = std::chrono::steady_clock::now();
    for (int at = 0; at <= seconds; at += every) {
        if (at > 0)
            spin(int(at * 1000 - elapsedMs(from)));
        std::printf("%.1f %ld\n", elapsedMs(from) / 1e3, residentKiB());
        std::fflush(stdout);
    }
    return 0;
}

// ---------------------------------------------------------------------------------
// The table

// The rows' names, by which --only picks them.
constexpr const char *PollsSlowest = "polls/s per controller, 16 at 25 ms (slowest)";
constexpr const char *PollsTypical = "polls/s per controller, 16 at 25 ms (median)";
constexpr const char *OverviewCpu = "CPU of the overview, 16 controllers at 25 ms";
constexpr const char *FrozenSlowest = "polls/s of the other 16, one frozen (slowest)";
constexpr const char *FrozenTypical = "polls/s of the other 16, one frozen (median)";
constexpr const char *DelayMax = "window input delay with one frozen (max)";
constexpr const char *Delay99 = "window input delay with one frozen (99th pct)";
constexpr const char *MemoryRow = "resident memory over %1 min, 16 at 25 ms";

class Table
{
public:
    Table(QString selfPath, QString simPath, bool quickRun, QString onlyRows)
        : self(std::move(selfPath)), ztsimPath(std::move(simPath)), quick(quickRun), only(std::move(onlyRows)) { }

    int run()
    {
        if (!Bench::startZtsim(sim, ztsimPath, simArguments(QStringLiteral("127.0.0.1"), 0, 0, Controllers), tcpPort,
                               udpPort))
            return 1;
        std::fprintf(stderr, "bench: ztsim of %d controllers on tcp %u udp %u\n", Controllers, unsigned(tcpPort),
                     unsigned(udpPort));
        // Each group measures its rows together: a group runs when any of its rows is asked for.
        const auto wanted = [this](std::initializer_list<const char *> rowNames) {
            return only.isEmpty() || std::any_of(rowNames.begin(), rowNames.end(), [this](const char *name) {
                       return QLatin1String(name).contains(only, Qt::CaseInsensitive);
                   });
        };
        if (wanted({PollsSlowest, PollsTypical, OverviewCpu}))
            pollRows();
        if (wanted({FrozenSlowest, FrozenTypical, DelayMax, Delay99}))
            frozenRows();
        if (wanted({MemoryRow}))
            memoryRow();
        sim.terminate();
        sim.waitForFinished(5000);

        Bench::printTable(rows);
        std::printf("\nFloors: raw pollers, a thread each, a blocking POSIX client logged in that asks\n"
                    "\"REQ:status#\" at every 25 ms deadline, against the same ztsim; one alone for the poll\n"
                    "rate, sixteen in one process for the CPU. The overview runs offscreen (or on DISPLAY),\n"
                    "shown, every controller found by a search of 127.255.255.255. %d s per side after %d s\n"
                    "of warm-up online; the sides in a child process each, in turn.\n"
                    "Sixteen raw pollers reached %.2f polls/s at the slowest (median of rounds).\n"
                    "With one frozen: rounds of %d s running and %d s frozen (SIGSTOP), the order changing\n"
                    "every round; the slowest single row's own ratio frozen/running was %.3f. Input: an\n"
                    "event posted to the window's thread every %d ms from another thread, its delay until\n"
                    "handled; floor: the same while the seventeenth runs.\n"
                    "%s",
                    seconds(), warmUp(), median(pollersSlowest), seconds(), seconds(), worstRowRatio, InputEveryMs,
                    qPrintable(memoryNote));
        return 0;
    }

private:
    int seconds() const { return quick ? 5 : 10; }
    int warmUp() const { return quick ? 2 : 3; }

    static QStringList simArguments(const QString &bind, quint16 tcp, quint16 udp, int controllers)
    {
        return {QStringLiteral("--bind"),     bind,
                QStringLiteral("--tcp-port"), QString::number(tcp),
                QStringLiteral("--udp-port"), QString::number(udp),
                QStringLiteral("--controllers"), QString::number(controllers),
                QStringLiteral("--password"), QLatin1String(Bench::Password)};
    }

    // Polls per second against the floor's: at most 5 % fewer.
    static Row rateRow(const QString &what)
    {
        return Row{what, QStringLiteral("/s"), {}, {}, {}, QStringLiteral(">= 0.95")};
    }

    // A child's lines of output; none when it failed.
    QList<QByteArray> child(const QStringList &arguments, int boundSeconds)
    {
        const std::optional<QByteArray> output = Bench::childOutput(self, arguments, boundSeconds);
        if (!output)
            return {};
        QList<QByteArray> lines = output->split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // CPU share in % and the rates of a child that reports one line.
    struct Run {
        double cpu = 0;
        std::vector<double> rates;
    };
    std::optional<Run> measured(const QStringList &arguments)
    {
        const QList<QByteArray> lines = child(arguments, warmUp() + seconds() + 60);
        if (lines.size() != 1)
            return std::nullopt;
        const QList<QByteArray> f = lines.first().split(' ');
        if (f.size() < 3)
            return std::nullopt;
        Run run;
        run.cpu = f.at(0).toDouble() / f.at(1).toDouble() * 100;
        for (qsizetype i = 2; i < f.size(); ++i)
            run.rates.push_back(f.at(i).toDouble());
        std::sort(run.rates.begin(), run.rates.end());
        return run;
    }

    void pollRows()
    {
        Row slowest = rateRow(QLatin1String(PollsSlowest));
        Row typical = rateRow(QLatin1String(PollsTypical));
        Row cpu{QLatin1String(OverviewCpu), QStringLiteral("%"), {}, {}, {},
                QStringLiteral("<= 1.3")};
        cpu.decimals = 3;
        const QString tcp = QString::number(tcpPort);
        const QStringList timing{QString::number(warmUp()), QString::number(seconds())};
        const int rounds = quick ? 3 : 7;
        for (int i = 0; i < rounds; ++i) {
            std::fprintf(stderr, "bench: polls and CPU, round %d of %d\n", i + 1, rounds);
            std::optional<Run> overview;
            std::optional<Run> sixteen;
            std::optional<Run> alone;
            const std::array<std::function<void()>, 3> sides{
                [&] { overview = measured(QStringList{QStringLiteral("overview"), tcp, QString::number(udpPort)} + timing); },
                [&] { sixteen = measured(QStringList{QStringLiteral("pollers"), tcp, QString::number(Controllers)} + timing); },
                [&] { alone = measured(QStringList{QStringLiteral("pollers"), tcp, QStringLiteral("1")} + timing); }};
            for (int k = 0; k < 3; ++k)
                sides[size_t((i + k) % 3)]();
            if (overview && alone) {
                Bench::add(slowest, overview->rates.front(), alone->rates.front());
                Bench::add(typical, median(overview->rates), alone->rates.front());
            }
            if (overview && sixteen)
                Bench::add(cpu, overview->cpu, sixteen->cpu);
            if (sixteen)
                pollersSlowest.push_back(sixteen->rates.front());
        }
        rows.push_back(slowest);
        rows.push_back(typical);
        rows.push_back(cpu);
    }

    void frozenRows()
    {
        Row slowest = rateRow(QLatin1String(FrozenSlowest));
        Row typical = rateRow(QLatin1String(FrozenTypical));
        const auto delayRow = [](const QString &what) {
            return Row{what, QStringLiteral("ms"), {}, {}, {}, QStringLiteral("< 100 ms")};
        };
        Row delayMax = delayRow(QLatin1String(DelayMax));
        Row delay99 = delayRow(QLatin1String(Delay99));
        const auto done = [&] {
            for (Row *r : {&slowest, &typical, &delayMax, &delay99})
                rows.push_back(*r);
        };
        // The seventeenth controller in a process of its own, on the same TCP port. A search
        // lists sixteen at the most, so that one is added by hand; its UDP port is another,
        // so that the sixteen found are always those of the first process.
        QProcess other;
        quint16 otherTcp = 0;
        quint16 otherUdp = 0;
        if (!Bench::startZtsim(other, ztsimPath, simArguments(QStringLiteral("127.0.0.17"), tcpPort, 0, 1), otherTcp,
                               otherUdp)) {
            return done();
        }
        const pid_t pid = pid_t(other.processId());
        if (pid <= 1)
            return done();
        const int rounds = quick ? 2 : 4;
        std::fprintf(stderr, "bench: one of 17 frozen, %d rounds\n", rounds);
        const QList<QByteArray> lines =
            child({QStringLiteral("frozen"), QString::number(tcpPort), QString::number(udpPort), QString::number(pid),
                   QString::number(seconds()), QString::number(rounds)},
                  rounds * (2 * seconds() + 60) + 60);
        // Never left stopped, whatever the child did.
        ::kill(pid, SIGCONT);
        other.terminate();
        other.waitForFinished(5000);

        struct Phase {
            double delayMax = 0;
            double delay99 = 0;
            std::vector<double> rates;
        };
        std::optional<Phase> running;
        std::optional<Phase> frozen;
        worstRowRatio = 0;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 + Controllers)
                continue;
            Phase p{f.at(1).toDouble(), f.at(2).toDouble(), {}};
            for (qsizetype i = 3; i < f.size(); ++i)
                p.rates.push_back(f.at(i).toDouble());
            (f.at(0) == "frozen" ? frozen : running) = p;
            if (!running || !frozen)
                continue;
            // A round: both phases in.
            double worst = 2;
            for (size_t i = 0; i < running->rates.size(); ++i)
                worst = std::min(worst, frozen->rates[i] / running->rates[i]);
            worstRowRatio = worstRowRatio == 0 ? worst : std::min(worstRowRatio, worst);
            std::sort(running->rates.begin(), running->rates.end());
            std::sort(frozen->rates.begin(), frozen->rates.end());
            Bench::add(slowest, frozen->rates.front(), running->rates.front());
            Bench::add(typical, median(frozen->rates), median(running->rates));
            Bench::add(delayMax, frozen->delayMax, running->delayMax);
            Bench::add(delay99, frozen->delay99, running->delay99);
            running.reset();
            frozen.reset();
        }
        done();
    }

    void memoryRow()
    {
        const int warm = quick ? 20 : 60;
        const int span = quick ? 60 : 600;
        std::fprintf(stderr, "bench: resident memory, %d s after %d s of warm-up\n", span, warm);
        Row row{QString::fromLatin1(MemoryRow).arg(span / 60), QStringLiteral("MiB"), {}, {},
                {}, QStringLiteral("<= 1.01")};
        const QList<QByteArray> lines = child({QStringLiteral("memory"), QString::number(tcpPort),
                                               QString::number(udpPort), QString::number(warm), QString::number(span),
                                               QStringLiteral("10")},
                                              warm + span + 60);
        std::vector<std::pair<double, double>> samples; // minutes, KiB
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 2)
                samples.emplace_back(f.at(0).toDouble() / 60, f.at(1).toDouble());
        }
        if (samples.size() < 2) {
            rows.push_back(row);
            return;
        }
        // Growth as the slope of a least-squares line: one sample's page more or less moves
        // it far less than it moves the last sample against the first.
        double mt = 0, mk = 0;
        for (const auto &[t, k] : samples) {
            mt += t;
            mk += k;
        }
        mt /= double(samples.size());
        mk /= double(samples.size());
        double num = 0, den = 0;
        for (const auto &[t, k] : samples) {
            num += (t - mt) * (k - mk);
            den += (t - mt) * (t - mt);
        }
        const double slope = num / den; // KiB per minute
        const double start = samples.front().second;
        const double end = samples.back().second;
        Bench::add(row, end / 1024, start / 1024);
        rows.push_back(row);
        memoryNote = QStringLiteral("Resident memory (VmRSS) every 10 s for %1 min after %2 s online: %3 KiB at the "
                                    "start,\n%4 KiB at the end, %5 KiB per minute by a least-squares line over %6 "
                                    "samples, %7 % of the\nstart per 10 minutes (goal: below 1 %); max %8 KiB.\n")
                         .arg(span / 60)
                         .arg(warm)
                         .arg(start, 0, 'f', 0)
                         .arg(end, 0, 'f', 0)
                         .arg(slope, 0, 'f', 1)
                         .arg(samples.size())
                         .arg(slope * 10 / start * 100, 0, 'f', 3)
                         .arg(std::max_element(samples.begin(), samples.end(),
                                               [](const auto &a, const auto &b) { return a.second < b.second; })
                                  ->second,
                              0, 'f', 0);
    }

    const QString self;
    const QString ztsimPath;
    const bool quick;
    const QString only;
    QProcess sim;
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    std::vector<Row> rows;
    std::vector<double> pollersSlowest; // what sixteen raw pollers reached themselves
    double worstRowRatio = 0;
    QString memoryNote;
};

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (mode == "overview" || mode == "frozen" || mode == "memory") {
        // The overview remembers its interval: in a folder of its own, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        QApplication app(argc, argv);
        const QStringList a = app.arguments();
        const quint16 tcp = quint16(a.value(2).toUInt());
        const quint16 udp = quint16(a.value(3).toUInt());
        if (mode == "overview" && a.size() == 6)
            return overviewRun(tcp, udp, a.at(4).toInt(), a.at(5).toInt());
        if (mode == "frozen" && a.size() == 7)
            return frozenRun(tcp, udp, pid_t(a.at(4).toInt()), a.at(5).toInt(), a.at(6).toInt());
        if (mode == "memory" && a.size() == 7)
            return memoryRun(tcp, udp, a.at(4).toInt(), a.at(5).toInt(), a.at(6).toInt());
        return 2;
    }

    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (mode == "pollers" && a.size() == 6)
        return rawPollers(quint16(a.at(2).toUInt()), a.at(3).toInt(), a.at(4).toInt(), a.at(5).toInt());

    const Bench::TableOptions options = Bench::tableOptions(a);
    return Table(QCoreApplication::applicationFilePath(), options.ztsim, options.quick, options.only).run();
}
