// CPU time of a device search that nobody answers: the link waits out the 400 ms quiet
// time. A wait that sleeps on the socket and the timer costs next to nothing; a poll
// without pause burns the whole 400 ms.
// The ping goes to 127.255.255.255 on a port held by a socket of our own that never answers.
#include "devices/zt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Figure {
    double cpu;
    double wall;
};

void print(const char *what, std::vector<Figure> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figure &a, const Figure &b) { return a.cpu < b.cpu; });
    const Figure &median = runs[runs.size() / 2];
    std::printf("%-28s runs %zu  cpu median %.2f ms (min %.2f, max %.2f)  wall median %.0f ms\n", what,
                runs.size(), median.cpu, runs.front().cpu, runs.back().cpu, median.wall);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QUdpSocket nobody;
    if (!nobody.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return 1;

    Devices::ZT link;
    link.setReporter([](const QString &, const QString &) {});
    link.endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
    link.endpoints.discoveryPort = nobody.localPort();

    std::vector<Figure> runs;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double before = cpuMs();
        link.SearchZTs();
        runs.push_back({cpuMs() - before, double(wall.elapsed())});
        if (link.FoundZTs != 0)
            std::fprintf(stderr, "unexpected answer\n");
        // Drop our own pings so that they do not pile up.
        while (nobody.hasPendingDatagrams())
            nobody.readDatagram(nullptr, 0);
    }
    print("search, nobody answers", runs);
    return 0;
}
