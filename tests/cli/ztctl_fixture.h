#pragma once

// ztctl as a script runs it: a process against the simulated controller, its output, exit
// code and errors, and what reached the controller.
#include "tests/app/window_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace ZtctlTest {

inline constexpr char Password[] = "zt"; // the simulator's

struct Run {
    bool finished = false; // ended on its own, not killed by a signal
    int code = -1;
    QString out;
    QString err;
};

inline QProcessEnvironment environmentWith(const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ZTCTL_PASSWORD"));
    if (!password.isNull())
        env.insert(QStringLiteral("ZTCTL_PASSWORD"), password);
    return env;
}

inline QString ztctlBin()
{
    return qEnvironmentVariable("ZTCTL_BIN");
}

// Runs ztctl to its end, stdin empty (no terminal, so nothing is ever prompted for).
inline Run ztctl(const QStringList &args, const QProcessEnvironment &env = environmentWith(QLatin1String(Password)))
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ztctlBin(), args);
    Run run;
    if (!p.waitForStarted(10000))
        return run;
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.finished = p.exitStatus() == QProcess::NormalExit;
    run.code = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

inline QString describe(const Run &run)
{
    return QStringLiteral("exit %1%2\nstdout: %3\nstderr: %4")
        .arg(run.code)
        .arg(run.finished ? QString() : QStringLiteral(" (killed)"), run.out, run.err);
}

// Where ztctl finds the simulator's controller at `host` over TCP.
inline QStringList atHost(ZtSim::Simulator *sim, const QString &host)
{
    return {QStringLiteral("--host"), host, QStringLiteral("--port"), QString::number(sim->tcpPort()),
            QStringLiteral("--discovery-port"), QString::number(sim->udpPort()), QStringLiteral("--timeout"),
            QStringLiteral("2000")};
}

// ztsim on a thread of its own, on loopback with free ports, its clock fixed.
class Sim : public WindowTest::Sim
{
public:
    explicit Sim(int controllers = 1, const QString &serialLink = QString(),
                 const QString &password = QLatin1String(Password))
        : WindowTest::Sim(controllers, serialLink, 40, password)
    {
        if (ok())
            (*this)->setClock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)));
    }

    // Where ztctl finds controller 0 over TCP.
    QStringList at() { return at(operator->()); }
    static QStringList at(ZtSim::Simulator *sim) { return atHost(sim, QStringLiteral("127.0.0.1")); }
    QStringList at(const QString &host) { return atHost(operator->(), host); }
};
// What the controller receives of one TCP session: the request before the login, the
// login (masked in the transcript), the requests, the logout.
inline QStringList tcpSession(const QStringList &requests)
{
    QStringList all{QStringLiteral("udp REQ:MAC#"), QStringLiteral("tcp CMD:C;***#")};
    for (const QString &r : requests)
        all << QStringLiteral("tcp ") + r;
    return all << QStringLiteral("tcp CMD:D#");
}

// What ztctl asks before the first change of a run: the controller's version and name, for
// the trail's entries to name it.
inline const QStringList NameRead{QStringLiteral("REQ:version#"), QStringLiteral("REQ:device name#")};

// Where ztctl searches the simulator's controllers, on loopback only.
inline QStringList line(Sim &sim)
{
    return {QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"), QStringLiteral("--discovery-port"),
            QString::number(sim->udpPort()), QStringLiteral("--port"), QString::number(sim->tcpPort()),
            QStringLiteral("--timeout"), QStringLiteral("2000")};
}

// Lets the controller at `host` print until it has counted some, and stops it; its count.
inline int printSome(Sim &sim, const QString &host)
{
    if (ztctl(sim.at(host) + QStringList{"start"}).code != 0)
        return -1;
    int count = 0;
    for (int tries = 0; count == 0 && tries < 100; ++tries) {
        const Run run = ztctl(sim.at(host) + QStringList{"status", "--json"});
        count = QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("printCount")).toInt(-1);
    }
    if (ztctl(sim.at(host) + QStringList{"stop"}).code != 0)
        return -1;
    // Read again once stopped: a print may have been counted meanwhile.
    const Run after = ztctl(sim.at(host) + QStringList{"status", "--json"});
    return QJsonDocument::fromJson(after.out.toUtf8()).object().value(QStringLiteral("printCount")).toInt(-1);
}

inline QString compactJson(const QString &text)
{
    return QString::fromUtf8(QJsonDocument::fromJson(text.toUtf8()).toJson(QJsonDocument::Compact));
}

} // namespace ZtctlTest
