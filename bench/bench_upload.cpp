// Wall and CPU time of SendFile over loopback TCP for a few file sizes, against a minimal
// controller thread that takes the announcement, gives the go-ahead, reads the data and answers.
#include "bench/bench_support.h"
#include "devices/zt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Collects one message byte by byte into text, '#' included, and stops at the first '#'; it
// returns false if the peer closes or a read fails before any '#' arrives.
bool readUntilHash(int fd, QByteArray &text)
{
    text.clear();
    char c = 0;
    while (::read(fd, &c, 1) == 1) {
        text.append(c);
        if (c == '#')
            return true;
    }
    return false;
}

// Discards exactly count bytes from the socket in chunks of at most 64 KiB; it returns false if
// the stream ends early, and returns true at once for a count of zero or less.
bool readCount(int fd, qint64 count)
{
    char buffer[65536];
    while (count > 0) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(count, sizeof buffer)));
        if (n <= 0)
            return false;
        count -= n;
    }
    return true;
}

// Login and its acceptance, then for every announcement: go-ahead, the announced bytes, a success reply.
void controller(int listenFd)
{
    // Only this one connection is served, and the loop below keeps using it for every upload of
    // the run.
    const int fd = ::accept(listenFd, nullptr, nullptr);
    QByteArray text;
    // The first message is taken as the login whatever its text, and RES:10# is the reply that
    // Connect must see as acceptance.
    if (fd < 0 || !readUntilHash(fd, text) || ::write(fd, "RES:10#", 7) != 7)
        return;
    while (readUntilHash(fd, text)) {
        // The announced length is the text after the last ';' with its closing '#' chopped off, so
        // "...;65536#" gives 65536; text that is not a number gives 0.
        const qint64 length = text.mid(text.lastIndexOf(';') + 1).chopped(1).toLongLong();
        if (::write(fd, "FIL:G#", 6) != 6 || !readCount(fd, length) || ::write(fd, "RES:0#", 6) != 6)
            break;
    }
    ::close(fd);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = Bench::rounds(argc, argv);

    const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the system choose a free loopback port, and getsockname writes the
    // chosen port back into addr.
    if (::bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listenFd, 1) != 0
        || ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 1;
    const quint16 port = ntohs(addr.sin_port);
    std::thread peer(controller, listenFd);

    Devices::ZT link;
    link.setReporter([](const Devices::LinkError &e) { std::fprintf(stderr, "%s\n", qPrintable(Devices::describe(e))); });
    Devices::Timeouts bounds;
    bounds.macAnswer = std::chrono::milliseconds(1);
    link.setTimeouts(bounds);
    Devices::Endpoints endpoints;
    endpoints.macPort = port;
    link.setEndpoints(endpoints);
    if (link.Connect(true, QStringLiteral("127.0.0.1"), port, QStringLiteral("pw")) != Devices::Protocol::LoginAccepted)
        return 1;

    QTemporaryDir dir;
    // The sizes are 1 KiB, 64 KiB, 1 MiB and 8 MiB, each written to the same path, which is
    // overwritten with that many 'x' bytes.
    for (const qint64 size : {qint64(1024), qint64(64 * 1024), qint64(1024 * 1024), qint64(8 * 1024 * 1024)}) {
        const QString path = dir.filePath(QStringLiteral("bench.zt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size)
            return 1;
        file.close();
        std::vector<double> wall;
        double cpu = 0;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            const double before = Bench::cpuMs();
            if (link.SendFile(path) != 0)
                return 1;
            cpu += Bench::cpuMs() - before;
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(wall.begin(), wall.end());
        // With 5 rounds the sorted index 2 is the true middle, and with an even count this takes
        // the upper of the two middle values.
        const double median = wall[wall.size() / 2];
        // Throughput is size in MiB over the median in seconds, so 1 MiB sent in 2 ms prints 500.0
        // MiB/s, and CPU is the mean per send.
        std::printf("%8lld bytes  runs %d  wall median %8.2f ms (%7.1f MiB/s)  cpu mean %7.2f ms\n",
                    static_cast<long long>(size), rounds, median, double(size) / (1 << 20) / (median / 1e3),
                    cpu / rounds);
    }
    link.Disconnect();
    // join waits for the controller thread, whose loop ends only when a read or write on its
    // socket fails.
    peer.join();
    ::close(listenFd);
    return 0;
}
