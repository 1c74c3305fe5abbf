// CPU time the link spends waiting 1 s for a controller that never answers, over TCP and
// over a pty. A blocking wait should cost next to nothing; a polling loop burns the full second.
#include "bench/bench_support.h"
#include "devices/zt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

Bench::Figure silentWait(Devices::ZT &link)
{
    QElapsedTimer wall;
    wall.start();
    const double before = Bench::cpuMs();
    const bool answered = link.exchange(QStringLiteral("REQ:status#"), 1000ms).ok();
    const Bench::Figure f{Bench::cpuMs() - before, double(wall.elapsed())};
    if (answered)
        std::fprintf(stderr, "unexpected reply\n");
    return f;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = Bench::rounds(argc, argv);

    {
        // The kernel completes the connection from the backlog: nobody ever answers.
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost, 0);
        Devices::ZT link;
        link.setReporter([](const Devices::LinkError &) {});
        Devices::Timeouts bounds;
        bounds.macAnswer = 1ms;
        bounds.reply = 10ms; // the login goes unanswered too; the connection stays
        link.setTimeouts(bounds);
        Devices::Endpoints endpoints;
        endpoints.macPort = silent.serverPort();
        link.setEndpoints(endpoints);
        link.Connect(true, QStringLiteral("127.0.0.1"), silent.serverPort(), QStringLiteral("pw"));
        if (!link.isOpen())
            return 1;
        std::vector<Bench::Figure> runs;
        for (int i = 0; i < rounds; ++i)
            runs.push_back(silentWait(link));
        Bench::print("tcp, silent controller", runs);
    }
    {
        int master = -1, slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return 1;
        qputenv("DRAVOLINK_COM1", name);
        Devices::ZT link;
        link.setReporter([](const Devices::LinkError &) {});
        // Answer the probe so that the port stays open, then stay silent.
        std::thread controller([master] {
            char c = 0;
            while (read(master, &c, 1) == 1 && c != '#') {
            }
            const char probeReply[] = "RES:0#";
            if (write(master, probeReply, sizeof probeReply - 1) < 0)
                std::fprintf(stderr, "pty write failed\n");
        });
        const int opened = link.Connect(false, QString(), 0, QString());
        controller.join();
        if (opened != 0)
            return 1;
        std::vector<Bench::Figure> runs;
        for (int i = 0; i < rounds; ++i)
            runs.push_back(silentWait(link));
        Bench::print("serial, silent controller", runs);
        link.Disconnect();
        close(master);
        close(slave);
    }
    return 0;
}
