// Which options each ztctl command takes: the one refusal of any other, before anything is
// sent, and the help that lists a command's own.
#include "tests/cli/ztctl_fixture.h"
#include "tests/common/test_main.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace ZtctlTest;

// The options a help text lists in its "Options:" part, by their long names.
QStringList listedOptions(const QString &help)
{
    // Without an "\nOptions:\n" heading the list stays empty, which fails any comparison against
    // expected options.
    QStringList names;
    const qsizetype at = help.indexOf(QLatin1String("\nOptions:\n"));
    if (at < 0)
        return names;
    // MultilineOption makes ^ match at each line start, and exactly two spaces must come first. "
    // -h, --help  ..." yields "help" and "  --json" yields "json"; lines such as "  0  done" never
    // match because they lack "--".
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?--([\\w-]+)"),
                                           QRegularExpression::MultilineOption);
    // Matching starts at the heading, so the usage text before it cannot add names; names come
    // back in the order the help prints them.
    for (auto it = option.globalMatch(help.mid(at)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

} // namespace

class TestZtctlOptions : public QObject
{
    Q_OBJECT

private slots:
    // An option the command does not take ends the run with exit code 2 and one line that
    // names both, wherever it stands; the controller hears nothing, not even the login.
    void refused_data()
    {
        // Decides which endpoint arguments go before the row's args: sim.at() for "host", the
        // loopback broadcast search for "line", nothing for commands that must refuse --host
        // itself.
        QTest::addColumn<QString>("reach"); // "host": the controller by --host, "line": the search, "": none
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");

        // Example: notTaken("object get", "reason") gives "ztctl: object get does not take
        // --reason (see ztctl object get --help)".
        const auto notTaken = [](const char *command, const char *option) {
            return QStringLiteral("ztctl: %1 does not take --%2 (see ztctl %1 --help)")
                .arg(QLatin1String(command), QLatin1String(option));
        };
        QTest::newRow("status --dry-run") << "host" << QStringList{"status", "--dry-run"}
                                          << notTaken("status", "dry-run");
        // The option is put before the command word, yet the message still names the command that
        // follows it.
        QTest::newRow("before the command") << "host" << QStringList{"--dry-run", "status"}
                                            << notTaken("status", "dry-run");
        QTest::newRow("a read with --reason") << "host" << QStringList{"object", "get", "counter", "1", "--reason", "lot"}
                                              << notTaken("object get", "reason");
        QTest::newRow("a change with --since")
            << "host" << QStringList{"start", "--since", "2026-12-14T08:00"} << notTaken("start", "since");
        QTest::newRow("a broker for files") << "host" << QStringList{"files", "--broker", "127.0.0.1:1883"}
                                            << notTaken("files", "broker");
        QTest::newRow("select --interval") << "host" << QStringList{"select", "DEMO", "--interval", "10"}
                                           << notTaken("select", "interval");
        QTest::newRow("job save --dry-run") << "host" << QStringList{"job", "save", "x.ztjob", "--dry-run"}
                                            << notTaken("job save", "dry-run");
        QTest::newRow("job diff --force") << "host" << QStringList{"job", "diff", "x.ztjob", "--force"}
                                          << notTaken("job diff", "force");
        QTest::newRow("watch --name") << "host" << QStringList{"watch", "--name", "lot"} << notTaken("watch", "name");
        // status takes --all, so only --accept-commands is named: the message reports the option
        // that is not taken, not merely the first one given.
        QTest::newRow("orders for status") << "line" << QStringList{"status", "--all", "--accept-commands"}
                                           << notTaken("status", "accept-commands");
        // No endpoint prefix here, since a prefix would itself put --host on the line.
        QTest::newRow("discover --host") << "" << QStringList{"discover", "--host", "127.0.0.1"}
                                         << notTaken("discover", "host");
        QTest::newRow("audit show --host") << "" << QStringList{"audit", "show", "--host", "127.0.0.1"}
                                           << notTaken("audit show", "host");
        QTest::newRow("audit verify --reason") << "" << QStringList{"audit", "verify", "--reason", "why"}
                                               << notTaken("audit verify", "reason");
        // publish accepts --broker but not --serial, matching its help list further down, which
        // has no "serial".
        QTest::newRow("publish --serial") << "" << QStringList{"publish", "--broker", "127.0.0.1:1", "--serial", "COM1"}
                                          << notTaken("publish", "serial");
        QTest::newRow("publish --json") << "line" << QStringList{"publish", "--broker", "127.0.0.1:1", "--json"}
                                        << notTaken("publish", "json");
        // --all keeps the words it had: it names the commands that take it.
        QTest::newRow("params set --all")
            << "line" << QStringList{"params", "set", "Endless=true", "--all"}
            << "ztctl: --all is for status, watch, job diff and job apply (see ztctl --help)";
        // publish gets the same --all wording as params set, not the per-command form.
        QTest::newRow("publish --all") << "line" << QStringList{"publish", "--broker", "127.0.0.1:1", "--all"}
                                       << "ztctl: --all is for status, watch, job diff and job apply (see ztctl --help)";
    }

    void refused()
    {
        QFETCH(QString, reach);
        QFETCH(QStringList, args);
        QFETCH(QString, error);

        // The simulator runs even for rows with no endpoint prefix, so requests() can show that
        // nothing reached it.
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // "host" → sim.at(), "line" → line(sim), anything else → no prefix.
        const QStringList all = reach == QLatin1String("host") ? sim.at() : reach == QLatin1String("line") ? line(sim) : QStringList();
        const Run run = ztctl(all + args);
        QVERIFY2(run.finished, qPrintable(describe(run)));
        // Code 2 is the usage code that the tool's help describes as "nothing was sent".
        QCOMPARE(run.code, 2);
        // stderr must hold exactly this one line and its newline, with nothing printed before or
        // after it.
        QCOMPARE(run.err, error + u'\n');
        QCOMPARE(run.out, QString());
        // Not even the UDP MAC request or the masked login that tcpSession lists for a session may
        // appear.
        QCOMPARE(sim->requests(), QStringList());
    }

    // A command's help lists exactly the options it takes.
    void commandHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("options");

        // help and version close every expected list, because the comparison is ordered.
        const QStringList common{"help", "version"};
        // One controller, the search and the trail, as a script's options before any command.
        const QStringList one{"host", "serial", "port", "broadcast", "discovery-port", "password-file", "json", "timeout"};
        // The same as one, with "all" right after "host".
        const QStringList line{"host", "all", "serial", "port", "broadcast", "discovery-port", "password-file", "json",
                               "timeout"};
        QTest::newRow("status") << QStringList{"status", "--help"} << line + QStringList{"audit-log"} + common;
        // "help status" must print the same option list as "status --help".
        QTest::newRow("help status") << QStringList{"help", "status"} << line + QStringList{"audit-log"} + common;
        QTest::newRow("object get") << QStringList{"object", "get", "--help"} << one + QStringList{"audit-log"} + common;
        // -h placed before the command words still selects object set's help; object set adds
        // "reason" after "audit-log".
        QTest::newRow("object set") << QStringList{"-h", "object", "set"}
                                    << one + QStringList{"audit-log", "reason"} + common;
        QTest::newRow("watch") << QStringList{"watch", "--help"} << line + QStringList{"interval", "audit-log"} + common;
        QTest::newRow("job save") << QStringList{"job", "save", "--help"}
                                  << one + QStringList{"name", "force", "audit-log"} + common;
        QTest::newRow("job apply") << QStringList{"job", "apply", "--help"}
                                   << line + QStringList{"dry-run", "audit-log", "reason"} + common;
        // discover lists no host, serial, password file or timeout, unlike the controller
        // commands.
        QTest::newRow("discover") << QStringList{"discover", "--help"}
                                  << QStringList{"port", "broadcast", "discovery-port", "json"} + common;
        QTest::newRow("audit verify") << QStringList{"audit", "verify", "--help"}
                                      << QStringList{"json", "audit-log"} + common;
        QTest::newRow("audit show") << QStringList{"audit", "show", "--help"}
                                    << QStringList{"json", "audit-log", "since", "controller"} + common;
        // publish lists no serial, all or json, which is why those rows in refused_data are
        // refused.
        QTest::newRow("publish") << QStringList{"publish", "--help"}
                                 << QStringList{"host", "port", "broadcast", "discovery-port", "password-file",
                                                "timeout", "interval", "broker", "topic-prefix", "heartbeat",
                                                "client-id", "mqtt-user", "mqtt-password-file", "mqtt-cafile",
                                                "accept-commands", "jobs", "allow-set", "audit-log"}
                                        + common;
    }

    void commandHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, options);

        // A null QString removes ZTCTL_PASSWORD from the environment, so the help has to succeed
        // with no password available.
        const Run run = ztctl(args, environmentWith(QString()));
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        QCOMPARE(run.err, QString());
        // QCOMPARE on QStringList checks order too, so the options must be printed in exactly the
        // listed sequence.
        QCOMPARE(listedOptions(run.out), options);
    }

    // The tool's help: every option, and every exit code with what it means.
    void toolHelp()
    {
        const Run run = ztctl({"--help"}, environmentWith(QString()));
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        QCOMPARE(run.err, QString());
        // Only presence is checked here, not order or completeness, unlike commandHelp.
        const QStringList options = listedOptions(run.out);
        for (const char *option : {"host", "serial", "all", "dry-run", "reason", "broker", "allow-set", "since", "help"})
            QVERIFY2(options.contains(QLatin1String(option)), option);
        const QStringList codes{
            "  0  done\n",
            "  1  the controller refused a request (its code in the message)\n",
            "  2  usage: the command line cannot be carried out; nothing was sent\n",
            "  3  the link failed: no answer, connection closed or refused, wrong password\n",
            "  4  job diff: the controller differs; audit verify: the trail does not hold\n",
            "  5  job apply: applied, but the controller differs from the job afterwards\n",
            "  6  a change was not sent: the audit trail cannot be written\n",
        };
        // The exit code table is located by its heading; the search fails when the heading is
        // missing.
        const qsizetype at = run.out.indexOf(QLatin1String("Exit codes:\n"));
        QVERIFY2(at >= 0, qPrintable(run.out));
        // 12 is the length of "Exit codes:\n", so the joined lines must follow the heading
        // immediately, contiguous and in this order; other text may come after them.
        QCOMPARE(run.out.mid(at + 12, codes.join(QString()).size()), codes.join(QString()));
    }

    // A command's own options work before it and after it alike.
    void ownOptions_data()
    {
        QTest::addColumn<QStringList>("words"); // the command and its arguments
        QTest::addColumn<QStringList>("options");
        // A fragment expected in the audit trail; empty means the trail file must stay empty or
        // absent.
        QTest::addColumn<QString>("inTrail"); // what each run writes to the trail; "": nothing

        // A plain read with --json: nothing is expected in the trail.
        QTest::newRow("status --json") << QStringList{"status"} << QStringList{"--json"} << QString();
        // A change with --reason, expected to leave the reason as a JSON member in the trail.
        QTest::newRow("object set --reason")
            << QStringList{"object", "set", "counter", "2", "Count=7"} << QStringList{"--json", "--reason", "lot 4712"}
            << QStringLiteral("\"reason\":\"lot 4712\"");
    }

    void ownOptions()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, options);
        QFETCH(QString, inTrail);

        // A fresh folder per row, so one row's trail entries cannot count for another.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // The endpoint and trail arguments come first in both runs; only the place of the row's
        // options changes.
        const QStringList at = sim.at() + QStringList{"--audit-log", trail};
        const Run before = ztctl(at + options + words);
        // The second run puts the options after the command and its arguments.
        const Run after = ztctl(at + words + options);
        for (const Run &run : {before, after}) {
            QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
            QCOMPARE(run.err, QString());
            // Both rows pass --json, so each stdout must parse as a JSON object.
            QVERIFY2(QJsonDocument::fromJson(run.out.toUtf8()).isObject(), qPrintable(run.out));
        }
        // Only the key sets are compared, not the values, so output that differs between the two
        // runs still matches.
        QCOMPARE(QJsonDocument::fromJson(before.out.toUtf8()).object().keys(),
                 QJsonDocument::fromJson(after.out.toUtf8()).object().keys());
        QFile file(trail);
        // A trail that was never created reads as empty, which is what the "nothing written" case
        // expects.
        const QString written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (inTrail.isEmpty())
            QCOMPARE(written, QString());
        else
            QVERIFY2(written.count(inTrail) >= 2, qPrintable(written));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestZtctlOptions>(argc, argv);
}

#include "test_ztctl_options.moc"
