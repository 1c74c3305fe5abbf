// The audit trail from the command line: a trail checked whole, the first damaged line named,
// and its entries listed and filtered.
#include "audit/trail.h"
#include "audit/verify.h"
#include "tests/cli/ztctl_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace ZtctlTest;
using TestSupport::changesIn;
using TestSupport::Recorded;
using TestSupport::trailLines;

QJsonObject change(const QString &name, const QString &address, const QString &text)
{
    // Starts from Audit::commonKeys, the same object that changesFromZtctl compares every
    // ztctl-written line against for user, host and program.
    QJsonObject fields = Audit::commonKeys(QStringLiteral("ztctl"));
    fields.insert(QStringLiteral("controller"), QJsonObject{{"name", name}, {"address", address}});
    fields.insert(QStringLiteral("operation"), QStringLiteral("object write"));
    fields.insert(QStringLiteral("target"), QJsonObject{{"kind", "text"}, {"number", 2}});
    fields.insert(QStringLiteral("before"), QJsonObject{{"Text", "Lot 1"}});
    fields.insert(QStringLiteral("after"), QJsonObject{{"Text", text}});
    fields.insert(QStringLiteral("result"), QStringLiteral("ok"));
    // The reason key is present but null, matching what changesFromZtctl expects on every entry
    // except the first.
    fields.insert(QStringLiteral("reason"), QJsonValue());
    return fields;
}

QString printed(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets QJsonDocument print any JSON value, including
    // a bare string or null; mid(1).chopped(1) then drops the brackets, so "ok" prints as ["ok"]
    // and comes back as "ok" with its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

class TestZtctlAudit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test slot runs the ztctl binary, so the whole case is skipped when its path is
        // unknown.
        if (ztctlBin().isEmpty())
            QSKIP("ZTCTL_BIN is not set (run through ctest)");
    }

    // Writes three entries with Audit::Trail, checks that verify accepts them and that show
    // filters them, then alters one value on disk and checks that verify names that line.
    void verifyAndShow()
    {
        // Returns an entry shaped like the ones ztctl writes: the shared keys for "ztctl", a named
        // controller, an object write to text 2 that takes Text from "Lot 1" to the given text,
        // result "ok" and no reason. verifyAndShow appends these through Audit::Trail directly, so
        // the trail exists before any ztctl command reads it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
        const Audit::Trail trail(path);
        QVERIFY(trail.append(change("Press-1", "127.0.0.1", "Lot 2")));
        QVERIFY(trail.append(change("Press-2", "127.0.0.2", "Lot 3")));
        // The last append is kept because its hash must appear in verify's summary line.
        const Audit::Appended last = trail.append(change("Press-1", "127.0.0.1", "Lot 4"));
        QVERIFY(last);

        const Run holds = ztctl({"audit", "verify", path}, environmentWith({}));
        QVERIFY2(holds.finished && holds.code == 0, qPrintable(describe(holds)));
        // Three appends give seq 1 to 3, so the summary reports 3 lines, last seq 3 and the hash
        // returned by the third append.
        QCOMPARE(holds.out, QStringLiteral("%1 holds: 3 lines; last seq 3, hash %2\n").arg(path, QString::fromLatin1(last.hash)));

        const Run shown = ztctl({"audit", "show", "--audit-log", path, "--controller", "127.0.0.1"}, environmentWith({}));
        QVERIFY2(shown.code == 0, qPrintable(describe(shown)));
        const QStringList lines = shown.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Columns in the header are separated by one or more spaces, so this check holds whatever
        // the column widths are.
        QVERIFY2(QRegularExpression("^TIME +USER +CONTROLLER +OPERATION +TARGET +CHANGE +RESULT$").match(lines[0]).hasMatch(),
                 qPrintable(shown.out));
        // Each row shows the target as key=value pairs and the change as before -> after.
        QVERIFY2(lines[1].contains("Press-1 127.0.0.1  object write  kind=text number=2  Text=Lot 1 -> Text=Lot 2  ok"),
                 qPrintable(shown.out));
        QVERIFY2(lines[2].contains("Text=Lot 1 -> Text=Lot 4"), qPrintable(shown.out));

        // A value changed on line 2: named, and the line before it still holds.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // "Lot 3" occurs only in the second entry, so this edits that line alone and leaves its
        // stored hash unchanged.
        text.replace("Lot 3", "Lot 8");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const Run damaged = ztctl({"audit", "verify", path, "--json"}, environmentWith({}));
        // A trail that does not hold makes verify exit with 4, not 0.
        QCOMPARE(damaged.code, 4);
        const QJsonObject json = QJsonDocument::fromJson(damaged.out.toUtf8()).object();
        QCOMPARE(json.value("holds"), QJsonValue(false));
        QCOMPARE(json.value("line").toInt(), 2);
        QCOMPARE(json.value("problem").toString(), QStringLiteral("changed"));
        // lastSeq is the sequence number of the last line that still holds, here 1, the line
        // before the altered one.
        QCOMPARE(json.value("lastSeq").toInt(), 1);
    }

    // Each changing command leaves its entry before and its result after, with who, where,
    // what it was and what it became (as read back where ztctl reads back), in one chain;
    // reads leave nothing, and the password never appears.
    void changesFromZtctl()
    {
        // A distinctive password, so its absence from the trail file at the end of the test means
        // something.
        const QString password = QStringLiteral("Pw-9f3Kq!x");
        Sim sim(1, QString(), password);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        // Every command is sent to the simulator with the same trail, so all entries land in one
        // chain.
        const QStringList at = sim.at() + QStringList{"--audit-log", trail};
        const QProcessEnvironment env = environmentWith(password);
        // The sizes 3000 and 100 appear again as bytes and fontBytes in the expected upload entry.
        TestSupport::writeFile(dir, QStringLiteral("label.zt"), QByteArray(3000, 'z'));
        TestSupport::writeFile(dir, QStringLiteral("label.fnt"), QByteArray(100, 'f'));

        // These are captured before any command runs, so the expected before values describe the
        // simulator's starting state.
        const QString textBefore = sim->object(0, 2)->text;
        const ZtSim::PrintObject textOne = *sim->object(0, 1);
        const int velocityBefore = sim->parameters().velocity;
        // Two of these commands only read. The expected list below has eleven changes against
        // eight changing commands, so some commands record more than one change, in order.
        const QList<QStringList> commands{
            {"object", "set", "text", "2", "Text=Lot 4712", "--reason", "lot 4712 starts"},
            {"object", "get", "text", "2"},
            {"object", "set", "text", "1", "Text=" + sim->object(0, 1)->text},
            {"params", "set", "Velocity=42"},
            {"upload", dir.filePath(QStringLiteral("label.zt"))},
            {"select", "LABEL"},
            {"start"},
            {"status"},
            {"stop"},
            {"select", "NOPE"},
        };
        QString textAfter;
        for (const QStringList &command : commands) {
            const Run run = ztctl(at + command, env);
            // Only the selection of the file NOPE is expected to fail, with exit code 1.
            QVERIFY2(run.finished && run.code == (command.last() == QLatin1String("NOPE") ? 1 : 0),
                     qPrintable(command.join(u' ') + u'\n' + describe(run)));
            // The object as the controller holds it, before another file is selected.
            if (command.first() == QLatin1String("object"))
                textAfter = sim->object(0, 2)->text;
        }
        // The last object command sets text 1 and leaves text 2 alone, so the text 2 value read
        // after it still holds the first set's text.
        QCOMPARE(textAfter, QStringLiteral("Lot 4712"));

        const Audit::Verification verified = Audit::verify(trail);
        QVERIFY2(verified.holds(), qPrintable(verified.reason));
        const QList<QJsonObject> lines = trailLines(trail);
        // Verify counts the same number of lines that the test parses, so no line escapes the
        // chain check.
        QCOMPARE(verified.lines, lines.size());
        const QJsonObject common = Audit::commonKeys(QStringLiteral("ztctl"));
        // Named as the controller names itself, read once before the first change of each run.
        const QJsonObject controller{{"address", "127.0.0.1"}, {"port", sim->tcpPort()}, {"name", "ZT-Sim"}};
        // Every line, entry or result, carries the same user, host and program, the controller
        // with its port, and a time in ISO format with milliseconds.
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("user"), common.value("user"));
            QCOMPARE(line.value("host"), common.value("host"));
            QCOMPARE(line.value("program"), common.value("program"));
            QCOMPARE(line.value("controller").toObject(), controller);
            QVERIFY(QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs).isValid());
        }

        // operation, target, before, after, result, the values read back
        using Row = std::tuple<QString, QJsonObject, QJsonValue, QJsonValue, QString, QJsonValue>;
        const QJsonObject text2{{"kind", "text"}, {"number", 2}};
        const QJsonObject parameters{{"kind", "parameters"}};
        const QJsonObject text1{{"kind", "text"}, {"number", 1}};
        // Text 1 is set to the text it already had, so before, after and read-back all equal what
        // the controller held.
        const QJsonObject held{{"Active", textOne.active != 0}, {"Text", textOne.text}};
        const QJsonValue none;
        const QList<Row> expected{
            {"object", text2, QJsonObject{{"Text", textBefore}}, QJsonObject{{"Text", "Lot 4712"}}, "ok",
             QJsonObject{{"Text", textAfter}}},
            // Nothing changes: what was sent, which is what the controller held.
            {"object", text1, held, held, "ok", held},
            {"parameters", parameters, QJsonObject{{"Velocity", velocityBefore}}, QJsonObject{{"Velocity", 42}}, "ok",
             QJsonObject{{"Velocity", sim->parameters().velocity}}},
            {"upload", QJsonObject{{"file", "LABEL"}}, none,
             QJsonObject{{"file", "label.zt"}, {"bytes", 3000}, {"font", "label.fnt"}, {"fontBytes", 100}}, "ok", none},
            {"select", QJsonObject{{"file", "LABEL"}}, none, QJsonObject{{"file", "LABEL"}}, "ok", none},
            {"command", QJsonObject{{"command", "stop"}}, none, none, "ok", none},
            {"select", QJsonObject{{"file", "LABEL"}}, none, QJsonObject{{"file", "LABEL"}}, "ok", none},
            {"command", QJsonObject{{"command", "start"}}, none, none, "ok", none},
            {"command", QJsonObject{{"command", "stop"}}, none, none, "ok", none},
            {"command", QJsonObject{{"command", "stop"}}, none, none, "ok", none},
            {"select", QJsonObject{{"file", "NOPE"}}, none, QJsonObject{{"file", "NOPE"}}, "refused", none},
        };
        const QList<Recorded> changes = changesIn(lines);
        QCOMPARE(changes.size(), expected.size());
        // Each change is exactly one entry line plus one result line. The reads therefore add no
        // lines.
        QCOMPARE(lines.size(), 2 * expected.size());
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const auto &[operation, target, before, after, result, readBack] = expected.at(i);
            const Recorded &c = changes.at(i);
            const QString where = QStringLiteral("change %1: %2").arg(i + 1).arg(printed(c.entry));
            QVERIFY2(c.entry.value("operation") == operation, qPrintable(where));
            QVERIFY2(c.entry.value("target") == target, qPrintable(where));
            QVERIFY2(c.entry.value("before") == before, qPrintable(where));
            QVERIFY2(c.entry.value("after") == after, qPrintable(where));
            // The entry is written before the outcome is known, so its result stays null and the
            // outcome appears only in the result line.
            QVERIFY2(c.entry.value("result").isNull(), qPrintable(where));
            QVERIFY2(c.entry.value("reason") == (i == 0 ? QJsonValue("lot 4712 starts") : QJsonValue()), qPrintable(where));
            QVERIFY2(c.result.value("result") == result, qPrintable(where + u' ' + printed(c.result)));
            QVERIFY2(c.result.value("target") == target, qPrintable(where));
            // Where nothing is read back, the result line must lack the after key altogether;
            // QJsonObject::value returns Undefined for a missing key, not Null.
            QVERIFY2(c.result.value("after") == (readBack.isNull() ? QJsonValue(QJsonValue::Undefined) : readBack),
                     qPrintable(where + u' ' + printed(c.result)));
        }
        // The refusal with the controller's own code, as ztctl reported it.
        QCOMPARE(changes.last().result.value("code").toInt(), 5);

        QFile file(trail);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The password must not appear anywhere in the raw trail bytes, including the entries for
        // the upload and the commands.
        QVERIFY(!file.readAll().contains(password.toUtf8()));
    }

    // A change made with --host is found by the name the controller gives itself, as one made
    // from the window or the line is.
    void changeFoundByControllerName()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        const QString before = sim->object(0, 2)->text;
        // The set is made with the simulator's address, and no controller name is given.
        const Run set = ztctl(sim.at() + QStringList{"--audit-log", trail, "object", "set", "text", "2", "Text=Lot 4713"});
        QVERIFY2(set.finished && set.code == 0, qPrintable(describe(set)));

        // Filtering by "ZT-Sim" finds the change only if the name read from the controller was
        // stored in the entry.
        const Run shown = ztctl({"audit", "show", "--audit-log", trail, "--controller", "ZT-Sim"}, environmentWith({}));
        QVERIFY2(shown.code == 0, qPrintable(describe(shown)));
        const QStringList lines = shown.out.split(u'\n', Qt::SkipEmptyParts);
        // Header plus a single row for the one change.
        QCOMPARE(lines.size(), 2);
        const QRegularExpression row(
            QStringLiteral("ZT-Sim 127\\.0\\.0\\.1 +object +kind=text number=2 +Text=%1 -> Text=Lot 4713 +ok$")
                .arg(QRegularExpression::escape(before)));
        QVERIFY2(row.match(lines[1]).hasMatch(), qPrintable(shown.out));
    }

    // A trail that cannot be written refuses the change: nothing of it reaches the
    // controller, and the message names the file and why.
    void unwritableTrail_data()
    {
        QTest::addColumn<QString>("trailName");
        QTest::addColumn<QString>("why");
        // The trail path is an existing directory, so opening it fails with the system's "Is a
        // directory" text.
        QTest::newRow("a folder in its place") << QStringLiteral("taken") << QStringLiteral("Is a directory");
        // The trail's parent is a regular file, so the path fails with "Not a directory".
        QTest::newRow("its folder a file") << QStringLiteral("plain/audit.jsonl") << QStringLiteral("Not a directory");
    }

    void unwritableTrail()
    {
        QFETCH(QString, trailName);
        QFETCH(QString, why);
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        // Both obstacles are created for every row, and each row's trailName points at one of
        // them.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        TestSupport::writeFile(dir, QStringLiteral("plain"), "a file");
        const QString trail = dir.filePath(trailName);
        const QStringList at = sim.at() + QStringList{"--audit-log", trail};
        const QString selected = sim->selectedFile();

        // Requests are cleared so that only this run's traffic is compared.
        sim->clearRequests();
        const Run set = ztctl(at + QStringList{"object", "set", "text", "2", "Text=Lot 4712"});
        // A change refused because the trail cannot be written exits with 6.
        QCOMPARE(set.code, 6);
        QVERIFY2(set.err.contains(QStringLiteral("The change was not sent: Cannot write the audit trail %1: %2")
                                      .arg(trail, why)),
                 qPrintable(describe(set)));
        // Only reads reached the simulator, the object read for the before value and the name
        // read, and there was no write.
        QCOMPARE(sim->requests(), tcpSession(QStringList{"REQ:object data;0;2#"} + NameRead));

        // Start and select are refused the same way and send nothing but the name read.
        for (const QStringList &command : {QStringList{"start"}, QStringList{"select", "DEMO"}}) {
            sim->clearRequests();
            const Run run = ztctl(at + command);
            QVERIFY2(run.code == 6, qPrintable(describe(run)));
            QCOMPARE(sim->requests(), tcpSession(NameRead));
        }
        // The controller is unchanged: it is not printing, the same file is selected and text 2
        // was never set.
        QVERIFY(!sim->printing());
        QCOMPARE(sim->selectedFile(), selected);
        QVERIFY(sim->object(0, 2)->text != QLatin1String("Lot 4712"));
        // Reads go on.
        QCOMPARE(ztctl(at + QStringList{"status"}).code, 0);
    }

    void missingTrail()
    {
        QTemporaryDir dir;
        // A trail file that does not exist makes verify exit with 2, and the error is prefixed
        // with the command path.
        const Run run = ztctl({"audit", "verify", dir.filePath("none.jsonl")}, environmentWith({}));
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("ztctl: audit verify: ")), qPrintable(run.err));
    }
};

int main(int argc, char **argv)
{
    // TestSupport::run drives the QtTest case with the process arguments.
    return TestSupport::run<TestZtctlAudit>(argc, argv);
}

#include "test_ztctl_audit.moc"
