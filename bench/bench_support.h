#pragma once

// What the benchmarks share: the process's CPU time and a median line of figures.
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench {

// User plus system CPU time of this process so far, in milliseconds.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// CPU time of another process so far, from /proc.
inline double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The name may hold spaces; the fields after its ")" are fixed: utime and stime are the 12th and 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK))
                              : 0;
}

struct Figure {
    double cpu;
    double wall;
};

// The median run by CPU time, with the spread: a wide one says the machine was noisy.
inline void print(const char *what, std::vector<Figure> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figure &a, const Figure &b) { return a.cpu < b.cpu; });
    const Figure &median = runs[runs.size() / 2];
    std::printf("%-28s runs %zu  cpu median %.2f ms (min %.2f, max %.2f)  wall median %.0f ms\n", what,
                runs.size(), median.cpu, runs.front().cpu, runs.back().cpu, median.wall);
}

// The number of rounds from the first argument, 5 when none is given.
inline int rounds(int argc, char **argv)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
}

} // namespace Bench
