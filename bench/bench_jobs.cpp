// Jobs against the floor of the same exchanges, side by side in alternating rounds: a diff of
// a job with 20 objects against a bare loop of the same reads on one session, and a job
// applied to 16 controllers at once (each on a thread of its own, 10 of its 20 objects
// differing) against the same on one controller alone. ztsim runs as a process of its own
// with 16 controllers; nothing here passes or fails.
//
//   bench_jobs [--ztsim PATH] [--quick]
#include "bench/bench_support.h"
#include "bench/jobs_support.h"
#include "bench/table_support.h"
#include "jobs/changeover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

using Bench::Row;
using Devices::ControllerSession;

constexpr int Controllers = 16;
constexpr int Objects = 20;

QString host(int i)
{
    return QStringLiteral("127.0.0.%1").arg(i + 1);
}

// The TCP and UDP ports a ztsim process reported when it started; open logs one session into one
// of that process's controllers.
struct Link {
    quint16 tcp = 0;
    quint16 udp = 0;

    bool open(ControllerSession &session, int controller) const
    {
        Devices::Endpoints endpoints;
        endpoints.macPort = udp;
        endpoints.discoveryPort = udp;
        endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
        session.setEndpoints(endpoints);
        // True only when the TCP login succeeded, so a session that fails to log in is never
        // measured.
        return session.connectTcp(host(controller), tcp, QLatin1String(Bench::Password)).ok();
    }
};

// The same reads as a diff of `job`, without the comparison.
bool bareReads(ControllerSession &session)
{
    // Stops at the first failed read and returns false. The caller folds that into `failed`.
    if (!session.status() || !session.printFiles())
        return false;
    const Devices::Outcome<QList<ControllerSession::ObjectEntry>> objects = session.objects();
    if (!objects)
        return false;
    // Reads each object that the controller listed, one exchange apiece, so the count of reads
    // follows the controller's answer.
    for (const ControllerSession::ObjectEntry &o : *objects) {
        if (!session.readObject(o.kind, o.number))
            return false;
    }
    return session.readParameters().ok();
}


} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Bench::TableOptions options = Bench::tableOptions(QCoreApplication::arguments());
    const int rounds = options.quick ? 5 : 15;
    const int diffsPerRound = options.quick ? 10 : 30;

    // One ztsim answers at once, the other after 2 ms, as a controller busy printing may.
    QProcess sim;
    QProcess slowSim;
    Link link;
    Link slowLink;
    const QStringList simArguments{"--controllers", QString::number(Controllers), "--bind", "127.0.0.1", "--tcp-port",
                                   "0", "--udp-port", "0", "--password", Bench::Password, "--objects",
                                   QString::number(Objects)};
    // Both processes take the same arguments; the slow one also gets "--fault delay:2". If either
    // fails to start, the program exits before measuring anything.
    if (!Bench::startZtsim(sim, options.ztsim, simArguments, link.tcp, link.udp)
        || !Bench::startZtsim(slowSim, options.ztsim, simArguments + QStringList{"--fault", "delay:2"}, slowLink.tcp,
                              slowLink.udp)) {
        std::fprintf(stderr, "bench_jobs: ztsim did not start\n");
        return 1;
    }

    ControllerSession session;
    if (!link.open(session, 0)) {
        std::fprintf(stderr, "bench_jobs: no login at %s\n", qPrintable(host(0)));
        return 1;
    }
    const Devices::Outcome<Jobs::Setup> setup = Jobs::readSetup(session, nullptr);
    // The setup must hold exactly 20 values. Otherwise the two jobs would not differ in 10 of 20
    // objects, and the rows would measure something else.
    if (!setup || setup->values.size() != std::size_t(Objects)) {
        std::fprintf(stderr, "bench_jobs: the controller does not hold %d objects\n", Objects);
        return 1;
    }
    const Jobs::Job saved = Jobs::jobFromSetup(*setup, QStringLiteral("bench"));
    // Objects / 2 = 10: the pair of jobs is built so that switching from one to the other changes
    // 10 objects.
    const auto [jobA, jobB] = Bench::twoJobs(saved, Objects / 2);

    Row diffRow{QStringLiteral("job diff, 20 objects, vs the same reads"), QStringLiteral("ms"), {}, {}, {},
                QStringLiteral("<= 1.2")};
    Row applyRow{QStringLiteral("job apply, 16 controllers at once vs 1"), QStringLiteral("ms"), {}, {}, {},
                 QStringLiteral("<= 1.3")};
    Row slowApplyRow{QStringLiteral("the same, each reply after 2 ms"), QStringLiteral("ms"), {}, {}, {},
                     QStringLiteral("<= 1.3")};
    bool failed = false;
    std::vector<double> allCpu; // CPU of both processes while 16 applies run at once

    // Which of the two jobs each controller holds now; the next apply brings the other.
    std::vector<int> holds(Controllers, 0);
    std::vector<int> slowHolds(Controllers, 0);
    // Opens one thread per controller, 0 to count-1, each with its own session. The timing runs
    // from before the first thread starts until the last one joins, so logins and logouts are
    // included. With count 1, only controller 0 is used and flipped.
    const auto applyOn = [&](const Link &at, std::vector<int> &holding, int count) {
        std::vector<std::thread> threads;
        // A result left at -1 means that thread never logged in; it then counts as a failure
        // below.
        std::vector<int> results(std::size_t(count), -1);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                ControllerSession one;
                if (!at.open(one, i))
                    return;
                const Jobs::Job &job = holding[std::size_t(i)] == 1 ? jobB : jobA;
                results[std::size_t(i)] = int(Jobs::apply(one, job).result);
                [[maybe_unused]] const Devices::Outcome<void> out = one.logout();
            });
        }
        for (std::thread &t : threads)
            t.join();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        for (int i = 0; i < count; ++i) {
            // The holding entry is flipped even after a failed apply, so it may no longer match
            // the controller.
            if (results[std::size_t(i)] != int(Jobs::Result::Verified))
                failed = true;
            holding[std::size_t(i)] = holding[std::size_t(i)] == 1 ? 0 : 1;
        }
        return ms;
    };

    for (int round = 0; round < rounds; ++round) {
        double diffMs = 0;
        double readMs = 0;
        Bench::sideBySide(
            round,
            [&] {
                QElapsedTimer clock;
                clock.start();
                for (int i = 0; i < diffsPerRound; ++i)
                    failed = Jobs::diff(session, jobA).error.has_value() || failed;
                diffMs = double(clock.nsecsElapsed()) / 1e6 / diffsPerRound;
            },
            [&] {
                QElapsedTimer clock;
                clock.start();
                for (int i = 0; i < diffsPerRound; ++i)
                    failed = !bareReads(session) || failed;
                readMs = double(clock.nsecsElapsed()) / 1e6 / diffsPerRound;
            });
        Bench::add(diffRow, diffMs, readMs);

        double all = 0;
        double one = 0;
        Bench::sideBySide(round,
                          [&] {
                              // CPU time is summed over this process and the fast ztsim through
                              // its pid. It is taken only for the 16-controller side of the fast
                              // run.
                              const double cpuBefore = Bench::cpuMs() + Bench::processCpuMs(sim.processId());
                              all = applyOn(link, holds, Controllers);
                              allCpu.push_back(Bench::cpuMs() + Bench::processCpuMs(sim.processId()) - cpuBefore);
                          },
                          [&] { one = applyOn(link, holds, 1); });
        Bench::add(applyRow, all, one);
        // The slow ztsim's controllers keep their own state, so they have their own holds vector.
        Bench::sideBySide(round, [&] { all = applyOn(slowLink, slowHolds, Controllers); },
                          [&] { one = applyOn(slowLink, slowHolds, 1); });
        Bench::add(slowApplyRow, all, one);
    }
    [[maybe_unused]] const Devices::Outcome<void> out = session.logout();
    // Each process gets up to 5 s to exit after SIGTERM.
    for (QProcess *p : {&sim, &slowSim}) {
        p->terminate();
        p->waitForFinished(5000);
    }

    std::printf("Jobs: %d rounds; a diff is the mean of %d in a row; an apply logs in, stops, writes 10 of %d objects,\n"
                "reads everything back and logs out, on each controller of its side at once (%u processors; one\n"
                "ztsim process serves all 16 controllers on one thread).\n",
                rounds, diffsPerRound, Objects, std::thread::hardware_concurrency());
    Bench::printTable({diffRow, applyRow, slowApplyRow});
    const double cpu = Bench::median(allCpu);
    // hardware_concurrency may report 0, and max keeps the divisor at least 1.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    // For example, 400 ms of CPU on 8 processors gives at least 50 ms of wall time. Against a
    // median single apply of 25 ms, that prints 2.00 times.
    std::printf("16 applies at once, answered at once, took %.1f ms of CPU (this process and ztsim, median): on %u\n"
                "processors no less than %.1f ms of wall time, %.2f times one apply alone.\n",
                cpu, processors, cpu / processors, cpu / processors / Bench::median(applyRow.floor));
    if (failed)
        std::printf("WARNING: an exchange failed or an apply did not verify; the figures are not comparable.\n");
    // Exit code 1 tells a caller that the table rests on a failed exchange or an unverified apply.
    return failed ? 1 : 0;
}
