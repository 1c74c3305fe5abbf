#pragma once

#include "devices/protocol.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace Bridge {
class SetAllowance;
}

namespace Ztctl {

// What the tool tells its caller by its exit code.
enum Exit : int {
    Done = 0,
    Refused = 1,    // the controller answered with a code that refuses the request
    Usage = 2,      // the command line, or a value it carries, cannot be carried out
    LinkFailed = 3, // no answer, a closed or refused connection, a refused password
    Differs = 4,    // job diff: the controller differs from the job; audit verify: the trail does not hold
    NotVerified = 5, // job apply: applied, but what was read back differs from the job
    NotRecorded = 6, // a change not sent: the audit trail cannot be written
};

// Each exit code in the words the tool's help gives it, in order.
inline constexpr std::array<std::pair<Exit, const char *>, 7> exitMeanings{{
    {Done, "done"},
    {Refused, "the controller refused a request (its code in the message)"},
    {Usage, "usage: the command line cannot be carried out; nothing was sent"},
    {LinkFailed, "the link failed: no answer, connection closed or refused, wrong password"},
    {Differs, "job diff: the controller differs; audit verify: the trail does not hold"},
    {NotVerified, "job apply: applied, but the controller differs from the job afterwards"},
    {NotRecorded, "a change was not sent: the audit trail cannot be written"},
}};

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
        // fields they may set (--allow-set, read once with the command line; none when null).
        bool acceptCommands = false;
        QString jobs;
        std::shared_ptr<const Bridge::SetAllowance> allowSet;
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
