#include "cli/audit_commands.h"

#include "audit/reader.h"
#include "audit/trail.h"
#include "audit/verify.h"
#include "cli/line_commands.h"
#include "jobs/job_file.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace Ztctl {

namespace {

QString trailPath(const Invocation &call)
{
    if (!call.arguments.isEmpty())
        return call.arguments.at(0);
    return call.auditLog.isEmpty() ? Audit::Trail::defaultPath() : call.auditLog;
}

QString problemWord(Audit::Verification::Problem problem)
{
    using Problem = Audit::Verification::Problem;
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

// A JSON value as one short text: texts as they are, objects as key=value.
QString compact(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QString();
    if (value.isObject()) {
        QStringList parts;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            parts << it.key() + u'=' + compact(it.value());
        return parts.join(u' ');
    }
    return Jobs::jsonText(value);
}

// "ok", "refused (code 5)", "failed: the words"; empty while a change has no result yet.
QString resultText(const QJsonObject &f)
{
    const QString result = f.value(QStringLiteral("result")).toString();
    if (result == QLatin1String("refused") && f.contains(QStringLiteral("code")))
        return QStringLiteral("refused (code %1)").arg(f.value(QStringLiteral("code")).toInteger());
    if (result == QLatin1String("failed") && f.contains(QStringLiteral("error")))
        return QStringLiteral("failed: ") + f.value(QStringLiteral("error")).toString();
    return result;
}

QString controllerText(const QJsonValue &controller)
{
    if (!controller.isObject())
        return compact(controller);
    const QJsonObject c = controller.toObject();
    const QString name = c.value(QStringLiteral("name")).toString();
    const QString address = c.value(QStringLiteral("address")).toString();
    return name.isEmpty() ? address : name + u' ' + address;
}

} // namespace

int runAuditVerify(CommandRun &s)
{
    const QString path = trailPath(s.invocation());
    const Audit::Verification v = Audit::verify(path);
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
        lines << QStringLiteral("%1 line %2: %3: %4").arg(path).arg(v.line).arg(problemWord(v.problem), v.reason)
              << QStringLiteral("the %1 lines before it hold; last seq %2, hash %3")
                     .arg(v.lines)
                     .arg(v.lastSeq)
                     .arg(QString::fromLatin1(v.lastHash));
    }
    s.print(lines, json);
    if (v.problem == Audit::Verification::Problem::Unreadable)
        return s.usage(v.reason);
    return v.holds() ? int(Done) : int(Differs);
}

int runAuditShow(CommandRun &s)
{
    const Invocation &call = s.invocation();
    Audit::Reader reader(trailPath(call), Audit::Filter{call.since, call.controller});
    std::vector<QStringList> rows{{"TIME", "USER", "CONTROLLER", "OPERATION", "TARGET", "CHANGE", "RESULT"}};
    enum { Time, User, Controller, Operation, Target, Change, Result };
    // A change's result line completes the change's own row; one whose change is not shown
    // (before --since) gets a row of its own.
    struct Shown {
        std::size_t row;
        QString before;
    };
    std::map<qint64, Shown> changes;
    QJsonArray json;
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    const auto changeText = [](const QString &before, const QString &after) {
        return before.isEmpty() && after.isEmpty() ? QString() : before + QStringLiteral(" -> ") + after;
    };
    while (const std::optional<Audit::Reader::Entry> entry = reader.next()) {
        const QJsonObject &f = entry->fields;
        if (call.json) {
            json.append(f);
            continue;
        }
        const QString result = resultText(f);
        const QString after = compact(f.value(QStringLiteral("after")));
        if (f.value(QStringLiteral("operation")).toString() == QLatin1String("result")) {
            if (const auto found = changes.find(f.value(QStringLiteral("ref")).toInteger()); found != changes.end()) {
                QStringList &row = rows[found->second.row];
                row[Result] = orDash(result);
                // The values as read back, where they were.
                if (f.contains(QStringLiteral("after")))
                    row[Change] = orDash(changeText(found->second.before, after));
                continue;
            }
        }
        const QDateTime time = QDateTime::fromString(f.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        const QString before = compact(f.value(QStringLiteral("before")));
        changes[f.value(QStringLiteral("seq")).toInteger()] = {rows.size(), before};
        rows.push_back({orDash(time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                        orDash(f.value(QStringLiteral("user")).toString()),
                        orDash(controllerText(f.value(QStringLiteral("controller")))),
                        orDash(f.value(QStringLiteral("operation")).toString()),
                        orDash(compact(f.value(QStringLiteral("target")))), orDash(changeText(before, after)),
                        orDash(result)});
    }
    if (!reader.error().isEmpty())
        return s.usage(reader.error());
    if (call.json)
        s.printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    else
        s.print(table(rows), {});
    return Done;
}

} // namespace Ztctl
