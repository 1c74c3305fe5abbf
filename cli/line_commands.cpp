#include "cli/line_commands.h"

#include "cli/record_text.h"
#include "cli/terminal.h"
#include "devices/discovery.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Ztctl {

namespace {

using Devices::ControllerSession;
using Devices::ControllerState;
using Link = ControllerState::Link;
using Status = ControllerSession::Status;

// What a controller's row or line shows: its state, or why it has none.
struct Report {
    QString name;
    std::optional<Status> status; // set while the controller answers
    QString error;                // worded as on the terminal; empty while it answers
};

bool answering(const ControllerState &state)
{
    return state.online() && state.status;
}

// Not connected, and why is known: the connection or the login failed, or the link was lost.
bool failedLink(const ControllerState &state)
{
    return state.link == Link::Disconnected && state.failure;
}

// A watch's failure as the terminal words it. Until the controller has been online since the
// last connection tried, what failed was the connection or the login.
QString failureText(const ControllerState &state, bool wasOnline, const QString &address, quint16 port)
{
    if (!state.failure)
        return state.error;
    return terminalText(*state.failure, wasOnline ? Circumstance{} : loginCircumstance(*state.failure, address, port));
}

} // namespace

std::vector<Target> lineTargets(const Invocation &call)
{
    std::map<quint32, Target> byAddress;
    Devices::Discovery search;
    search.endpoints = call.endpoints;
    for (const Devices::Discovery::Found &found : search.search()) {
        const QHostAddress address(found.IP);
        byAddress[address.toIPv4Address()] = {address.toString(), found.Name};
    }
    for (const QString &host : call.hosts) {
        const QHostAddress address(host);
        // A controller the search found keeps the name it answered with.
        byAddress.try_emplace(address.toIPv4Address(), Target{address.toString(), QString()});
    }
    std::vector<Target> targets;
    for (auto &[key, target] : byAddress)
        targets.push_back(std::move(target));
    return targets;
}

namespace {

// A controller as a row of the overview and a line of the watch: its name and address,
// whether it answers, its status while it does, the error once it does not.
QJsonObject rowJson(const QString &address, const Report &report, QStringList &fields)
{
    QJsonObject json;
    if (report.status)
        describeStatus(*report.status, fields, json);
    json.insert(QStringLiteral("name"), report.name);
    json.insert(QStringLiteral("address"), address);
    json.insert(QStringLiteral("online"), bool(report.status));
    json.insert(QStringLiteral("error"), report.error.isEmpty() ? QJsonValue() : QJsonValue(report.error));
    return json;
}

} // namespace

QStringList table(const std::vector<QStringList> &rows)
{
    std::vector<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c + 1 < row.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], row[c].size());
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c + 1 < row.size(); ++c)
            line += row[c].leftJustified(widths[std::size_t(c)] + 2);
        lines << line + row.back();
    }
    return lines;
}

bool eachController(const Invocation &call, SignalHold &hold, const QString &password,
                    const std::vector<Target> &targets, const LineWork &work, const LineFailure &failed)
{
    LineWatch line(call, password, targets, LineWatch::Once);
    struct Progress {
        bool working = false; // the work is on its way to the controller's thread
        bool done = false;
        QString error;        // the last failure told while the work was on its way
    };
    std::vector<Progress> progress(targets.size());
    std::size_t left = targets.size();
    const auto finish = [&](std::size_t i) {
        progress[i].done = true;
        if (--left == 0)
            line.quit();
    };
    QObject::connect(&line.engine(), &Devices::Line::changed, &line.engine(),
                     [&](std::size_t i, const ControllerState &state) {
        Progress &p = progress[i];
        if (p.done || !failedLink(state))
            return;
        p.error = failureText(state, false, targets[i].address, call.port);
        // A failure after the connection is the work's to report: it is told after this.
        if (p.working)
            return;
        failed(i, p.error);
        finish(i);
    });
    QObject::connect(&line.engine(), &Devices::Line::connected, &line.engine(), [&](std::size_t i) {
        Progress &p = progress[i];
        if (p.done || p.working)
            return;
        p.working = true;
        line.engine().run(
            i,
            [&work, i](ControllerSession *online) {
                if (!online)
                    return false;
                // Asked by the watch at the connection.
                const std::optional<ControllerSession::Identity> identity = online->known().identity;
                work(i, *online, identity ? identity->deviceName : QString());
                return true;
            },
            [&, i](bool ran) {
                if (!ran)
                    failed(i, progress[i].error);
                finish(i);
            });
    });
    if (!targets.empty() && line.exec(hold, false))
        return false;
    return true;
}

int prepareLine(CommandRun &s, LineStart &line)
{
    const std::optional<QString> secret = s.password();
    if (!secret)
        return Usage;
    line.password = *secret;
    line.targets = lineTargets(s.invocation());
    if (line.targets.empty()) {
        s.tell(QStringLiteral("no controller found by the search, and no --host given"));
        return LinkFailed;
    }
    return Done;
}

int runStatusAll(CommandRun &s)
{
    LineStart start;
    if (const int failed = prepareLine(s, start))
        return failed;
    const std::vector<Target> &targets = start.targets;
    const Invocation &call = s.invocation();
    std::vector<std::optional<Report>> rows(targets.size());
    {
        LineWatch line(call, start.password, targets, LineWatch::Once);
        std::size_t left = targets.size();
        // The first answer of each controller, or why there is none.
        QObject::connect(&line.engine(), &Devices::Line::changed, &line.engine(),
                     [&](std::size_t i, const ControllerState &state) {
            if (rows[i] || state.link == Link::Connecting)
                return;
            Report &r = rows[i].emplace(Report{state.name.isEmpty() ? targets[i].name : state.name, {}, {}});
            if (answering(state))
                r.status = state.status;
            else
                r.error = failureText(state, state.online(), targets[i].address, call.port);
            if (--left == 0)
                line.quit();
        });
        // Interrupted, every controller is logged out before the signal takes its effect.
        if (line.exec(start.hold, false))
            return LinkFailed;
    }

    QJsonArray json;
    std::vector<QStringList> cells{
        {"NAME", "ADDRESS", "ONLINE", "PRINTING", "FILE", "COUNT", "TIME", "DATE", "ERROR"}};
    bool allAnswered = true;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Report &r = *rows[i];
        QStringList unused;
        json.append(rowJson(targets[i].address, r, unused));
        allAnswered = allAnswered && r.status;
        const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
        const QString none = QStringLiteral("-");
        cells.push_back({orDash(r.name), targets[i].address, r.status ? QStringLiteral("yes") : QStringLiteral("no"),
                         r.status ? (r.status->printActive ? QStringLiteral("yes") : QStringLiteral("no")) : none,
                         r.status ? orDash(r.status->selectedFile) : none,
                         r.status ? QString::number(r.status->printCount) : none,
                         r.status ? orDash(r.status->sysTime.time) : none,
                         r.status ? orDash(r.status->sysTime.date) : none, orDash(r.error)});
    }
    if (call.json)
        s.printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    else
        s.print(table(cells), {});
    return allAnswered ? Done : LinkFailed;
}

int runWatchAll(CommandRun &s)
{
    LineStart start;
    if (const int failed = prepareLine(s, start))
        return failed;
    const std::vector<Target> &targets = start.targets;
    const Invocation &call = s.invocation();
    LineWatch line(call, start.password, targets, call.interval);
    // What each controller's lines have said so far.
    struct Shown {
        std::optional<Status> status; // while online
        bool offline = false;         // its last line said online=false
    };
    std::vector<Shown> shown(targets.size());
    QObject::connect(&line.engine(), &Devices::Line::changed, &line.engine(),
                     [&](std::size_t i, const ControllerState &state) {
        Shown &was = shown[i];
        QStringList lines;
        Report report{state.name.isEmpty() ? targets[i].name : state.name, {}, {}};
        const QString prefix = QStringLiteral("name=%1 address=%2 ").arg(report.name, targets[i].address);
        if (answering(state)) {
            // A refused poll leaves the last status standing; only what a line shows counts.
            if (!was.offline && !watchedChange(was.status, *state.status))
                return;
            // Back after it stopped answering: said on a line of its own, then its status.
            if (was.offline && !call.json)
                lines << prefix + QStringLiteral("online=true");
            was.offline = false;
            was.status = report.status = state.status;
        } else if (failedLink(state)) {
            if (was.offline)
                return; // told once, until it answers again
            report.error = failureText(state, was.status.has_value(), targets[i].address, call.port);
            was.offline = true;
            was.status.reset();
        } else {
            return;
        }
        QStringList fields;
        const QJsonObject json = rowJson(targets[i].address, report, fields);
        if (report.status)
            lines << prefix + fields.join(u' ');
        else
            lines << prefix + QStringLiteral("online=false error=") + report.error;
        // A reader of the output that has gone ends the watch, as for one controller.
        if (!s.print(lines, json))
            line.quit();
    });
    line.exec(start.hold, true);
    return Done;
}

} // namespace Ztctl
