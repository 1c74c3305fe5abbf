// CPU time of a device search that nobody answers: the link waits out the 400 ms quiet
// time. A wait that sleeps on the socket and the timer costs next to nothing; a poll
// without pause burns the whole 400 ms.
// The ping goes to 127.255.255.255 on a port held by a socket of our own that never answers.
#include "bench/bench_support.h"
#include "devices/zt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>


#include <algorithm>
#include <cstdio>
#include <vector>


int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = Bench::rounds(argc, argv);

    QUdpSocket nobody;
    if (!nobody.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return 1;

    Devices::ZT link;
    link.setReporter([](const Devices::LinkError &) {});
    Devices::Endpoints endpoints;
    endpoints.discoveryAddress = QStringLiteral("127.255.255.255");
    endpoints.discoveryPort = nobody.localPort();
    link.setEndpoints(endpoints);

    std::vector<Bench::Figure> runs;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double before = Bench::cpuMs();
        const bool found = !link.SearchZTs().isEmpty();
        runs.push_back({Bench::cpuMs() - before, double(wall.elapsed())});
        if (found)
            std::fprintf(stderr, "unexpected answer\n");
        // Drop our own pings so that they do not pile up.
        while (nobody.hasPendingDatagrams())
            nobody.readDatagram(nullptr, 0);
    }
    Bench::print("search, nobody answers", runs);
    return 0;
}
