/*
 * Runs the two audit subcommands against one trail file. verify checks the file and reports how
 * far it holds, as text and as JSON; show lists its entries, filtered by time and controller, as a
 * JSON array or as a table. Both resolve the file through trailPath, and both report through
 * CommandRun's print and usage.
 */
#include "cli/audit_commands.h"

#include "audit/entry_text.h"
#include "audit/reader.h"
#include "audit/trail.h"
#include "audit/verify.h"
#include "cli/line_commands.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Ztctl {

namespace {

// A positional FILE wins over --audit-log, which wins over the default path.
QString trailPath(const Invocation &call)
{
    if (!call.arguments.isEmpty())
        return call.arguments.at(0);
    return call.auditLog.isEmpty() ? Audit::Trail::defaultPath() : call.auditLog;
}

QString problemWord(Audit::Verification::Problem problem)
{
    using Problem = Audit::Verification::Problem;
    // Gives the word used both in the text line and in the JSON "problem" field. The empty return
    // only serves a value outside the enum.
    switch (problem) {
    case Problem::None: return QStringLiteral("holds");
    case Problem::Unreadable: return QStringLiteral("unreadable");
    case Problem::NotJson: return QStringLiteral("not JSON");
    case Problem::CutShort: return QStringLiteral("cut short");
    case Problem::Changed: return QStringLiteral("changed");
    case Problem::Removed: return QStringLiteral("removed");
    case Problem::Reordered: return QStringLiteral("reordered");
    case Problem::Inserted: return QStringLiteral("inserted");
    }
    return {};
}

} // namespace

int runAuditVerify(CommandRun &s)
{
    const QString path = trailPath(s.invocation());
    const Audit::Verification v = Audit::verify(path);
    // The JSON always carries file, holds, lines, lastSeq and lastHash; a failed check adds line,
    // problem and reason.
    QJsonObject json{{QStringLiteral("file"), path},
                     {QStringLiteral("holds"), v.holds()},
                     {QStringLiteral("lines"), v.lines},
                     {QStringLiteral("lastSeq"), v.lastSeq},
                     {QStringLiteral("lastHash"), QString::fromLatin1(v.lastHash)}};
    QStringList lines;
    if (v.holds()) {
        lines << QStringLiteral("%1 holds: %2 lines; last seq %3, hash %4")
                     .arg(path)
                     .arg(v.lines)
                     .arg(v.lastSeq)
                     .arg(QString::fromLatin1(v.lastHash));
    } else {
        json.insert(QStringLiteral("line"), v.line);
        json.insert(QStringLiteral("problem"), problemWord(v.problem));
        json.insert(QStringLiteral("reason"), v.reason);
        // On failure, `lines` counts the lines that hold before the faulty one, and lastSeq and
        // lastHash come from the last of those lines.
        lines << QStringLiteral("%1 line %2: %3: %4").arg(path).arg(v.line).arg(problemWord(v.problem), v.reason)
              << QStringLiteral("the %1 lines before it hold; last seq %2, hash %3")
                     .arg(v.lines)
                     .arg(v.lastSeq)
                     .arg(QString::fromLatin1(v.lastHash));
    }
    s.print(lines, json);
    // The report is printed first, even for an unreadable file. That case then goes through
    // s.usage; a trail that reads but fails returns Differs, and one that holds returns Done.
    if (v.problem == Audit::Verification::Problem::Unreadable)
        return s.usage(v.reason);
    return v.holds() ? int(Done) : int(Differs);
}

int runAuditShow(CommandRun &s)
{
    const Invocation &call = s.invocation();
    Audit::Reader reader(trailPath(call), Audit::Filter{call.since, call.controller});
    Audit::Listing listing;
    QJsonArray json;
    // Entries are read one at a time. With --json only their fields are kept; otherwise Listing
    // gathers each line with its fields for the table.
    while (std::optional<Audit::Reader::Entry> entry = reader.next()) {
        if (call.json)
            json.append(entry->fields);
        else
            listing.add(entry->line, std::move(entry->fields));
    }
    // A reader error ends the command as a usage error before anything is printed, so no partial
    // table or array appears.
    if (!reader.error().isEmpty())
        return s.usage(reader.error());
    if (call.json) {
        s.printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        return Done;
    }
    std::vector<QStringList> rows{{"TIME", "USER", "CONTROLLER", "OPERATION", "TARGET", "CHANGE", "RESULT"}};
    // An empty cell prints as "-", so each row keeps all seven columns visible.
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    for (const Audit::Listing::Row &row : listing.rows()) {
        const Audit::EntryText &t = row.text;
        rows.push_back({orDash(t.timeText()), orDash(t.user), orDash(t.controller), orDash(t.operation),
                        orDash(t.target), orDash(t.change), orDash(t.result)});
    }
    s.print(table(rows), {});
    return Done;
}

} // namespace Ztctl
