// The "Changes" window on a trail of a million lines, side by side with its floors, in
// alternating rounds:
//  - its reading (the newest 100,000 entries made into rows) against a bare pass of the
//    trail's reader over the same file, all entries and filtered by a controller;
//  - the longest pause of the window's event loop from Refresh until the table shows the
//    rows, against the longest pause of the same loop while the window rests as long: what
//    the operator would feel of a reading.
// Nothing here passes or fails.
//
//   bench_changes_view [--lines N] [--rounds N] [--quick]
#include "app/changes/changes_window.h"
#include "audit/reader.h"
#include "bench/audit_support.h"
#include "bench/table_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using Bench::Row;

struct Options {
    qint64 lines = 1000000;
    int rounds = 5;
};

Options options(const QStringList &arguments)
{
    Options o;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--lines") && i + 1 < arguments.size())
            o.lines = arguments.at(++i).toLongLong();
        else if (a == QLatin1String("--rounds") && i + 1 < arguments.size())
            o.rounds = std::max(1, arguments.at(++i).toInt());
        else if (a == QLatin1String("--quick")) {
            o.lines = 200000;
            o.rounds = 3;
        }
    }
    return o;
}

Row row(const QString &what, const QString &goal = {})
{
    Row r;
    r.what = what;
    r.unit = QStringLiteral("ms");
    r.goal = goal;
    r.decimals = 0;
    return r;
}

// The longest pause between two turns of the event loop while `run` goes on, with a timer
// that asks for a turn every millisecond. `run` starts the work and gives the loop that ends
// with it.
double longestPauseMs(const std::function<void(QEventLoop &)> &run)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    turn.start();
    run(loop);
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Options o = options(app.arguments());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("million.jsonl"));
    const double madeMs = Bench::msOf([&] { Bench::writeTrail(path, o.lines); });
    std::printf("A trail of %lld lines (%.0f MB) written in %.1f s\n\n", o.lines, double(QFileInfo(path).size()) / 1e6,
                madeMs / 1e3);
    const Audit::Filter byController{{}, QStringLiteral("ZT-Line-5")};
    const std::atomic_bool go{false};

    const auto readForWindow = [&](const Audit::Filter &filter) {
        return Bench::msOf([&] { Dravolink::readChanges(path, filter, Dravolink::ChangesWindow::MostRows, go); });
    };
    Row all = row(QStringLiteral("read for the window, all (vs the reader alone)"));
    Row some = row(QStringLiteral("read for the window, one controller (vs reader)"));
    for (int round = 0; round < o.rounds; ++round) {
        double ours = 0;
        double floor = 0;
        Bench::sideBySide(round, [&] { ours = readForWindow({}); },
                          [&] { floor = Bench::msOf([&] { Bench::readEntries(path, {}); }); });
        Bench::add(all, ours, floor);
        Bench::sideBySide(round, [&] { ours = readForWindow(byController); },
                          [&] { floor = Bench::msOf([&] { Bench::readEntries(path, byController); }); });
        Bench::add(some, ours, floor);
    }
    Bench::printTable({all, some});
    std::printf("\n");

    // The window as the operator has it, on the offscreen platform unless there is a display.
    Dravolink::ChangesWindow window(path);
    window.show();
    Row pause = row(QStringLiteral("longest event-loop pause, reading (vs resting)"));
    Row wall = row(QStringLiteral("Refresh until the rows show (vs the reader)"));
    {
        QEventLoop first;
        QObject::connect(&window, &Dravolink::ChangesWindow::refreshed, &first, &QEventLoop::quit);
        first.exec();
    }
    for (int round = 0; round < o.rounds; ++round) {
        double reading = 0;
        double readingMs = 0;
        double resting = 0;
        Bench::sideBySide(
            round,
            [&] {
                QElapsedTimer t;
                t.start();
                reading = longestPauseMs([&](QEventLoop &loop) {
                    const QMetaObject::Connection done =
                        QObject::connect(&window, &Dravolink::ChangesWindow::refreshed, &loop, &QEventLoop::quit);
                    window.refresh();
                    loop.exec();
                    QObject::disconnect(done);
                });
                readingMs = double(t.nsecsElapsed()) / 1e6;
            },
            [&] {
                resting = longestPauseMs([&](QEventLoop &loop) {
                    QTimer::singleShot(int(std::max(readingMs, 500.0)), &loop, &QEventLoop::quit);
                    loop.exec();
                });
            });
        Bench::add(pause, reading, resting);
        Bench::add(wall, readingMs, Bench::msOf([&] { Bench::readEntries(path, {}); }));
    }
    Bench::printTable({pause, wall});
    std::printf("(%d rows in the table; the file is in the page cache: it was just written)\n",
                window.rows().rowCount());
    return 0;
}
