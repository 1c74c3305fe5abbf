#pragma once

// What the benchmark tables share: a blocking POSIX client as the floor, ztsim started as a
// process of its own, and the rows of a table printed alike.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Bench {

inline constexpr char Password[] = "zt";
inline constexpr char StatusRequest[] = "REQ:status#";
inline constexpr int PollMs = 25;

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// The value that `share` of them do not exceed (nearest rank).
inline double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = size_t(std::ceil(share * double(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

// ---------------------------------------------------------------------------------
// The floor: a blocking client on plain sockets, as small as a client can be.

class RawClient
{
public:
    RawClient() = default;
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open(const QString &host, quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        return exchange(std::string("CMD:C;") + Password + "#") == "RES:10#";
    }
    bool send(const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    // Until the text ends in "#" and, unless `anyHash`, holds the result message.
    std::string receive(bool anyHash = false)
    {
        std::string reply;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return reply;
            reply.append(buffer, size_t(n));
            if (reply.back() == '#' && (anyHash || reply.find("RES") != std::string::npos))
                return reply;
        }
    }
    std::string exchange(const std::string &request)
    {
        return send(request.data(), request.size()) ? receive() : std::string();
    }

private:
    int fd = -1;
    char buffer[65536];
};

// ---------------------------------------------------------------------------------
// ztsim

// Starts ztsim with free ports and the given arguments, and reads the ports it took from
// the line it prints when it listens.
inline bool startZtsim(QProcess &sim, const QString &path, const QStringList &arguments, quint16 &tcpPort,
                       quint16 &udpPort)
{
    sim.setProgram(path);
    sim.setArguments(arguments);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench: ztsim did not start (%s)\n", qPrintable(path));
        return false;
    }
    const QString line = QString::fromLocal8Bit(sim.readLine());
    const auto m = QRegularExpression(QStringLiteral("tcp [0-9.]+:([0-9]+) udp ([0-9]+)")).match(line);
    if (!m.hasMatch())
        return false;
    tcpPort = quint16(m.captured(1).toUInt());
    udpPort = quint16(m.captured(2).toUInt());
    return true;
}

// ---------------------------------------------------------------------------------
// Child processes

// What a side of the table, run as this program again with `arguments` so that its CPU time
// and memory are its own, printed on its standard output; none when it failed or ran past
// `boundSeconds`.
inline std::optional<QByteArray> childOutput(const QString &self, const QStringList &arguments, int boundSeconds)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, arguments);
    if (!p.waitForFinished(boundSeconds * 1000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench: %s failed\n", qPrintable(arguments.join(u' ')));
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// ---------------------------------------------------------------------------------
// The table

struct TableOptions {
    QString ztsim;
    bool quick = false;
    QString only{}; // the rows whose name holds it; all when empty
};

// "--ztsim PATH", "--quick" and "--only TEXT"; ztsim is the build's own when none is given.
inline TableOptions tableOptions(const QStringList &arguments)
{
    TableOptions o{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../sim/ztsim"))};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--ztsim") && i + 1 < arguments.size())
            o.ztsim = arguments.at(++i);
        else if (arguments.at(i) == QLatin1String("--quick"))
            o.quick = true;
        else if (arguments.at(i) == QLatin1String("--only") && i + 1 < arguments.size())
            o.only = arguments.at(++i);
    }
    return o;
}

struct Row {
    QString what;
    QString unit;
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> ratios;
    QString goal;
    bool floorOverOurs = false; // a rate: the ratio tells how much slower than the floor
    int decimals = 2;
};

inline void add(Row &row, double ours, double floor)
{
    row.ours.push_back(ours);
    row.floor.push_back(floor);
    row.ratios.push_back(row.floorOverOurs ? floor / ours : ours / floor);
}

inline void printRow(const Row &r)
{
    if (r.ratios.empty()) {
        std::printf("| %-46s | %16s | %16s | %-20s | %-6s |\n", qPrintable(r.what), "n/a", "n/a", "not measured",
                    qPrintable(r.goal));
        return;
    }
    const auto [lo, hi] = std::minmax_element(r.ratios.begin(), r.ratios.end());
    const QString ours = QString::number(median(r.ours), 'f', r.decimals) + u' ' + r.unit;
    const QString floor = QString::number(median(r.floor), 'f', r.decimals) + u' ' + r.unit;
    const QString ratio = QStringLiteral("%1 (%2-%3, n=%4)")
                              .arg(median(r.ratios), 0, 'f', 3)
                              .arg(*lo, 0, 'f', 2)
                              .arg(*hi, 0, 'f', 2)
                              .arg(r.ratios.size());
    std::printf("| %-46s | %16s | %16s | %-20s | %-6s |\n", qPrintable(r.what), qPrintable(ours), qPrintable(floor),
                qPrintable(ratio), qPrintable(r.goal));
}

inline void printTable(const std::vector<Row> &rows)
{
    std::printf("| %-46s | %16s | %16s | %-20s | %-6s |\n", "figure", "Dravolink", "floor", "ratio median (range)",
                "goal");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(18, '-').c_str(),
                std::string(18, '-').c_str(), std::string(22, '-').c_str(), std::string(8, '-').c_str());
    for (const Row &r : rows)
        printRow(r);
}

// Wall milliseconds of `work`.
template <typename Work>
double msOf(Work work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Both sides of one round, the one that goes first changing every round.
inline void sideBySide(int round, const std::function<void()> &a, const std::function<void()> &b)
{
    if (round % 2 == 0) {
        a();
        b();
    } else {
        b();
        a();
    }
}

} // namespace Bench
