/*
 * Carries out the job commands: save reads a controller's setup and writes it to a job file, diff
 * compares a job file with a controller, and apply sends a job and reads the controller back. Diff
 * and apply work on the one controller that CommandRun opens, or, with `all`, go through
 * runJobOnLine. That function prepares the line, visits each target with eachController, fills one
 * Row per target, and prints a table or one JSON array. exitFor turns a Report's result into the
 * tool's exit code, and resultWord turns it into the word that is shown.
 */
#include "cli/job_commands.h"

#include "cli/line_commands.h"
#include "jobs/changeover.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>

namespace Ztctl {

namespace {

using Devices::ControllerSession;
using Jobs::Report;
using Jobs::Result;

// The job file named by the command, or the usage error told.
std::optional<Jobs::Job> loadJob(CommandRun &s)
{
    // The first argument is the job path; when it cannot be read, the text that says why becomes
    // the usage error.
    std::variant<Jobs::Job, QString> read = Jobs::readJob(s.invocation().arguments.at(0));
    if (const QString *why = std::get_if<QString>(&read)) {
        s.usage(*why);
        return std::nullopt;
    }
    return std::get<Jobs::Job>(std::move(read));
}

// Matches and Verified both count as done. A refusal is reported as NotRecorded only when its
// error kind says the audit trail could not be written. Failed reaches the return after the switch
// and becomes LinkFailed.
int exitFor(const Report &report)
{
    switch (report.result) {
    case Result::Matches:
    case Result::Verified:
        return Done;
    case Result::Differs:
        return Differs;
    case Result::NotVerified:
        return NotVerified;
    case Result::Refused:
        return report.error && report.error->kind == Devices::LinkError::Kind::NotRecorded ? int(NotRecorded)
                                                                                           : int(Refused);
    case Result::Failed:
        break;
    }
    return LinkFailed;
}

QString resultWord(const Report &report, bool applying)
{
    switch (report.result) {
    case Result::Matches:
        return QStringLiteral("matches");
    case Result::Differs:
        return QStringLiteral("differs");
    case Result::Verified:
        // A started report adds "printing" to a verified apply.
        return report.started ? QStringLiteral("applied, verified, printing") : QStringLiteral("applied, verified");
    case Result::NotVerified:
        return QStringLiteral("differs after apply");
    case Result::Refused:
        return QStringLiteral("refused");
    case Result::Failed:
        break;
    }
    // A Failed report reads "failed" for an apply and "offline" for a diff.
    return applying ? QStringLiteral("failed") : QStringLiteral("offline");
}

QJsonArray differencesJson(const Report &report)
{
    QJsonArray list;
    for (const Jobs::Difference &d : report.differences)
        list.append(d.json());
    return list;
}

// What one controller's diff or apply came to, as one JSON object.
QJsonObject reportJson(const Jobs::Job &job, const QString &name, const QString &address, const Report &report,
                       const QString &error, bool applying)
{
    // "matches" also needs an empty error text, so a Verified report given an error text is
    // written as false.
    const bool matches = report.result == Result::Matches || report.result == Result::Verified;
    QJsonObject json{{QStringLiteral("name"), name},
                     {QStringLiteral("address"), address},
                     {QStringLiteral("job"), job.name},
                     {QStringLiteral("matches"), matches && error.isEmpty()},
                     {QStringLiteral("differences"), differencesJson(report)}};
    // These fields are for an apply only; an empty error becomes JSON null rather than an empty
    // string.
    if (applying) {
        json.insert(QStringLiteral("result"), resultWord(report, true));
        json.insert(QStringLiteral("started"), report.started);
        json.insert(QStringLiteral("sent"), QJsonArray::fromStringList(report.actions));
        json.insert(QStringLiteral("error"), error.isEmpty() ? QJsonValue() : QJsonValue(error));
    }
    return json;
}

// One controller's row of a line run: what came of it, or why nothing did.
struct Row {
    QString name;
    std::optional<Report> report;
    QString error;
};

int runJobOnLine(CommandRun &s, const Jobs::Job &job, bool applying)
{
    LineStart start;
    if (const int failed = prepareLine(s, start))
        return failed;
    const std::vector<Target> &targets = start.targets;
    const Invocation &call = s.invocation();
    // The rows are sized up front so that each callback writes only its own index i, whichever of
    // the two runs for that target.
    std::vector<Row> rows(targets.size());
    const bool finished = eachController(
        call, start.hold, start.password, targets,
        [&](std::size_t i, ControllerSession &controller, const QString &name) {
            // The scope is built from this controller's recorder and the run's --reason, and it
            // lasts only for this controller's diff or apply.
            const Devices::ChangeSourceScope source(controller.recorder(), {QString(), call.reason});
            Report report = applying ? Jobs::apply(controller, job, {.dryRun = call.dryRun}) : Jobs::diff(controller, job);
            rows[i] = {name, std::move(report), {}};
            // A report can carry an error as well as a result; its text goes into the row's ERROR
            // cell.
            if (rows[i].report->error)
                rows[i].error = terminalText(*rows[i].report->error, {.answer = true});
        },
        [&](std::size_t i, const QString &error) { rows[i] = {targets[i].name, std::nullopt, error}; });
    // An unfinished visit means the held signal stopped it, so no table is printed.
    if (!finished)
        return LinkFailed; // the held signal ends the run

    std::vector<QStringList> cells{{"NAME", "ADDRESS", "RESULT", "DIFFERENCES", "ERROR"}};
    QStringList details;
    QJsonArray json;
    int code = Done;
    bool unreached = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // A row without a report counts as Failed, so it shows "failed" or "offline", and "-"
        // under DIFFERENCES.
        const Report report = r.report.value_or(Report{.result = Result::Failed});
        json.append(reportJson(job, r.name, targets[i].address, report, r.error, applying));
        const QString none = QStringLiteral("-");
        cells.push_back({r.name.isEmpty() ? none : r.name, targets[i].address, resultWord(report, applying),
                         r.report ? QString::number(report.differences.size()) : none, r.error.isEmpty() ? none : r.error});
        for (const Jobs::Difference &d : report.differences)
            details << targets[i].address + QStringLiteral(": ") + d.line();
        // Any unreached controller makes the whole run LinkFailed. Otherwise the highest code
        // wins: Refused (1) and Differs (4) give 4, and Differs (4) and NotVerified (5) give 5.
        if (report.result == Result::Failed)
            unreached = true;
        else
            code = std::max(code, exitFor(report));
    }
    if (call.json)
        s.printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    else
        s.print(table(cells) + details, {});
    return unreached ? int(LinkFailed) : code;
}

// The controller's name for the report: what it calls itself over TCP, its port over serial.
QString controllerName(CommandRun &s)
{
    // Over serial the name is the port. Over TCP it is the identity's device name, and it is empty
    // rather than a failure when the identity cannot be read.
    if (s.invocation().host.isEmpty())
        return s.invocation().serial;
    const Devices::Outcome<ControllerSession::Identity> identity = s.controller().identity();
    return identity ? identity->deviceName : QString();
}

QString address(const CommandRun &s)
{
    return s.invocation().host.isEmpty() ? s.invocation().serial : s.invocation().host;
}

} // namespace

int runJobSave(CommandRun &s)
{
    const Invocation &call = s.invocation();
    const QString path = call.arguments.at(0);
    // Refused before anything is read, so that the controller is not asked in vain.
    if (!call.force && QFileInfo::exists(path))
        return s.usage(QStringLiteral("%1 exists; --force overwrites it").arg(path));
    if (const int opened = s.open())
        return opened;
    const Devices::Outcome<Jobs::Setup> setup = Jobs::readSetup(s.controller(), nullptr);
    if (!setup)
        return s.fail(setup.error());
    // Without --name, the job is named after the file: "line2.job.json" gives "line2.job".
    const QString name = call.jobName.isEmpty() ? QFileInfo(path).completeBaseName() : call.jobName;
    const Jobs::Job job = Jobs::jobFromSetup(*setup, name);
    QString why;
    // writeJob is given --force again, and any reason it fails for is told as a usage error.
    if (!Jobs::writeJob(path, job, call.force, why))
        return s.usage(why);
    s.print({QStringLiteral("saved %1: print file %2, %3 objects, parameters")
                 .arg(path, job.printFile)
                 .arg(job.objects.size())},
            {{QStringLiteral("file"), path},
             {QStringLiteral("name"), job.name},
             {QStringLiteral("printFile"), job.printFile},
             {QStringLiteral("objects"), qint64(job.objects.size())}});
    return Done;
}

int runJobDiff(CommandRun &s)
{
    const std::optional<Jobs::Job> job = loadJob(s);
    if (!job)
        return Usage;
    if (s.invocation().all)
        return runJobOnLine(s, *job, false);
    if (const int opened = s.open())
        return opened;
    const QString name = controllerName(s);
    const Report report = Jobs::diff(s.controller(), *job);
    // A failed diff prints no report; the exit code comes from fail.
    if (report.error)
        return s.fail(*report.error, {.answer = true});
    QStringList lines;
    for (const Jobs::Difference &d : report.differences)
        lines << d.line();
    s.print(lines, reportJson(*job, name, address(s), report, {}, false));
    // A diff with differences exits Differs (4), so scripts can test it.
    return exitFor(report);
}

QString notVerifiedWords()
{
    return QStringLiteral("the controller differs from the job after the apply; it is left stopped");
}

int runJobApply(CommandRun &s)
{
    const std::optional<Jobs::Job> job = loadJob(s);
    if (!job)
        return Usage;
    if (s.invocation().all)
        return runJobOnLine(s, *job, true);
    if (const int opened = s.open())
        return opened;
    const QString name = controllerName(s);
    // With --dry-run the apply is given dryRun, and the report's actions then list what the apply
    // would send.
    const Report report = Jobs::apply(s.controller(), *job, {.dryRun = s.invocation().dryRun});
    // The printed lines give the actions first, then each difference after "differs: ", then the
    // verified line.
    QStringList lines = report.actions;
    for (const Jobs::Difference &d : report.differences)
        lines << QStringLiteral("differs: ") + d.line();
    if (report.result == Result::Verified)
        lines << QStringLiteral("verified: the controller matches the job");
    QString error;
    if (report.error)
        error = terminalText(*report.error, {.answer = true});
    s.print(lines, reportJson(*job, name, address(s), report, error, true));
    // The error is told apart from the printed report. When the apply was not verified and there
    // is no error, the stopped state is told instead.
    if (report.error)
        s.tell(error);
    else if (report.result == Result::NotVerified)
        s.tell(notVerifiedWords());
    return exitFor(report);
}

} // namespace Ztctl
