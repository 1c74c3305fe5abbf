// CPU time the link spends waiting 1 s for a controller that never answers, over TCP and
// over a pty. A blocking wait should cost next to nothing; a polling loop burns the full second.
#include "devices/zt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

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

Figure silentWait(Devices::ZT &link)
{
    link.SendMsg(QStringLiteral("REQ:status#"));
    QElapsedTimer wall;
    wall.start();
    const double before = cpuMs();
    const int result = link.ReceiveMsg(1000ms);
    const Figure f{cpuMs() - before, double(wall.elapsed())};
    if (result != -1)
        std::fprintf(stderr, "unexpected reply\n");
    return f;
}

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

    {
        // The kernel completes the connection from the backlog: nobody ever answers.
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost, 0);
        Devices::ZT link;
        link.setReporter([](const QString &, const QString &) {});
        link.timeouts.macAnswer = 1ms;
        link.endpoints.macPort = silent.serverPort();
        if (link.Connect(true, QStringLiteral("127.0.0.1"), silent.serverPort(), QStringLiteral("pw")) != 0)
            return 1;
        std::vector<Figure> runs;
        for (int i = 0; i < rounds; ++i)
            runs.push_back(silentWait(link));
        print("tcp, silent controller", runs);
    }
    {
        int master = -1, slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return 1;
        qputenv("DRAVOLINK_COM1", name);
        Devices::ZT link;
        link.setReporter([](const QString &, const QString &) {});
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
        std::vector<Figure> runs;
        for (int i = 0; i < rounds; ++i)
            runs.push_back(silentWait(link));
        print("serial, silent controller", runs);
        link.Disconnect();
        close(master);
        close(slave);
    }
    return 0;
}
