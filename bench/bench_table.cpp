// The link and the window against what the platform can do at best, side by side in one
// run against one ztsim process: every figure is measured in alternating rounds next to
// its floor (a blocking POSIX client, a raw poller, a bare Qt window), and the table shows
// the median ratio of the rounds with its spread. Nothing here passes or fails.
//
//   bench_table [--ztsim PATH] [--quick]      the table (scripts/bench runs it)
// The other first arguments are the child processes the table starts.
#include "bench/bench_support.h"
#include "bench/table_support.h"
#include "bench/window_support.h"
#include "devices/zt.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bench::Password;
using Bench::PollMs;
using Bench::RawClient;
using Bench::StatusRequest;
// Size of both upload sides: 8 * 1024 * 1024 = 8388608 bytes. The same figure goes into the raw
// announce and into the rate, so the file uploadRow writes must hold exactly this many bytes.
constexpr qint64 UploadBytes = 8 * 1024 * 1024;

// The upload floor. It announces the file with its byte count and requires the exact reply
// "FIL:G#". It then streams the whole file in 1024-byte sends over the blocking client, and counts
// as success only on "RES:0#" after the last byte.
bool rawUpload(RawClient &raw, const QString &path)
{
    const std::string announce = "FIL:N;BENCH;ZT;" + std::to_string(UploadBytes) + "#";
    if (!raw.send(announce.data(), announce.size()) || raw.receive(true) != "FIL:G#")
        return false;
    // Plain POSIX open and read. A failed open leaves ok false, so nothing is streamed, close is
    // skipped and the final receive is never reached.
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // One read fills up to 65536 bytes, which the inner loop cuts into 64 sends of 1024. Being
    // static, the buffer lives outside the stack and is shared by every call.
    static char chunk[65536];
    ssize_t n = 0;
    bool ok = file >= 0;
    while (ok && (n = ::read(file, chunk, sizeof chunk)) > 0) {
        // Each send takes min(1024, n - at). For example, a short last read of 1500 bytes goes out
        // as 1024 and then 476. The first failed send ends both loops.
        for (ssize_t at = 0; ok && at < n; at += 1024)
            ok = raw.send(chunk + at, size_t(std::min<ssize_t>(1024, n - at)));
    }
    if (file >= 0)
        ::close(file);
    // Because of the short-circuit, the closing reply is only read when every send succeeded.
    return ok && raw.receive() == "RES:0#";
}

// ---------------------------------------------------------------------------------
// The link, logged in as the window does it.

struct Link {
    // The same link object the window drives; open() must succeed before status() means anything.
    Devices::ZT zt;
    // Logs in the way the window does. Link errors go to stderr through the reporter, the MAC
    // endpoint points at ztsim's UDP port, and the MAC answer is bounded at 200 ms. True only when
    // the login is accepted.
    bool open(const QString &host, quint16 tcpPort, quint16 udpPort)
    {
        zt.setReporter([](const Devices::LinkError &e) { std::fprintf(stderr, "link: %s\n", qPrintable(Devices::describe(e))); });
        Devices::Endpoints endpoints;
        endpoints.macPort = udpPort;
        zt.setEndpoints(endpoints);
        Devices::Timeouts bounds;
        bounds.macAnswer = 200ms;
        zt.setTimeouts(bounds);
        return zt.Connect(true, host, tcpPort, QLatin1String(Password)) == Devices::Protocol::LoginAccepted;
    }
    // One status exchange through the link under the link's own reply bound. True only for a reply
    // whose code is 0.
    bool status()
    {
        // Made once, as the session's poll does.
        static const QString request = QLatin1String(StatusRequest);
        const Devices::Outcome<Devices::Reply> reply = zt.exchange(request, zt.replyBound());
        return reply && reply->code == 0;
    }
};

// ---------------------------------------------------------------------------------
// Child processes

// A connected window left alone: its CPU time over `seconds`, and when that began and ended.
int windowIdle(QApplication &app, const QString &host, quint16 tcpPort, quint16 udpPort, int seconds)
{
    // The real window, set up for loopback on ztsim's ports. If login fails the child exits with 1
    // and prints nothing, which idleRows reports as a failed run.
    Dravolink::Dravolink1 window(WindowTest::loopbackSettings(udpPort, tcpPort));
    window.show();
    if (!Bench::logIn(window, host)) {
        std::fprintf(stderr, "window: not connected to %s\n", qPrintable(host));
        return 1;
    }

    double cpuStart = 0;
    qint64 wallStart = 0;
    // Measuring starts one second after login, so whatever the window does in that first second is
    // not counted. The nested timer then runs for `seconds`.
    QTimer::singleShot(1000, &app, [&] {
        cpuStart = Bench::cpuMs();
        wallStart = QDateTime::currentMSecsSinceEpoch();
        QTimer::singleShot(seconds * 1000, &app, [&] {
            // Prints "cpu-ms start-ms end-ms". idleRows splits these three fields and uses the two
            // wall times both for the CPU share and to select the polls from ztsim's transcript.
            std::printf("%.3f %lld %lld\n", Bench::cpuMs() - cpuStart, static_cast<long long>(wallStart),
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            app.quit();
        });
    });
    return app.exec();
}

// The floor of the window: the same polls at the same cadence, and nothing else.
int rawPoller(const QString &host, quint16 tcpPort, int seconds)
{
    RawClient raw;
    if (!raw.open(host, tcpPort))
        return 1;
    // CPU is counted from just after the connection opens. A failed exchange ends the child with 1
    // before anything is printed.
    const double cpuStart = Bench::cpuMs();
    QElapsedTimer wall;
    wall.start();
    int polls = 0;
    // Each cycle is one blocking exchange and then a sleep of PollMs. The rate can therefore reach
    // at most 1000 / (round trip + PollMs) a second, which is the floorRate idleRows compares
    // against.
    while (wall.elapsed() < seconds * 1000) {
        if (raw.exchange(StatusRequest).empty())
            return 1;
        ++polls;
        // PollMs milliseconds expressed as nanoseconds (times 1000000), slept relative to the
        // monotonic clock.
        const timespec pause{0, PollMs * 1000000L};
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
    // "cpu-ms polls": pollerRun requires exactly these two fields.
    std::printf("%.3f %d\n", Bench::cpuMs() - cpuStart, polls);
    return 0;
}

// What Qt's event loop alone costs at this cadence: a bare shown window whose precise
// 25 ms timer makes the raw client's exchange.
int qtPoller(QApplication &app, const QString &host, quint16 tcpPort, int seconds)
{
    RawClient raw;
    if (!raw.open(host, tcpPort))
        return 1;
    // A bare QMainWindow is shown so the event loop serves a real window, not just a timer.
    QMainWindow window;
    window.show();
    QTimer poll;
    // The handler stops the timer and restarts it after the exchange. The interval therefore runs
    // from the end of one exchange to the next, like the raw poller's sleep, and timeouts never
    // pile up behind a slow reply.
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(PollMs);
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        poll.stop();
        if (!raw.exchange(StatusRequest).empty())
            ++polls;
        poll.start();
    });
    double cpuStart = 0;
    // As in windowIdle, the first second is skipped. polls is reset at that moment so the count
    // covers the same span as the CPU figure, and the output has rawPoller's two fields.
    QTimer::singleShot(1000, &app, [&] {
        cpuStart = Bench::cpuMs();
        polls = 0;
        QTimer::singleShot(seconds * 1000, &app, [&] {
            std::printf("%.3f %d\n", Bench::cpuMs() - cpuStart, polls);
            app.quit();
        });
    });
    // Started before the event loop, so polls also run during the uncounted first second.
    poll.start();
    return app.exec();
}

// Window start-up, from process start until the window is on screen.
int windowStart(QApplication &app, bool bare)
{
    // bare selects the floor window. Otherwise the real window is built with loopback settings and
    // no controller given.
    std::unique_ptr<QMainWindow> window;
    if (bare)
        window = std::make_unique<QMainWindow>();
    else
        window = std::make_unique<Dravolink::Dravolink1>(WindowTest::loopbackSettings());
    window->show();
    QElapsedTimer bound;
    bound.start();
    // Processes events in 10 ms slices until the platform window exists and is exposed, or until 5
    // s have passed. The parent times the whole child, so the figure runs from process start to
    // about the moment the window shows.
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && bound.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 10);
    return 0;
}

// A number of status exchanges, for a count of system calls from outside.
int exchanges(bool viaLink, const QString &host, quint16 tcpPort, quint16 udpPort, int count)
{
    // Only the side chosen by viaLink is opened. With count 0 the child only connects and exits,
    // which lets syscalls() subtract that fixed cost.
    Link link;
    RawClient raw;
    if (viaLink ? !link.open(host, tcpPort, udpPort) : !raw.open(host, tcpPort))
        return 1;
    for (int i = 0; i < count; ++i) {
        if (viaLink ? !link.status() : raw.exchange(StatusRequest).empty())
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------
// The table

using Bench::median;
using Bench::Row;

// Measures every row against ztsim children it starts itself. It also reruns this executable
// (self) in its child modes for windows, pollers and strace counts.
class Table
{
public:
    Table(QString selfPath, QString simPath, bool quickRun)
        : self(std::move(selfPath)), ztsimPath(std::move(simPath)), quick(quickRun) { }

    // Two phases. First, a ztsim without transcript serves the exchanges, upload and system calls,
    // with both sides pinned. Then a fresh ztsim with a transcript serves the start and idle rows.
    // startPrinting runs in each phase because each ztsim starts anew. The raw round trip from
    // phase one feeds idleRows' poll floor.
    int run()
    {
        // The exchanges go to a ztsim that keeps no transcript: writing it would slow each
        // reply and blur the figures. The window's rows need it, to count the polls.
        if (!transcriptDir.isValid() || !startSim(false))
            return 1;
        std::fprintf(stderr, "bench: ztsim on tcp %u udp %u\n", unsigned(tcpPort), unsigned(udpPort));
        if (!startPrinting())
            return 1;
        // pinned only records whether pinning succeeded, to choose the footnote's sentence.
        pinned = pinSides(true);
        const double rtt = exchangeRows();
        uploadRow();
        syscallRow();
        // Restores every processor to this process before the window rows. Children started later
        // inherit this process's affinity, so without this they would stay on processor 0.
        pinSides(false);
        sim.terminate();
        sim.waitForFinished(5000);
        if (!startSim(true) || !startPrinting())
            return 1;
        startRow();
        idleRows(rtt);
        sim.terminate();
        sim.waitForFinished(5000);

        Bench::printTable(rows);
        // The window CPU span printed here (5 or 10 s) repeats idleRows' `seconds`. The poller's
        // share divides its median rate by pollFloor, set in idleRows.
        std::printf("\nFloors: a blocking POSIX client and a raw poller (send, recv, 25 ms sleep) against the same\n"
                    "ztsim; a bare QMainWindow plus the 400 ms quiet time; polls 1 / (raw round trip + 25 ms).\n"
                    "%s"
                    "Window: Qt platform \"%s\"; CPU over %d s per run. Ratios: Dravolink / floor; for the\n"
                    "upload floor / Dravolink.\n"
                    "The raw poller itself reached %.2f polls/s (median), %.3f of the polls' floor: what the\n"
                    "timers of this machine allow. The bare Qt window makes the raw client's polls from a precise\n"
                    "25 ms timer: the share of Qt's event loop, which no change to the link removes. The window\n"
                    "costs %.2f times that bare Qt window (median over both rows).\n",
                    pinned ? "Exchanges, upload and system calls: both sides on processor 0, ztsim on the last one;\n"
                             "the rest unpinned.\n"
                           : "Processors not pinned.\n",
                    qgetenv("QT_QPA_PLATFORM").constData(), quick ? 5 : 10, median(pollerRates),
                    pollFloor > 0 ? median(pollerRates) / pollFloor : 0.0,
                    median(windowOverQt));
        return 0;
    }

private:
    // Both ztsims get two controllers and port 0, so ztsim picks the ports. tcpPort and udpPort,
    // as startZtsim leaves them, are what every later connection uses. The transcript path is
    // always set so polls() has a file name.
    bool startSim(bool withTranscript)
    {
        transcript = transcriptDir.filePath(QStringLiteral("requests.log"));
        QStringList arguments{QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--udp-port"),
                              QStringLiteral("0"), QStringLiteral("--controllers"), QStringLiteral("2")};
        if (withTranscript)
            arguments << QStringLiteral("--transcript") << transcript;
        return Bench::startZtsim(sim, ztsimPath, arguments, tcpPort, udpPort);
    }

    // For the exchanges: ztsim on the last processor, this process on the first. Which of a
    // virtual machine's processors a side lands on changes its times by more than the
    // differences measured there, so both sides of a ratio must land alike. Processes that
    // sleep between polls are left free: pinned apart, every wake-up crosses processors,
    // which costs more than anything they do.
    bool pinSides(bool pin)
    {
        // With fewer than two processors online nothing is pinned and false is returned. With 4
        // processors and pin true, ztsim gets {3} and this process {0}. With pin false, both masks
        // hold all four.
        const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (processors < 2)
            return false;
        cpu_set_t simSet;
        cpu_set_t ownSet;
        CPU_ZERO(&simSet);
        CPU_ZERO(&ownSet);
        for (int i = 0; i < int(processors); ++i) {
            if (!pin || i == int(processors - 1))
                CPU_SET(i, &simSet);
            if (!pin || i == 0)
                CPU_SET(i, &ownSet);
        }
        // pid 0 names the caller. The strace children of syscallRow start while pinned and so
        // inherit processor 0.
        return ::sched_setaffinity(pid_t(sim.processId()), sizeof simSet, &simSet) == 0
            && ::sched_setaffinity(0, sizeof ownSet, &ownSet) == 0;
    }

    // The second controller prints from here on; the first stays idle.
    bool startPrinting()
    {
        // Sends "CMD:R#" to the controller at PrintingHost and requires "RES:0#"; from then on
        // that controller prints for the printing row.
        RawClient raw;
        return raw.open(PrintingHost, tcpPort) && raw.exchange("CMD:R#") == "RES:0#";
    }

    // Returns the median raw round trip in ms. If either connection fails it returns 0 and adds no
    // row, and idleRows' floor then becomes 1000 / PollMs.
    double exchangeRows()
    {
        Link link;
        RawClient raw;
        if (!link.open(IdleHost, tcpPort, udpPort) || !raw.open(IdleHost, tcpPort)) {
            std::fprintf(stderr, "bench: cannot connect for the exchanges\n");
            return 0;
        }
        Row row{QStringLiteral("one \"REQ:status#\" exchange"), QStringLiteral("us"), {}, {}, {}, QStringLiteral("<= 1.15")};
        // Each round adds the medians of 400 exchanges per side to the row: 9 pairs in a quick
        // run, 21 otherwise.
        const int rounds = quick ? 9 : 21;
        const int perRound = 400;
        std::vector<double> rawAll;
        auto timed = [](const std::function<bool()> &exchange, std::vector<double> &into) {
            QElapsedTimer clock;
            clock.start();
            if (!exchange())
                std::fprintf(stderr, "bench: exchange failed\n");
            // A failed exchange is still timed and kept; it is only reported.
            into.push_back(double(clock.nsecsElapsed()) / 1e3);
        };
        // Exchange by exchange, the side that goes first changing each time: the machine's
        // load then weighs on both sides alike, which blocks of one side at a time do not.
        for (int i = 0; i < rounds; ++i) {
            std::vector<double> ours;
            std::vector<double> floor;
            for (int k = 0; k < perRound; ++k) {
                Bench::sideBySide(k, [&] { timed([&] { return link.status(); }, ours); },
                           [&] { timed([&] { return !raw.exchange(StatusRequest).empty(); }, floor); });
            }
            Bench::add(row, median(ours), median(floor));
            rawAll.push_back(median(floor));
        }
        rows.push_back(row);
        // The median of the per-round raw medians, converted from µs to ms: 50 µs becomes 0.05.
        return median(rawAll) / 1e3; // ms
    }

    void uploadRow()
    {
        // MiB/s grows as an upload gets faster, so floorOverOurs turns the ratio round to floor /
        // Dravolink.
        Row row{QStringLiteral("upload of 8 MiB over TCP"), QStringLiteral("MiB/s"), {}, {}, {}, QStringLiteral("<= 1.15")};
        row.floorOverOurs = true;
        row.decimals = 1;
        const QString path = transcriptDir.filePath(QStringLiteral("bench.zt"));
        {
            QFile file(path);
            // The file is written and closed before either side reads it. A short write returns
            // early, and the upload row is then absent from the table.
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(UploadBytes, 'x')) != UploadBytes)
                return;
        }
        Link link;
        RawClient raw;
        if (!link.open(IdleHost, tcpPort, udpPort) || !raw.open(IdleHost, tcpPort)) {
            std::fprintf(stderr, "bench: cannot connect for the upload\n");
            return;
        }
        auto rate = [&](const std::function<bool()> &upload) {
            QElapsedTimer clock;
            clock.start();
            if (!upload())
                std::fprintf(stderr, "bench: upload failed\n");
            // MiB per second. For example, 8 MiB in 0.5 s gives 8 / 0.5 = 16. A failed upload
            // still yields a rate and is only reported.
            return double(UploadBytes) / (1 << 20) / (double(clock.nsecsElapsed()) / 1e9);
        };
        const int rounds = quick ? 5 : 15;
        for (int i = 0; i < rounds; ++i) {
            double ours = 0;
            double floor = 0;
            Bench::sideBySide(i, [&] { ours = rate([&] { return link.zt.SendFile(path) == 0; }); },
                      [&] { floor = rate([&] { return rawUpload(raw, path); }); });
            Bench::add(row, ours, floor);
        }
        rows.push_back(row);
    }

    // System calls of `count` exchanges, from strace's summary of a child.
    std::optional<double> syscalls(const char *mode, int count)
    {
        // strace -f -c follows children and threads and writes its summary to out. Each call
        // overwrites the same file.
        const QString out = transcriptDir.filePath(QStringLiteral("strace.txt"));
        QProcess p;
        p.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), out, self,
                                           QLatin1String(mode), QLatin1String(IdleHost), QString::number(tcpPort),
                                           QString::number(udpPort), QString::number(count)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return std::nullopt;
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Only the summary line whose last field is "total" and has at least five fields is
            // used; its fourth field is taken as the count.
            if (fields.size() >= 5 && fields.last() == "total")
                return fields.at(3).toDouble();
        }
        return std::nullopt;
    }

    void syscallRow()
    {
        Row row{QStringLiteral("system calls per status exchange"), QString(), {}, {}, {}, QStringLiteral("<= 2")};
        row.decimals = 2;
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
            std::fprintf(stderr, "bench: no strace, system calls not counted\n");
            rows.push_back(row);
            return;
        }
        // The per-exchange figure is (calls for 1000 − calls for 0) / 1000, so start-up, login and
        // exit cancel out. For example, 5400 and 3400 give 2.00.
        const int count = 1000;
        // One set of four strace runs in quick mode, three otherwise. A failure stops the loop,
        // and the row is pushed with whatever pairs it already has.
        for (int i = 0; i < (quick ? 1 : 3); ++i) {
            const auto link0 = syscalls("link-exchanges", 0), linkN = syscalls("link-exchanges", count);
            const auto raw0 = syscalls("raw-exchanges", 0), rawN = syscalls("raw-exchanges", count);
            if (!link0 || !linkN || !raw0 || !rawN) {
                std::fprintf(stderr, "bench: strace failed\n");
                break;
            }
            Bench::add(row, (*linkN - *link0) / count, (*rawN - *raw0) / count);
        }
        rows.push_back(row);
    }

    // Wall time in ms of a child of self from start to exit, process start included. A failure or
    // timeout is only reported and still returns the elapsed time.
    double childWallMs(const QStringList &args)
    {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(self, args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            std::fprintf(stderr, "bench: %s failed\n", qPrintable(args.join(u' ')));
        return double(clock.nsecsElapsed()) / 1e6;
    }

    void startRow()
    {
        Row row{QStringLiteral("window start, no controller"), QStringLiteral("ms"), {}, {}, {}, QString()};
        row.decimals = 0;
        const int rounds = quick ? 3 : 7;
        for (int i = 0; i < rounds; ++i) {
            double ours = 0;
            double floor = 0;
            Bench::sideBySide(i, [&] { ours = childWallMs({QStringLiteral("window-start")}); },
                      [&] {
                          // The floor is the bare window's start plus the protocol's
                          // DiscoveryQuietTime, in ms, as the footnote's "400 ms quiet time"
                          // states.
                          floor = childWallMs({QStringLiteral("bare-start")})
                              + double(Devices::Protocol::DiscoveryQuietTime.count());
                      });
            Bench::add(row, ours, floor);
        }
        rows.push_back(row);
    }

    // Status requests ztsim logged between two moments (its transcript has local times).
    int polls(qint64 fromMs, qint64 toMs)
    {
        // Counts lines containing "tcp REQ:status#" whose leading timestamp, parsed as ISO with
        // milliseconds and no zone, so as local time, lies in [fromMs, toMs], both ends included.
        QFile f(transcript);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            if (!line.contains("tcp REQ:status#"))
                continue;
            const qint64 at = QDateTime::fromString(QString::fromLatin1(line.left(line.indexOf(' '))), Qt::ISODateWithMs)
                                  .toMSecsSinceEpoch();
            if (at >= fromMs && at <= toMs)
                ++n;
        }
        return n;
    }

    // Two passes, not printing and then printing. Each round runs three children: the window, the
    // raw poller and the bare Qt poller, all against the same host.
    void idleRows(double rttMs)
    {
        const int seconds = quick ? 5 : 10;
        const int rounds = quick ? 2 : 4;
        Row pollRow{QStringLiteral("status polls per second (not printing)"), QStringLiteral("/s"), {}, {}, {},
                    QStringLiteral(">= 0.99")};
        Row qtRow{QStringLiteral("CPU of a bare Qt window polling alike"), QStringLiteral("%"), {}, {}, {}, QString()};
        qtRow.decimals = 3;
        // One poll costs a round trip plus PollMs. With rtt 0.05 ms and PollMs 25, this gives 1000
        // / 25.05 ≈ 39.92 polls a second.
        const double floorRate = 1000.0 / (rttMs + PollMs);
        pollFloor = floorRate;
        for (const bool printing : {false, true}) {
            const char *host = printing ? PrintingHost : IdleHost;
            Row row{printing ? QStringLiteral("CPU of the connected window, printing")
                             : QStringLiteral("CPU of the connected window, not printing"),
                    QStringLiteral("%"), {}, {}, {}, QStringLiteral("<= 1.3")};
            row.decimals = 3;
            for (int i = 0; i < rounds; ++i) {
                double ours = 0;
                double floor = 0;
                double qtLoop = 0;
                const auto window = [&] {
                    QProcess p;
                    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    p.start(self, {QStringLiteral("window-idle"), QLatin1String(host), QString::number(tcpPort),
                                   QString::number(udpPort), QString::number(seconds)});
                    p.waitForFinished(seconds * 1000 + 30000);
                    const QList<QByteArray> f = p.readAllStandardOutput().simplified().split(' ');
                    if (f.size() != 3) {
                        std::fprintf(stderr, "bench: window run failed\n");
                        return;
                    }
                    const qint64 from = f.at(1).toLongLong();
                    const qint64 to = f.at(2).toLongLong();
                    // CPU percent over the wall span the child reported itself. For example, 150
                    // ms over 10000 ms gives 1.5.
                    ours = f.at(0).toDouble() / double(to - from) * 100;
                    // The poll rate against its floor counts only while not printing.
                    if (!printing)
                        Bench::add(pollRow, polls(from, to) * 1000.0 / double(to - from), floorRate);
                };
                // CPU share and rate of a poller child.
                const auto pollerRun = [&](const char *kind, double &cpu, double &rate) {
                    QProcess p;
                    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    p.start(self, {QLatin1String(kind), QLatin1String(host), QString::number(tcpPort),
                                   QString::number(seconds)});
                    p.waitForFinished(seconds * 1000 + 30000);
                    const QList<QByteArray> f = p.readAllStandardOutput().simplified().split(' ');
                    if (f.size() != 2) {
                        std::fprintf(stderr, "bench: %s run failed\n", kind);
                        return;
                    }
                    // Share over the nominal `seconds`, not a measured span. For example, 120 ms
                    // over 5 s gives 120 / 5000 * 100 = 2.4.
                    cpu = f.at(0).toDouble() / (seconds * 1000.0) * 100;
                    rate = f.at(1).toDouble() / seconds;
                };
                const auto poller = [&] {
                    double rate = 0;
                    // The raw poller is the floor of both window CPU rows. Its own rate reaches
                    // the footnote only while not printing.
                    pollerRun("poller", floor, rate);
                    if (!printing)
                        pollerRates.push_back(rate);
                };
                const auto bareQt = [&] {
                    double rate = 0;
                    pollerRun("qt-poller", qtLoop, rate);
                };
                // Three sides in turn, each one first in every third round.
                const std::array<std::function<void()>, 3> sides{window, poller, bareQt};
                // Round i starts with side i % 3. Round 0 runs window, poller, bare Qt; round 1
                // runs poller, bare Qt, window.
                for (int k = 0; k < 3; ++k)
                    sides[size_t((i + k) % 3)]();
                // A failed child leaves its value at 0, and these guards keep such rounds out of
                // every row and ratio.
                if (ours > 0 && floor > 0)
                    Bench::add(row, ours, floor);
                if (!printing && qtLoop > 0 && floor > 0)
                    Bench::add(qtRow, qtLoop, floor);
                if (ours > 0 && qtLoop > 0)
                    windowOverQt.push_back(ours / qtLoop);
            }
            rows.push_back(row);
        }
        rows.push_back(qtRow);
        rows.push_back(pollRow);
    }

    // Controller addresses on loopback: the first stays idle, the second is set printing by
    // startPrinting.
    static constexpr char IdleHost[] = "127.0.0.1";
    static constexpr char PrintingHost[] = "127.0.0.2";

    const QString self;
    const QString ztsimPath;
    const bool quick;
    // Holds the transcript, the upload file and strace's output; all are removed with the Table.
    QTemporaryDir transcriptDir;
    QString transcript;
    QProcess sim;
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    std::vector<Row> rows;
    std::vector<double> pollerRates; // what the raw poller reached itself, for comparison
    bool pinned = false;
    double pollFloor = 0; // polls per second: 1 / (raw round trip + 25 ms)
    std::vector<double> windowOverQt; // the window's CPU to a bare Qt window polling alike
};

} // namespace

int main(int argc, char **argv)
{
    // The first argument selects a child mode; anything else falls through to the table itself.
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool windowed = mode == "window-idle" || mode == "window-start" || mode == "bare-start" || mode == "qt-poller";
    // Window modes need a Qt platform. With neither QT_QPA_PLATFORM nor DISPLAY set, offscreen is
    // chosen, and this must happen before QApplication is built.
    if (windowed && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (windowed) {
        QApplication app(argc, argv);
        const QStringList a = app.arguments();
        // Counts include the program and the mode: window-idle takes host, tcp, udp and seconds, 6
        // in all.
        if (mode == "window-idle" && a.size() == 6)
            return windowIdle(app, a.at(2), quint16(a.at(3).toUInt()), quint16(a.at(4).toUInt()), a.at(5).toInt());
        if (mode == "qt-poller" && a.size() == 5)
            return qtPoller(app, a.at(2), quint16(a.at(3).toUInt()), a.at(4).toInt());
        // Any other windowed call ends here as a start-up run, including a window-idle or
        // qt-poller with the wrong count. Only "bare-start" picks the bare window.
        return windowStart(app, mode == "bare-start");
    }

    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (mode == "poller" && a.size() == 5)
        return rawPoller(a.at(2), quint16(a.at(3).toUInt()), a.at(4).toInt());
    if ((mode == "link-exchanges" || mode == "raw-exchanges") && a.size() == 6)
        return exchanges(mode == "link-exchanges", a.at(2), quint16(a.at(3).toUInt()), quint16(a.at(4).toUInt()),
                         a.at(5).toInt());

    // The table's own process sets the platform too, so the footnote can name it and the children
    // inherit it through the environment.
    const Bench::TableOptions options = Bench::tableOptions(a);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return Table(QCoreApplication::applicationFilePath(), options.ztsim, options.quick).run();
}
