#pragma once

#include "devices/protocol.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Ztctl {

// What the tool tells its caller by its exit code.
enum Exit : int {
    Done = 0,
    Refused = 1,    // the controller answered with a code that refuses the request
    Usage = 2,      // the command line, or a value it carries, cannot be carried out
    LinkFailed = 3, // no answer, a closed or refused connection, a refused password
    Differs = 4,    // job diff: the controller differs from the job
    NotVerified = 5, // job apply: applied, but what was read back differs from the job
    NotRecorded = 6, // a change not sent: the audit trail cannot be written
};

// One run of the tool as its command line asks for it.
struct Invocation {
    QString command;       // "status", "object set", ...
    QStringList arguments; // what follows the command
    QString host;          // TCP with login when set
    QStringList hosts;     // every --host; more than one only with `all`
    bool all = false;      // status, watch, job diff, job apply: every controller found and every --host
    QString serial;        // a COMn name or a device path when set
    quint16 port = Devices::Protocol::TcpPort;
    Devices::Endpoints endpoints;
    QString passwordFile;
    bool json = false;
    std::chrono::milliseconds timeout{5000};
    std::chrono::milliseconds interval{100};
    bool intervalGiven = false;
    // job: the name a saved job gets, an existing file overwritten, an apply that only reads.
    QString jobName;
    bool force = false;
    bool dryRun = false;
    // audit: the trail (else the default one), and which of its entries are shown.
    QString auditLog;
    // Why the run changes its controllers, written with each change.
    QString reason;
    QDateTime since;
    QString controller;

    // publish: the broker and what goes to it.
    struct Mqtt {
        QString host;
        quint16 port = 1883;
        QString topicPrefix = QStringLiteral("zt");
        std::chrono::seconds heartbeat{60};
        QString clientId; // empty: "ztctl-" and the host name
        QString user;
        QString passwordFile; // else ZTCTL_MQTT_PASSWORD
        QString caFile;
        // Orders from the broker: taken at all, the folder of the jobs they may name, and the
        // fields they may set (KIND.FIELD,...; checked when read).
        bool acceptCommands = false;
        QString jobs;
        QString allowSet;
    } mqtt;
};

// The command line read: an invocation to run, or the exit code of a run that is over
// (help shown, or a usage error told on stderr).
struct Parsed {
    std::optional<Invocation> run;
    int exitCode = Done;
};

Parsed parseCommandLine(const QStringList &arguments);

} // namespace Ztctl
