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
using Status = ControllerSession::Status;

// What a controller's thread tells: its state, or why it has none.
struct Report {
    std::size_t target = 0;
    QString name;
    std::optional<Status> status; // set while the controller answers
    QString error;                // worded as on the terminal; empty while it answers
};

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

// One thread per controller, each with a session of its own created on it, and the reports
// they hand back under a lock. Signals are held before the threads start, which take the
// hold over, so that SIGINT and SIGTERM reach only the wait of the main thread.
class Line
{
public:
    Line(const Invocation &call, const QString &password, const std::vector<Target> &targets, bool watching)
    {
        hold.emplace();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            threads.emplace_back(QThread::create([this, &call, password, target = targets[i], i, watching] {
                askOne(call, password, target, i, watching);
            }));
            threads.back()->start();
        }
    }
    ~Line()
    {
        stop();
        join();
        hold.reset();
    }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // Sleeps up to `wait`; true when SIGINT or SIGTERM came meanwhile.
    bool interrupted(std::chrono::milliseconds wait) { return hold->wait(wait); }

    // The reports handed back since the last call, in the order they came.
    std::vector<Report> take()
    {
        const std::lock_guard<std::mutex> locked(mutex);
        return std::exchange(reports, {});
    }

    // Every thread logs out and ends; a poll under way is finished first.
    void stop()
    {
        const std::lock_guard<std::mutex> locked(mutex);
        stopping = true;
        wake.notify_all();
    }

    void join()
    {
        for (const std::unique_ptr<QThread> &thread : threads)
            thread->wait();
    }

private:
    void post(const Report &report)
    {
        const std::lock_guard<std::mutex> locked(mutex);
        reports.push_back(report);
    }

    // Waits up to `time` between polls; true once the line is stopped.
    bool stopped(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> locked(mutex);
        return wake.wait_for(locked, time, [this] { return stopping; });
    }

    // On the controller's own thread: login, name, status (until stopped, when watching),
    // logout. Tells the first status and, when watching, each change, then the failure
    // that ends it.
    void askOne(const Invocation &call, const QString &password, const Target &target, std::size_t index,
                bool watching)
    {
        ControllerSession controller;
        configure(controller, call);
        Report report{index, target.name, std::nullopt, QString()};
        const auto failed = [&](const Devices::LinkError &error, const Circumstance &around) {
            report.status.reset();
            report.error = terminalText(error, around);
            post(report);
        };
        const Devices::Outcome<void> loggedIn = controller.connectTcp(target.address, call.port, password);
        if (!loggedIn)
            return failed(loggedIn.error(), loginCircumstance(loggedIn.error(), target.address, call.port));
        // The row names the controller already.
        if (const Devices::Outcome<ControllerSession::Identity> identity = controller.identity(); !identity) {
            failed(identity.error(), {});
        } else {
            report.name = identity->deviceName;
            for (;;) {
                const Devices::Outcome<Status> now = controller.status();
                if (!now) {
                    failed(now.error(), {});
                    break;
                }
                if (watchedChange(report.status, *now)) {
                    report.status = *now;
                    post(report);
                }
                if (!watching || stopped(call.interval))
                    break;
            }
        }
        // The controller's answers are told; a logout it did not take changes none of them.
        [[maybe_unused]] const Devices::Outcome<void> out = controller.logout();
    }

    std::optional<SignalHold> hold;
    std::vector<std::unique_ptr<QThread>> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Report> reports;
    bool stopping = false;
};

// A controller as a row of the overview and a line of the watch: its name and address,
// whether it answers, its status while it does, the error once it does not.
QJsonObject rowJson(const Target &target, const Report &report, QStringList &fields)
{
    QJsonObject json;
    if (report.status)
        describeStatus(*report.status, fields, json);
    json.insert(QStringLiteral("name"), report.name);
    json.insert(QStringLiteral("address"), target.address);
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

void eachController(const Invocation &call, const QString &password, const std::vector<Target> &targets,
                    const LineWork &work, const LineFailure &failed)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back(QThread::create([&call, &password, &work, &failed, target = targets[i], i] {
            ControllerSession controller;
            configure(controller, call);
            const Devices::Outcome<void> loggedIn = controller.connectTcp(target.address, call.port, password);
            if (!loggedIn)
                return failed(i, terminalText(loggedIn.error(), loginCircumstance(loggedIn.error(), target.address, call.port)));
            if (const Devices::Outcome<ControllerSession::Identity> identity = controller.identity(); !identity)
                failed(i, terminalText(identity.error()));
            else
                work(i, controller, identity->deviceName);
            [[maybe_unused]] const Devices::Outcome<void> out = controller.logout();
        }));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
}

int prepareLine(CommandRun &s, QString &password, std::vector<Target> &targets)
{
    const std::optional<QString> secret = s.password();
    if (!secret)
        return Usage;
    password = *secret;
    targets = lineTargets(s.invocation());
    if (targets.empty()) {
        s.tell(QStringLiteral("no controller found by the search, and no --host given"));
        return LinkFailed;
    }
    return Done;
}

int runStatusAll(CommandRun &s)
{
    QString password;
    std::vector<Target> targets;
    if (const int failed = prepareLine(s, password, targets))
        return failed;
    std::vector<Report> rows(targets.size());
    {
        Line line(s.invocation(), password, targets, false);
        line.join();
        for (Report &report : line.take())
            rows[report.target] = std::move(report);
    }

    QJsonArray json;
    std::vector<QStringList> cells{
        {"NAME", "ADDRESS", "ONLINE", "PRINTING", "FILE", "COUNT", "TIME", "DATE", "ERROR"}};
    bool allAnswered = true;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Report &r = rows[i];
        QStringList unused;
        json.append(rowJson(targets[i], r, unused));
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
    if (s.invocation().json)
        s.printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    else
        s.print(table(cells), {});
    return allAnswered ? Done : LinkFailed;
}

int runWatchAll(CommandRun &s)
{
    // Held before the search, whose sockets may start threads of Qt's own: a thread that
    // does not hold them could take SIGTERM and end the process without a logout.
    const SignalHold early;
    QString password;
    std::vector<Target> targets;
    if (const int failed = prepareLine(s, password, targets))
        return failed;
    Line line(s.invocation(), password, targets, true);
    // Reports are looked for this often while the main thread waits for an interrupt.
    const std::chrono::milliseconds look = std::min(s.invocation().interval, std::chrono::milliseconds(20));
    std::size_t silent = 0;
    while (!line.interrupted(look)) {
        for (const Report &report : line.take()) {
            QStringList fields;
            const QJsonObject json = rowJson(targets[report.target], report, fields);
            QStringList words{QStringLiteral("name=") + report.name,
                              QStringLiteral("address=") + targets[report.target].address};
            if (report.status)
                words += fields;
            else
                words << QStringLiteral("online=false") << QStringLiteral("error=") + report.error;
            // A reader of the output that has gone ends the watch, as for one controller.
            if (!s.print({words.join(u' ')}, json))
                return Done;
            silent += report.status ? 0 : 1;
        }
        // With every controller silent there is nothing left to watch.
        if (silent == targets.size())
            return LinkFailed;
    }
    return Done;
}

} // namespace Ztctl
