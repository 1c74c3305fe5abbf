// The audit trail against its floors, side by side in alternating rounds:
//  - an append, flushed and synced, against a bare write() of the same line to the same kind
//    of file (and a write() with fdatasync);
//  - what a change's two lines (its entry, synced, and its result) add to an object write of
//    ztctl against ztsim, a process of its own (when both are built): ztctl always writes them,
//    so the floor is its write less the two lines' cost, measured in the same rounds; and what
//    the entry's sync costs it, against the same lines both flushed;
//  - a job applied with 16 writes, every entry synced, against the same with entries flushed;
//  - verify of a trail of a million lines against reading and splitting the same file, and
//    reading it filtered by controller and by time.
// The trails go to a temporary folder beside the default trail (the disk a trail is really on)
// unless --dir names another. Nothing here passes or fails.
//
//   bench_audit [--lines N] [--appends N] [--dir DIR] [--ztsim PATH] [--ztctl PATH] [--quick]
#include "audit/entry.h"
#include "audit/line_source.h"
#include "audit/reader.h"
#include "audit/trail.h"
#include "audit/verify.h"
#include "bench/audit_support.h"
#include "bench/jobs_support.h"
#include "bench/table_support.h"
#include "devices/controller_session.h"
#include "jobs/changeover.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Bench::Row;

struct Options {
    qint64 lines = 1000000;
    int appends = 2000;
    int rounds = 5;
    QString dir;
    QString ztsim;
    QString ztctl;
};

Options options(const QStringList &arguments)
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    Options o;
    o.dir = QFileInfo(QFileInfo(Audit::Trail::defaultPath()).absolutePath()).absolutePath();
    o.ztsim = QDir(exeDir).filePath(QStringLiteral("../sim/ztsim"));
    o.ztctl = QDir(exeDir).filePath(QStringLiteral("../cli/ztctl"));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--lines") && hasValue)
            o.lines = arguments.at(++i).toLongLong();
        else if (a == QLatin1String("--appends") && hasValue)
            o.appends = arguments.at(++i).toInt();
        else if (a == QLatin1String("--dir") && hasValue)
            o.dir = arguments.at(++i);
        else if (a == QLatin1String("--ztsim") && hasValue)
            o.ztsim = arguments.at(++i);
        else if (a == QLatin1String("--ztctl") && hasValue)
            o.ztctl = arguments.at(++i);
        else if (a == QLatin1String("--quick")) {
            o.lines = 200000;
            o.appends = 500;
            o.rounds = 3;
        }
    }
    return o;
}

Row row(const QString &what, const QString &unit, const QString &goal = {}, int decimals = 2, bool rate = false)
{
    Row r;
    r.what = what;
    r.unit = unit;
    r.goal = goal;
    r.decimals = decimals;
    r.floorOverOurs = rate;
    return r;
}

double elapsedUs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e3;
}

// ---------------------------------------------------------------------------------
// Appends

// Microseconds per append of `count` changes to a fresh trail.
double appendUs(const QString &path, Audit::Trail::Durability durability, int count)
{
    QFile::remove(path);
    const Audit::Trail trail(path, durability);
    const QJsonObject fields = Bench::counterChange(1);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        if (!trail.append(fields)) {
            std::fprintf(stderr, "bench_audit: %s\n", qPrintable(trail.append(fields).error));
            std::exit(1);
        }
    }
    return elapsedUs(t) / count;
}

// The floor: the same line, sealed once, written with one write() to a file kept open.
double bareWriteUs(const QString &path, bool sync, int count)
{
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    const QByteArray line = Audit::seal(Bench::counterChange(1), 1, Audit::timeNow(), Audit::firstPrev()).line + '\n';
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        if (::write(fd, line.constData(), size_t(line.size())) != line.size() || (sync && ::fdatasync(fd) != 0)) {
            std::perror("bench_audit: write");
            std::exit(1);
        }
    }
    const double us = elapsedUs(t) / count;
    ::close(fd);
    return us;
}

// ---------------------------------------------------------------------------------
// An object write of ztctl

struct Ztctl {
    QString program;
    QString stateHome;
    quint16 tcp = 0;
    quint16 udp = 0;
    qint64 count = 0;

    // Wall milliseconds of one `ztctl object set`, start to exit.
    double objectSetMs()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZTCTL_PASSWORD"), QLatin1String(Bench::Password));
        // The trail of the write goes where the bench's own do, never to the user's.
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(program, {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          QString::number(tcp), QStringLiteral("--discovery-port"), QString::number(udp),
                          QStringLiteral("object"), QStringLiteral("set"), QStringLiteral("counter"),
                          QStringLiteral("1"), QStringLiteral("Count=%1").arg(++count % 1000)});
        if (!p.waitForFinished(10000) || p.exitCode() != 0) {
            std::fprintf(stderr, "bench_audit: ztctl object set failed\n");
            return -1;
        }
        p.readAllStandardOutput();
        return double(t.nsecsElapsed()) / 1e6;
    }
};

// What a change writes to the trail: its entry before the request (as far as `entry`), its
// result after (flushed).
double changeLinesMs(const Audit::Trail &trail, qint64 n, Audit::Trail::Durability entry)
{
    QElapsedTimer t;
    t.start();
    const Audit::Appended appended = trail.append(Bench::counterChange(n), entry);
    QJsonObject result = Audit::commonKeys(QStringLiteral("ztctl"));
    result.insert(QStringLiteral("operation"), QStringLiteral("result"));
    result.insert(QStringLiteral("ref"), appended.seq);
    result.insert(QStringLiteral("result"), QStringLiteral("ok"));
    trail.append(result, Audit::Trail::Durability::Flushed);
    return double(t.nsecsElapsed()) / 1e6;
}

// ---------------------------------------------------------------------------------
// A job applied

constexpr int JobWrites = 16;

// A session on ztsim's controller, its trail in `path`, its entries as far as `entries`.
struct JobSession {
    Devices::ControllerSession session;
    JobSession(quint16 tcp, quint16 udp, const QString &path, Audit::Trail::Durability entries)
    {
        Devices::Endpoints endpoints;
        endpoints.macPort = udp;
        endpoints.discoveryPort = udp;
        session.setEndpoints(endpoints);
        session.recorder().setJournal(std::make_shared<Devices::ChangeJournal>(QStringLiteral("bench"), path));
        session.recorder().setEntryDurability(entries);
        if (!session.connectTcp(QStringLiteral("127.0.0.1"), tcp, QLatin1String(Bench::Password))) {
            std::fprintf(stderr, "bench_audit: no login to ztsim\n");
            std::exit(1);
        }
    }
};

// The saved job's texts alone, so that two jobs made of it differ in exactly JobWrites writes.
std::pair<Jobs::Job, Jobs::Job> textJobs(Devices::ControllerSession &session)
{
    const Devices::Outcome<Jobs::Setup> setup = Jobs::readSetup(session, nullptr);
    if (!setup) {
        std::fprintf(stderr, "bench_audit: %s\n", qPrintable(describe(setup.error())));
        std::exit(1);
    }
    Jobs::Job saved = Jobs::jobFromSetup(*setup, QStringLiteral("bench"));
    std::erase_if(saved.objects, [](const Jobs::ObjectSetting &o) {
        return o.kind != Devices::kindNumber(Devices::ObjectKind::Text);
    });
    saved.parameters.reset();
    saved.parameterFields.clear();
    return Bench::twoJobs(saved, JobWrites);
}

// ---------------------------------------------------------------------------------
// A trail of a million lines

// The floor of a pass over the trail: its lines read and split, nothing looked at.
qint64 readLines(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    Audit::LineSource source(file);
    QByteArrayView line;
    qint64 bytes = 0;
    while (source.next(line))
        bytes += line.size();
    return source.number() + (bytes == 0);
}

// A second floor: each line's own SHA-256, what no check of a hash chain can do without.
qint64 hashLines(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    Audit::LineSource source(file);
    QByteArrayView line;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 zeros = 0;
    while (source.next(line)) {
        hash.reset();
        hash.addData(line);
        zeros += hash.result().at(0) == 0;
    }
    return source.number() + (zeros < 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = options(app.arguments());
    QDir().mkpath(o.dir);
    QTemporaryDir dir(QDir(o.dir).filePath(QStringLiteral("bench-audit-XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_audit: cannot make a folder in %s\n", qPrintable(o.dir));
        return 1;
    }
    std::printf("Trails in %s\n\n", qPrintable(dir.path()));
    const QString appendPath = dir.filePath(QStringLiteral("append.jsonl"));
    const int synced = std::max(20, o.appends / 10);

    Row flushedRow = row(QStringLiteral("append, flushed (vs write())"), QStringLiteral("us"));
    Row syncedRow = row(QStringLiteral("append, synced (vs write()+fdatasync)"), QStringLiteral("us"));
    Row syncCost = row(QStringLiteral("append synced vs flushed"), QStringLiteral("us"));
    std::vector<double> flushedRates;
    std::vector<double> syncedRates;
    for (int round = 0; round < o.rounds; ++round) {
        double ours = 0;
        double floor = 0;
        Bench::sideBySide(round, [&] { ours = appendUs(appendPath, Audit::Trail::Durability::Flushed, o.appends); },
                          [&] { floor = bareWriteUs(appendPath, false, o.appends); });
        Bench::add(flushedRow, ours, floor);
        flushedRates.push_back(1e6 / ours);
        double oursSynced = 0;
        Bench::sideBySide(round, [&] { oursSynced = appendUs(appendPath, Audit::Trail::Durability::Synced, synced); },
                          [&] { floor = bareWriteUs(appendPath, true, synced); });
        Bench::add(syncedRow, oursSynced, floor);
        syncedRates.push_back(1e6 / oursSynced);
        Bench::add(syncCost, oursSynced, ours);
    }
    Bench::printTable({flushedRow, syncedRow, syncCost});
    std::printf("appends/s: flushed %.0f, synced %.0f (medians; %d and %d appends a round)\n\n",
                Bench::median(flushedRates), Bench::median(syncedRates), o.appends, synced);

    // ztctl's object write, its two lines written as always, against the write without them.
    QProcess sim;
    Ztctl ztctl{o.ztctl, dir.filePath(QStringLiteral("state"))};
    if (QFileInfo(o.ztctl).isExecutable() && QFileInfo(o.ztsim).isExecutable()
        && Bench::startZtsim(sim, o.ztsim,
                             {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--tcp-port"),
                              QStringLiteral("0"), QStringLiteral("--udp-port"), QStringLiteral("0"),
                              QStringLiteral("--password"), QLatin1String(Bench::Password),
                              // Texts enough for a job of JobWrites writes.
                              QStringLiteral("--objects"), QString::number(JobWrites + 8)},
                             ztctl.tcp, ztctl.udp)) {
        Row withLines = row(QStringLiteral("ztctl object set with its 2 lines (entry synced) vs without them"),
                            QStringLiteral("ms"), QStringLiteral("-"));
        Row syncedEntry = row(QStringLiteral("ztctl object set, entry synced vs not synced"), QStringLiteral("ms"),
                              QStringLiteral("-"));
        const Audit::Trail trail(dir.filePath(QStringLiteral("change-lines.jsonl")));
        const int writes = o.rounds * 8;
        for (int round = 0; round < writes; ++round) {
            double run = 0;
            double syncedLines = 0;
            double flushedLines = 0;
            Bench::sideBySide(round, [&] { run = ztctl.objectSetMs(); },
                              [&] {
                                  syncedLines = changeLinesMs(trail, round, Audit::Trail::Durability::Synced);
                                  flushedLines = changeLinesMs(trail, round, Audit::Trail::Durability::Flushed);
                              });
            if (run <= 0)
                break;
            // ztctl cannot write without its trail, nor without the sync: the write alone is the
            // run less its lines, the write unsynced the run less what the sync adds to them.
            Bench::add(withLines, run, run - syncedLines);
            Bench::add(syncedEntry, run, run - syncedLines + flushedLines);
        }
        Bench::printTable({withLines, syncedEntry});
        std::printf("(ztctl object set from start to exit, its entry synced and its result flushed to its trail; the\n"
                    " floors are the same run less the two lines, or less the sync of the entry, each appended to a\n"
                    " trail in this process in the same round)\n\n");

        // A job of JobWrites writes, applied back and forth: entries synced against flushed.
        JobSession syncedJobs(ztctl.tcp, ztctl.udp, dir.filePath(QStringLiteral("job-synced.jsonl")),
                          Audit::Trail::Durability::Synced);
        JobSession flushedJobs(ztctl.tcp, ztctl.udp, dir.filePath(QStringLiteral("job-flushed.jsonl")),
                           Audit::Trail::Durability::Flushed);
        const auto [jobA, jobB] = textJobs(syncedJobs.session);
        bool holdsB = false;
        bool verified = true;
        const auto applyMs = [&](Devices::ControllerSession &session) {
            QElapsedTimer t;
            t.start();
            const Jobs::Report report = Jobs::apply(session, holdsB ? jobA : jobB);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            verified = verified && report.result == Jobs::Result::Verified;
            holdsB = !holdsB;
            return ms;
        };
        Row jobRow = row(QStringLiteral("job apply, %1 writes, entries synced vs not synced").arg(JobWrites),
                         QStringLiteral("ms"), QStringLiteral("-"));
        for (int round = 0; round < o.rounds * 4; ++round) {
            double ours = 0;
            double floor = 0;
            Bench::sideBySide(round, [&] { ours = applyMs(syncedJobs.session); },
                              [&] { floor = applyMs(flushedJobs.session); });
            Bench::add(jobRow, ours, floor);
        }
        QFile syncedTrail(dir.filePath(QStringLiteral("job-synced.jsonl")));
        const qsizetype lines = syncedTrail.open(QIODevice::ReadOnly) ? syncedTrail.readAll().count('\n') : 0;
        Bench::printTable({jobRow});
        std::printf("(Jobs::apply on a session of this process, ztsim a process of its own, the job's %d texts\n"
                    " differing at each apply; %lld lines in the synced trail over %d applies%s)\n\n",
                    JobWrites, qint64(lines), o.rounds * 4, verified ? "" : "; WARNING: an apply did not verify");
        sim.terminate();
        sim.waitForFinished(5000);
    } else {
        std::printf("ztctl or ztsim not built: no object write measured\n\n");
    }

    // A million lines.
    const QString big = dir.filePath(QStringLiteral("million.jsonl"));
    QElapsedTimer made;
    made.start();
    if (!Bench::writeTrail(big, o.lines)) {
        std::fprintf(stderr, "bench_audit: cannot write %s\n", qPrintable(big));
        return 1;
    }
    std::printf("A trail of %lld lines (%.0f MB) written in %.1f s\n", o.lines, double(QFileInfo(big).size()) / 1e6,
                made.elapsed() / 1e3);
    Row verifyRow = row(QStringLiteral("verify (vs reading the lines)"), QStringLiteral("lines/s"),
                        QStringLiteral(">=1e5/s"), 0, true);
    Row verifyHashRow = row(QStringLiteral("verify (vs one SHA-256 a line)"), QStringLiteral("lines/s"), {}, 0, true);
    Row controllerRow = row(QStringLiteral("read --controller (vs reading the lines)"), QStringLiteral("ms"),
                            QStringLiteral("<2 s"), 0);
    Row sinceRow = row(QStringLiteral("read --since, last tenth (vs reading)"), QStringLiteral("ms"), {}, 0);
    const Audit::Filter byController{{}, QStringLiteral("ZT-Line-5")};
    Audit::Filter bySince;
    bySince.since = QDateTime::currentDateTimeUtc().addSecs(-o.lines / 10);
    for (int round = 0; round < o.rounds; ++round) {
        double floorMs = 0;
        double verifyMs = 0;
        Audit::Verification v;
        Bench::sideBySide(round, [&] { verifyMs = Bench::msOf([&] { v = Audit::verify(big); }); },
                          [&] { floorMs = Bench::msOf([&] { readLines(big); }); });
        if (!v.holds() || v.lines != o.lines) {
            std::fprintf(stderr, "bench_audit: verify: line %lld: %s\n", v.line, qPrintable(v.reason));
            return 1;
        }
        Bench::add(verifyRow, o.lines / (verifyMs / 1e3), o.lines / (floorMs / 1e3));
        const double hashMs = Bench::msOf([&] { hashLines(big); });
        Bench::add(verifyHashRow, o.lines / (verifyMs / 1e3), o.lines / (hashMs / 1e3));
        qint64 found = 0;
        double ms = 0;
        Bench::sideBySide(round, [&] { ms = Bench::msOf([&] { found = Bench::readEntries(big, byController); }); },
                          [&] { floorMs = Bench::msOf([&] { readLines(big); }); });
        Bench::add(controllerRow, ms, floorMs);
        if (round == 0)
            std::printf("--controller finds %lld entries, ", found);
        Bench::add(sinceRow, Bench::msOf([&] { found = Bench::readEntries(big, bySince); }), floorMs);
        if (round == 0)
            std::printf("--since %lld\n", found);
    }
    Bench::printTable({verifyRow, verifyHashRow, controllerRow, sinceRow});
    std::printf("(the file is in the page cache: it was just written)\n");
    return 0;
}
