// Jobs from the command line: a controller's setup saved to a file, compared with it, and
// applied to one controller or the line, with what reached each controller.
#include "tests/cli/ztctl_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/temp_files.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace ZtctlTest;
using TestSupport::readFile;
using TestSupport::writeFile;

// A job on the simulator's DEMO file: what `objects` and `more` add to its head.
QByteArray demoJob(const QByteArray &objects, const QByteArray &more = {}, const QByteArray &printFile = "DEMO")
{
    // The job text is built by joining strings, not through QJsonDocument, so `objects` must be
    // comma-separated object texts without the brackets and `more` must hold whole `"key": value`
    // members; an empty `more` adds no comma. For example, demoJob("", "\"print\": true") gives
    // {"format": 1, "name": "Lot 4712", "printFile": "DEMO", "objects": [], "print": true}. The
    // name is always "Lot 4712", which the diff and apply tests later find as the job's name.
    return R"({"format": 1, "name": "Lot 4712", "printFile": ")" + printFile + R"(", "objects": [)" + objects + "]"
        + (more.isEmpty() ? QByteArray() : ", " + more) + "}";
}

// The changeover of the tests: a text and a counter's maximum differ, the counter's count is
// set, the velocity differs, and the edge already matches.
const QByteArray ChangeoverObjects =
    R"({"kind": "text", "number": 2, "fields": {"Active": true, "Text": "Lot 4712"}},)"
    R"({"kind": "counter", "number": 2, "fields": {"Count": 1, "Max": 5000, "Decimals": 3}},)"
    R"({"kind": "text", "number": 1, "fields": {"Text": "Apples"}})";
// Velocity 42 differs from the controller's 30 and Edge already matches, so the apply writes only
// Velocity. `"print": true` asks for printing to start once the read-back matches.
const QByteArray ChangeoverMore = R"("parameters": {"Velocity": 42, "Edge": true}, "print": true)";

// What the controller is asked to read a job's objects and parameters.
QStringList reads(const QStringList &objects, bool parameters = true)
{
    // The order here is the order the tool must send, because the tests compare the whole request
    // log: status, directory, object list, one data request per "kind;number" in the order given,
    // and parameters last. For example, reads({"0;2"}, false) gives four requests.
    QStringList requests{"REQ:status#", "REQ:dir#", "REQ:object list#"};
    // Objects are named by kind index and number. The save test shows index 0 as text, 1 as
    // counter, then time, date, barcode and logo.
    for (const QString &o : objects)
        requests << QStringLiteral("REQ:object data;%1#").arg(o);
    // Pass false for jobs without parameters; the tool then never asks for them.
    if (parameters)
        requests << QStringLiteral("REQ:parameters#");
    return requests;
}

// Apply and dry-run sessions begin with these two requests before the reads. The save session in
// this file does not.
const QStringList Identity{"REQ:version#", "REQ:device name#"};

// A request counts as a write when it changes an object or a parameter, is one of the CMD:F, CMD:S
// or CMD:R commands, or starts with FIL. Every other request, including other CMD letters, counts
// as a read. The "tcp " prefix matches how the simulator logs requests.
bool writes(const QStringList &requests)
{
    // An empty log gives false, so a run that sent nothing also passes the reads-only checks.
    return std::any_of(requests.cbegin(), requests.cend(), [](const QString &r) {
        return r.startsWith(QLatin1String("tcp OBJ:")) || r.startsWith(QLatin1String("tcp PAR:"))
            || r.startsWith(QLatin1String("tcp CMD:F")) || r.startsWith(QLatin1String("tcp CMD:S"))
            || r.startsWith(QLatin1String("tcp CMD:R")) || r.startsWith(QLatin1String("tcp FIL"));
    });
}

} // namespace

// Each slot runs the ztctl binary as a child process against a simulated controller or a scripted
// peer. It checks the exit code, stdout, stderr and the requests the controller received. The exit
// codes seen here are 0 for done or matching, 1 for a refusal, 2 for a bad file or argument, 3 for
// an unreachable controller on the line, 4 for differences and 5 for a failed verification.
class TestZtctlJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the binary path nothing can run, so the whole class is skipped rather than
        // failed.
        if (ztctlBin().isEmpty())
            QSKIP("ZTCTL_BIN is not set (run through ctest)");
    }

    // Every object of the list with the fields the controller takes for its kind, sorted; the
    // same file twice; an existing file only overwritten when asked.
    void save()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("demo.ztjob"));
        const Run run = ztctl(sim.at() + QStringList{"job", "save", path, "--name", "Demo lot"});
        // The exit code is checked together with `finished`, so a hung or crashed process fails
        // here and not at a later comparison.
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        // "8 objects" matches the eight object-data reads in the next check. Save records every
        // object in the list, not only some.
        QCOMPARE(run.out, QStringLiteral("saved %1: print file DEMO, 8 objects, parameters\n").arg(path));
        // Save reads in the controller's list order and never sends identity requests or writes.
        QCOMPARE(sim->requests(), tcpSession(reads({"0;1", "0;2", "1;1", "1;2", "2;1", "3;1", "4;1", "5;1"})));

        const QByteArray saved = readFile(path);
        const QJsonObject job = QJsonDocument::fromJson(saved).object();
        QCOMPARE(job.value("format").toInt(), 1);
        QCOMPARE(job.value("name").toString(), QStringLiteral("Demo lot"));
        QCOMPARE(job.value("printFile").toString(), QStringLiteral("DEMO"));
        // A saved job never asks to print on its own; "print" is written explicitly as false.
        QCOMPARE(job.value("print"), QJsonValue(false));
        const QJsonArray objects = job.value("objects").toArray();
        QStringList seen;
        for (const QJsonValue &o : objects)
            seen << QStringLiteral("%1 %2: %3")
                        .arg(o["kind"].toString())
                        .arg(o["number"].toInt())
                        .arg(o["fields"].toObject().keys().join(u','));
        // QJsonObject sorts its keys, so each field list is alphabetical. The expected lists check
        // both the field set saved for each kind and that objects keep the controller's list
        // order.
        QCOMPARE(seen, QStringList({"text 1: Active,Text", "text 2: Active,Text",
                                    "counter 1: Active,Count,Decimals,Direction,Leadin,Max,Min,Repeat",
                                    "counter 2: Active,Count,Decimals,Direction,Leadin,Max,Min,Repeat",
                                    "time 1: Active,Format,Offset", "date 1: Active,Format,Offset",
                                    "barcode 1: Active,Symbology", "logo 1: Active"}));
        // Index 1 is text 2. Its text contains semicolons, the same character that separates
        // fields in the requests, and must come back intact.
        QCOMPARE(objects.at(1)["fields"]["Text"].toString(), QStringLiteral("Lot: 7; Line: 2"));
        // Index 4 is time 1; a negative offset must survive as a number.
        QCOMPARE(objects.at(4)["fields"]["Offset"].toInt(), -30);
        QCOMPARE(job.value("parameters").toObject().keys(),
                 QStringList({"Edge", "Endless", "FireMode", "Position", "StartDelay", "Velocity"}));
        // The raw bytes show two-space indentation with sorted keys, so "fields" comes before
        // "kind" in each object and Active is the first field.
        QVERIFY(saved.contains("\n  \"objects\": [\n    {\n      \"fields\": {\n        \"Active\": true,\n"));

        const Run again = ztctl(sim.at() + QStringList{"job", "save", path, "--name", "Demo lot"});
        // A second save to the same path without --force exits 2 and is expected to leave the file
        // as it was.
        QCOMPARE(again.code, 2);
        QCOMPARE(again.err, QStringLiteral("ztctl: job save: %1 exists; --force overwrites it\n").arg(path));
        const Run forced = ztctl(sim.at() + QStringList{"job", "save", path, "--name", "Demo lot", "--force"});
        QVERIFY2(forced.code == 0, qPrintable(describe(forced)));
        // With --force the file is rewritten byte for byte the same. Saving an unchanged
        // controller is therefore repeatable.
        QCOMPARE(readFile(path), saved);
    }

    void diff_data()
    {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");

        // Only the fields and objects named in the job are compared: two of the eight objects and
        // one to two fields each. Text 2's Active and all other objects are ignored. Count 5 and
        // Max 99999 are counter 1's values on the controller.
        QTest::newRow("matches") << demoJob(R"({"kind": "text", "number": 2, "fields": {"Text": "Lot: 7; Line: 2"}},)"
                                            R"({"kind": "counter", "number": 1, "fields": {"Count": 5, "Max": 99999}})")
                                 << 0 << QStringList();
        // Any difference gives exit 4. Each line reads "kind number Field: controller -> job",
        // with strings quoted.
        QTest::newRow("changed text") << demoJob(R"({"kind": "text", "number": 2, "fields": {"Text": "Lot 4712"}})")
                                      << 4 << QStringList{"text 2 Text: \"Lot: 7; Line: 2\" -> \"Lot 4712\""};
        // Counter 3 is not on the controller, so it gives one "missing" line and its Max is not
        // compared. The diff still goes on to logo 1, whose boolean is printed unquoted.
        QTest::newRow("missing object")
            << demoJob(R"({"kind": "counter", "number": 3, "fields": {"Max": 5}}, {"kind": "logo", "number": 1, "fields": {"Active": false}})")
            << 4 << QStringList{"object counter 3: missing", "logo 1 Active: true -> false"};
        // The print-file difference comes first. The job's objects are then still compared with
        // the objects of the controller's current file; "Apples" is text 1 on DEMO.
        QTest::newRow("another print file")
            << demoJob(R"({"kind": "text", "number": 1, "fields": {"Text": "Dock 4"}})", {}, "LABEL") << 4
            << QStringList{"printFile: \"DEMO\" -> \"LABEL\"", "text 1 Text: \"Apples\" -> \"Dock 4\""};
        // FireMode 0 matches the controller, so only Velocity appears. Numbers are printed
        // unquoted.
        QTest::newRow("parameters") << demoJob({}, R"("parameters": {"Velocity": 31, "FireMode": 0})") << 4
                                    << QStringList{"parameters Velocity: 30 -> 31"};
    }

    // One line per difference, the exit code says whether there is any, and nothing but
    // reads reaches the controller.
    void diff()
    {
        QFETCH(QByteArray, job);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);

        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("j.ztjob"), job);
        QVERIFY(!path.isEmpty());
        const Run run = ztctl(sim.at() + QStringList{"job", "diff", path});
        QVERIFY2(run.finished && run.code == exitCode, qPrintable(describe(run)));
        // SkipEmptyParts drops the empty piece after the final newline, so the "matches" row
        // compares with an empty list.
        QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts), lines);
        // A difference is reported on stdout with exit 4, never as an error message.
        QCOMPARE(run.err, QString());
        // On failure the whole request log is shown, so the stray write can be seen.
        QVERIFY2(!writes(sim->requests()), qPrintable(sim->requests().join(u'\n')));

        // The same diff in JSON must give the same exit code; its requests are not checked again.
        const Run json = ztctl(sim.at() + QStringList{"job", "diff", path, "--json"});
        QCOMPARE(json.code, exitCode);
        const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
        // Name and address come from the controller, while "job" is the job file's name.
        QCOMPARE(result.value("name").toString(), QStringLiteral("ZT-Sim"));
        QCOMPARE(result.value("address").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(result.value("job").toString(), QStringLiteral("Lot 4712"));
        // "matches" is true exactly when the exit code is 0.
        QCOMPARE(result.value("matches").toBool(), exitCode == 0);
        const QJsonArray differences = result.value("differences").toArray();
        QCOMPARE(differences.size(), lines.size());
        // In JSON the controller and job values are raw, not quoted, unlike the text lines.
        if (QTest::currentDataTag() == QLatin1String("changed text"))
            QCOMPARE(differences.at(0).toObject(),
                     QJsonObject({{"what", "text 2 Text"}, {"controller", "Lot: 7; Line: 2"}, {"job", "Lot 4712"}}));
        if (QTest::currentDataTag() == QLatin1String("missing object"))
            QVERIFY(differences.at(0)["controller"].isNull());
    }

    // Stop, the fields that differ (a count always), read back, and start only once it
    // matches; the controller then holds the job.
    void apply()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("j.ztjob"), demoJob(ChangeoverObjects, ChangeoverMore));
        const Run run = ztctl(sim.at() + QStringList{"job", "apply", path});
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        QCOMPARE(run.err, QString());
        // Text 1, text 2's Active, counter 2's Decimals and Edge already match, so they are not
        // written. The steps run stop, writes, read back, start, verified, with start only after
        // the read-back.
        QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({"stop printing", "write text 2 Text: \"Lot: 7; Line: 2\" -> \"Lot 4712\"",
                              "write counter 2 Count: 7 -> 1", "write counter 2 Max: 99999 -> 5000",
                              "write parameters Velocity: 30 -> 42", "read back", "start printing",
                              "verified: the controller matches the job"}));
        // The reads follow the controller's list order (text 1, text 2, counter 2), not the job's
        // order (text 2, counter 2, text 1).
        const QStringList objects{"0;1", "0;2", "1;2"};
        // One OBJ request goes out per written field, in the order of the output lines. The
        // parameter name is lower case on the wire. The second block of reads is the read-back,
        // and CMD:R (start) is the last request.
        QCOMPARE(sim->requests(),
                 tcpSession(Identity + reads(objects)
                            + QStringList{"CMD:S#", "OBJ:0;2;TEX;Lot 4712#", "OBJ:1;2;CUR;1#", "OBJ:1;2;MAX;5000#",
                                          "PAR:velocity;42#"}
                            + reads(objects) + QStringList{"CMD:R#"}));
        // The simulator's own state confirms that the writes took effect, not only that they were
        // sent.
        QCOMPARE(sim->object(0, 2)->text, QStringLiteral("Lot 4712"));
        QCOMPARE(sim->object(1, 2)->maxcount, 5000);
        QCOMPARE(sim->parameters().velocity, 42);
        QVERIFY(sim->printing());

        // Applied again: nothing differs, so only the count goes out.
        sim->clearRequests();
        const Run again = ztctl(sim.at() + QStringList{"job", "apply", path, "--json"});
        QVERIFY2(again.code == 0, qPrintable(describe(again)));
        const QJsonObject result = QJsonDocument::fromJson(again.out.toUtf8()).object();
        // The JSON result joins the outcomes of the steps into one string; "error" is null when
        // nothing failed.
        QCOMPARE(result.value("result").toString(), QStringLiteral("applied, verified, printing"));
        QCOMPARE(result.value("matches"), QJsonValue(true));
        QCOMPARE(result.value("started"), QJsonValue(true));
        QVERIFY(result.value("error").isNull());
        // Nothing differs now, yet the count is written again and no parameter write goes out.
        // Counts are always written even when they already match.
        QCOMPARE(sim->requests().filter(QRegularExpression("^tcp (OBJ|PAR)")), QStringList{"tcp OBJ:1;2;CUR;1#"});
    }

    // One entry for the job and one for each write it makes, each pointing to the job's;
    // the writes' results with the values read back, the job's with its verification.
    void applyIsRecorded()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("j.ztjob"), demoJob(ChangeoverObjects, ChangeoverMore));
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        // These are read before the apply changes them, so the expected "before" values follow the
        // simulator's initial state.
        const QString textBefore = sim->object(0, 2)->text;
        const int countBefore = sim->object(1, 2)->counter;
        // --reason is expected on every recorded write below.
        const Run run = ztctl(sim.at() + QStringList{"job", "apply", path, "--audit-log", trail, "--reason", "lot 4712"});
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));

        const QList<TestSupport::Recorded> changes = TestSupport::changesIn(TestSupport::trailLines(trail));
        // Six entries: the job, then stop, text 2, counter 2, parameters and start.
        QCOMPARE(changes.size(), 6);
        const QJsonObject job = changes.at(0).entry;
        QCOMPARE(job.value("operation").toString(), QStringLiteral("job"));
        QCOMPARE(job.value("target").toObject(), QJsonObject({{"job", "Lot 4712"}, {"printFile", "DEMO"}}));
        // Three differences: text 2 Text, counter 2 Max and Velocity. Counter 2's Count is written
        // but is not counted as a difference, which matches the dry run's "differs" lines.
        QCOMPARE(job.value("after")["differences"].toArray().size(), 3);
        const QJsonObject jobResult = changes.at(0).result;
        QCOMPARE(jobResult.value("result").toString(), QStringLiteral("ok"));
        QCOMPARE(jobResult.value("verified"), QJsonValue(true));
        QCOMPARE(jobResult.value("started"), QJsonValue(true));
        // After verification no differences remain, so the job's result lists none.
        QCOMPARE(jobResult.value("differences").toArray(), QJsonArray());

        // operation, target, before, after, read back
        const QJsonValue none;
        // Each tuple holds the expected operation, target, before, after and read-back value.
        // Count and Max of counter 2 share one entry, because fields of one object are recorded
        // together. Read-back values are taken from the simulator after the run.
        const QList<std::tuple<QString, QJsonObject, QJsonValue, QJsonValue, QJsonValue>> writes{
            {"command", {{"command", "stop"}}, none, none, none},
            {"object", {{"kind", "text"}, {"number", 2}}, QJsonObject{{"Text", textBefore}},
             QJsonObject{{"Text", "Lot 4712"}}, QJsonObject{{"Text", sim->object(0, 2)->text}}},
            {"object", {{"kind", "counter"}, {"number", 2}},
             QJsonObject{{"Count", countBefore}, {"Max", 99999}}, QJsonObject{{"Count", 1}, {"Max", 5000}},
             QJsonObject{{"Count", sim->object(1, 2)->counter}, {"Max", sim->object(1, 2)->maxcount}}},
            {"parameters", {{"kind", "parameters"}}, QJsonObject{{"Velocity", 30}}, QJsonObject{{"Velocity", 42}},
             QJsonObject{{"Velocity", sim->parameters().velocity}}},
            {"command", {{"command", "start"}}, none, none, none},
        };
        // The entry at i + 1 is compared because entry 0 is the job itself.
        for (qsizetype i = 0; i < writes.size(); ++i) {
            const auto &[operation, target, before, after, readBack] = writes.at(i);
            const TestSupport::Recorded &c = changes.at(i + 1);
            const QString where = QString::fromUtf8(QJsonDocument(c.entry).toJson(QJsonDocument::Compact));
            QVERIFY2(c.entry.value("operation") == operation, qPrintable(where));
            QVERIFY2(c.entry.value("target") == target, qPrintable(where));
            QVERIFY2(c.entry.value("before") == before, qPrintable(where));
            QVERIFY2(c.entry.value("after") == after, qPrintable(where));
            // Each write points back to its job through "part", which must equal the job entry's
            // "seq".
            QVERIFY2(c.entry.value("part") == job.value("seq"), qPrintable(where));
            QVERIFY2(c.entry.value("reason") == QJsonValue("lot 4712"), qPrintable(where));
            QVERIFY2(c.result.value("result") == QJsonValue("ok"), qPrintable(where));
            // Commands have no read-back. A null expected value means the result must lack
            // "after", and QJsonObject::value returns Undefined for a missing key.
            QVERIFY2(c.result.value("after") == (readBack.isNull() ? QJsonValue(QJsonValue::Undefined) : readBack),
                     qPrintable(where));
        }
    }

    // Reads only, and the list of what an apply would send.
    void dryRun()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("j.ztjob"), demoJob(ChangeoverObjects, ChangeoverMore));
        const Run run = ztctl(sim.at() + QStringList{"job", "apply", path, "--dry-run"});
        // A dry run that finds differences exits 4, as diff does.
        QVERIFY2(run.finished && run.code == 4, qPrintable(describe(run)));
        // The planned steps are listed first, with start conditional on the read-back. No "read
        // back" line appears because nothing is written. The "differs" lines leave out the count,
        // as the audit entry does.
        QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({"stop printing", "write text 2 Text: \"Lot: 7; Line: 2\" -> \"Lot 4712\"",
                              "write counter 2 Count: 7 -> 1", "write counter 2 Max: 99999 -> 5000",
                              "write parameters Velocity: 30 -> 42", "start printing, once the read-back matches",
                              "differs: text 2 Text: \"Lot: 7; Line: 2\" -> \"Lot 4712\"",
                              "differs: counter 2 Max: 99999 -> 5000", "differs: parameters Velocity: 30 -> 42"}));
        // Only identity and one set of reads reach the controller: no stop, no write and no second
        // read.
        QCOMPARE(sim->requests(), tcpSession(Identity + reads({"0;1", "0;2", "1;2"})));
    }

    // A print file the controller lacks is uploaded from beside the job and selected; without
    // a source nothing at all is sent.
    void uploadAndSelect()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        // The source path in the job is resolved against the job file's directory.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("files")));
        QVERIFY(!writeFile(dir, QStringLiteral("files/newlot.zt"), "print file").isEmpty());
        QVERIFY(!writeFile(dir, QStringLiteral("files/newlot.fnt"), "font").isEmpty());
        const QByteArray objects = R"({"kind": "text", "number": 1, "fields": {"Text": "Lot 9"}})";
        const QString noSource = writeFile(dir, QStringLiteral("a.ztjob"), demoJob(objects, {}, "NEWLOT"));
        const Run refused = ztctl(sim.at() + QStringList{"job", "apply", noSource});
        // A missing print file with no source exits 1, and the check below shows it stops before
        // any write.
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.err, QStringLiteral("ztctl: job apply: The controller has no print file NEWLOT, and the job "
                                             "names no printFileSource to upload.\n"));
        QVERIFY(!writes(sim->requests()));

        // The log is cleared so the later "contains" check sees only the successful apply.
        sim->clearRequests();
        const QString path = writeFile(dir, QStringLiteral("b.ztjob"),
                                       demoJob(objects, R"("printFileSource": "files/newlot.zt")", "NEWLOT"));
        const Run run = ztctl(sim.at() + QStringList{"job", "apply", path});
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        // Text 1's controller value "NEWLOT" is read after the select, so the comparison is
        // against the new file's objects. There is no "start printing" because this job does not
        // ask to print.
        QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({"stop printing", "upload " + dir.filePath("files/newlot.zt"), "select NEWLOT",
                              "write text 1 Text: \"NEWLOT\" -> \"Lot 9\"", "read back",
                              "verified: the controller matches the job"}));
        QCOMPARE(sim->selectedFile(), QStringLiteral("NEWLOT"));
        // The upload is stored under the print file's name in upper case with a .ZT extension.
        QCOMPARE(sim->storedFile(QStringLiteral("NEWLOT.ZT")), QByteArray("print file"));
        QCOMPARE(sim->object(0, 1)->text, QStringLiteral("Lot 9"));
        // The stop at the start of the apply leaves the controller stopped, since the job has no
        // "print": true.
        QVERIFY(!sim->printing());
        // CMD:F with the file name is the select request.
        QVERIFY(sim->requests().contains(QStringLiteral("tcp CMD:F;NEWLOT#")));
    }

    // The content of a barcode follows its barcode: the job cannot switch it off, the read-back
    // says so, and the controller is left stopped although the job asks to print.
    void notVerifiedStaysStopped()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Printing is started first, so staying stopped afterwards shows that the apply's stop
        // took effect and no start followed.
        QVERIFY(ztctl(sim.at() + QStringList{"start"}).code == 0);
        QVERIFY(sim->printing());
        sim->clearRequests();
        QTemporaryDir dir;
        const QString path = writeFile(
            dir, QStringLiteral("j.ztjob"),
            demoJob(R"({"kind": "text", "number": 1, "fields": {"Active": false, "Text": "PAL-0002"}})", R"("print": true)",
                    "PALLET"));
        const Run run = ztctl(sim.at() + QStringList{"job", "apply", path});
        // A read-back that still differs exits 5 and writes the reason on stderr.
        QVERIFY2(run.finished && run.code == 5, qPrintable(describe(run)));
        QCOMPARE(run.err, QStringLiteral("ztctl: job apply: the controller differs from the job after the apply; it is "
                                         "left stopped\n"));
        // The last line names the field that did not take: Active is still true.
        QVERIFY(run.out.endsWith(QStringLiteral("differs: text 1 Active: true -> false\n")));
        QVERIFY(!sim->printing());
        // CMD:R is never sent when verification fails, even though the job asks to print.
        QVERIFY(!sim->requests().contains(QStringLiteral("tcp CMD:R#")));
        // The Text write did reach the controller; only Active failed to change.
        QCOMPARE(sim->object(0, 1)->text, QStringLiteral("PAL-0002"));
    }

    // A write the controller refuses ends the writes; what it holds is read back and told, and
    // printing stays stopped.
    void refusedWrite()
    {
        using TestSupport::ScriptedPeer;
        // The peer expects each request in the order given and answers with the bytes shown.
        // finish() reports whether the whole script was played.
        ScriptedPeer peer;
        const QByteArray status = "STA:print;1#STA:file;DEMO#STA:count;5#STA:clock;9;5;7;4;3;2026#RES:0#";
        const QByteArray text = "active;1#name;Lot#font;1#prompt;0#lock;0#layer;1#text;Lot 7#RES:0#";
        // This status differs from the first only in print;0, the state after the stop.
        const QByteArray stopped = "STA:print;0#STA:file;DEMO#STA:count;5#STA:clock;9;5;7;4;3;2026#RES:0#";
        peer.expect(QByteArray("CMD:C;zt#")).send("RES:10#");
        peer.expect(QByteArray("REQ:version#")).send("VER:1.0;3.04;1.12;1.07#RES:0#");
        peer.expect(QByteArray("REQ:device name#")).send("device name;ZT-9#RES:0#");
        peer.expect(QByteArray("REQ:status#")).send(status);
        peer.expect(QByteArray("REQ:dir#")).send("DIR:DEMO#RES:0#");
        // Two objects are listed, but only text 2 is read because the job names only it. No
        // parameters request follows because the job has none.
        peer.expect(QByteArray("REQ:object list#")).send("OBJ:0;2;Lot#OBJ:1;1;Serial#RES:0#");
        peer.expect(QByteArray("REQ:object data;0;2#")).send(text);
        peer.expect(QByteArray("CMD:S#")).send("RES:0#");
        // An answer other than RES:0 ends the writes. The next expected request is the read-back's
        // status, so any further write would break the script.
        peer.expect(QByteArray("OBJ:0;2;TEX;Lot 8#")).send("RES:2#");
        peer.expect(QByteArray("REQ:status#")).send(stopped);
        peer.expect(QByteArray("REQ:dir#")).send("DIR:DEMO#RES:0#");
        peer.expect(QByteArray("REQ:object list#")).send("OBJ:0;2;Lot#OBJ:1;1;Serial#RES:0#");
        peer.expect(QByteArray("REQ:object data;0;2#")).send(text);
        peer.expect(QByteArray("CMD:D#")).send("RES:0#");
        peer.start();

        QTemporaryDir dir;
        const QString path = writeFile(
            dir, QStringLiteral("j.ztjob"),
            demoJob(R"({"kind": "text", "number": 2, "fields": {"Text": "Lot 8"}})", R"("print": true)"));
        // Discovery is pointed at the peer's port as well. The short timeout keeps a script
        // mismatch from stalling the test.
        const Run run = ztctl({"--host", "127.0.0.1", "--port", QString::number(peer.port()), "--discovery-port",
                               QString::number(peer.port()), "--timeout", "300", "job", "apply", path});
        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        // A refused write exits 1, the same code as the missing print file.
        QVERIFY2(run.finished && run.code == 1, qPrintable(describe(run)));
        QCOMPARE(run.err, QStringLiteral("ztctl: job apply: The controller refused \"OBJ:0;2;TEX;Lot 8#\": it answered "
                                         "\"RES:2#\" (code 2).\n"));
        // There is no "start printing" although the job asks to print. The read-back shows the
        // text still at its old value.
        QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({"stop printing", "write text 2 Text: \"Lot 7\" -> \"Lot 8\"", "read back",
                              "differs: text 2 Text: \"Lot 7\" -> \"Lot 8\""}));
    }

    void line_data()
    {
        // The four rows cover diff and apply, each as a text table and as JSON.
        QTest::addColumn<bool>("applying");
        QTest::addColumn<bool>("asJson");
        QTest::newRow("diff") << false << false;
        QTest::newRow("diff, json") << false << true;
        QTest::newRow("apply") << true << false;
        QTest::newRow("apply, json") << true << true;
    }

    // Every controller at once, one row each; one that cannot be reached makes it exit 3.
    void line()
    {
        QFETCH(bool, applying);
        QFETCH(bool, asJson);

        Sim sim(2);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // The second controller already holds the job's text beforehand, so it matches in every
        // row. The first one differs until it is applied.
        QVERIFY(ztctl(sim.at("127.0.0.2") + QStringList{"object", "set", "text", "2", "Text=Lot 4712"}).code == 0);
        sim->clearRequests();
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("j.ztjob"),
                                       demoJob(R"({"kind": "text", "number": 2, "fields": {"Text": "Lot 4712"}})"));
        QStringList args = ZtctlTest::line(sim) + QStringList{"job", applying ? "apply" : "diff", path, "--all",
                                                              "--host", "127.0.0.9"};
        if (asJson)
            args << QStringLiteral("--json");
        const Run run = ztctl(args);
        // The unreachable controller makes every row exit 3, even when the others are applied and
        // verified.
        QVERIFY2(run.finished && run.code == 3, qPrintable(describe(run)));
        // The error names the simulator's TCP port, so the third controller is tried on the same
        // port.
        const QString refused = QStringLiteral("connecting to 127.0.0.9 port %1: Connection refused").arg(sim->tcpPort());
        const QString first = applying ? QStringLiteral("applied, verified") : QStringLiteral("differs");
        if (asJson) {
            const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).array();
            // The rows keep the order of the first simulator, the second and the unreachable
            // address.
            QCOMPARE(rows.size(), 3);
            QCOMPARE(rows.at(0)["address"].toString(), QStringLiteral("127.0.0.1"));
            // The first controller matches only in the apply rows, after its text is written.
            QCOMPARE(rows.at(0)["matches"].toBool(), applying);
            QCOMPARE(rows.at(0)["differences"].toArray().size(), applying ? 0 : 1);
            QCOMPARE(rows.at(1)["name"].toString(), QStringLiteral("ZT-Sim-2"));
            QCOMPARE(rows.at(1)["matches"].toBool(), true);
            QCOMPARE(rows.at(2)["address"].toString(), QStringLiteral("127.0.0.9"));
            QCOMPARE(rows.at(2)["matches"].toBool(), false);
            if (applying) {
                QCOMPARE(rows.at(0)["result"].toString(), first);
                // An unreachable controller is a failure in apply rows and is reported only as not
                // matching in diff rows.
                QCOMPARE(rows.at(2)["result"].toString(), QStringLiteral("failed"));
                QCOMPARE(rows.at(2)["error"].toString(), refused);
            }
        } else {
            const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
            // Columns are separated by one or more spaces; a missing name, difference count or
            // error is shown as "-". The unreachable row reads "offline" in a diff and "failed" in
            // an apply.
            QStringList expected{"^NAME +ADDRESS +RESULT +DIFFERENCES +ERROR$",
                                 QStringLiteral("^ZT-Sim +127\\.0\\.0\\.1 +%1 +%2 +-$").arg(first).arg(applying ? 0 : 1),
                                 QStringLiteral("^ZT-Sim-2 +127\\.0\\.0\\.2 +%1 +0 +-$")
                                     .arg(applying ? QStringLiteral("applied, verified") : QStringLiteral("matches")),
                                 QStringLiteral("^- +127\\.0\\.0\\.9 +%1 +- +%2$")
                                     .arg(applying ? QStringLiteral("failed") : QStringLiteral("offline"),
                                          QRegularExpression::escape(refused))};
            // A text diff adds one line per difference after the table, prefixed with the
            // controller's address.
            if (!applying)
                expected << QStringLiteral("^127\\.0\\.0\\.1: text 2 Text: \"Lot: 7; Line: 2\" -> \"Lot 4712\"$");
            QCOMPARE(lines.size(), expected.size());
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY2(QRegularExpression(expected[i]).match(lines[i]).hasMatch(), qPrintable(run.out));
        }
        // The text is written once in an apply, to the first controller only, since the second
        // already matched. A diff writes nothing.
        QCOMPARE(sim->requests().count(QStringLiteral("tcp OBJ:0;2;TEX;Lot 4712#")), applying ? 1 : 0);
    }

    // A job file that cannot be used is refused before anything is sent.
    void badFileSendsNothing()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("j.ztjob"),
                                       demoJob(R"({"kind": "text", "number": 2, "fields": {"Text": 5}})"));
        const Run run = ztctl(sim.at() + QStringList{"job", "apply", path});
        // An unusable job file exits 2, like a refused overwrite in save.
        QCOMPARE(run.code, 2);
        // The message names the file, the object's index and kind, and the field.
        QCOMPARE(run.err, QStringLiteral("ztctl: job apply: %1: objects[0] (text 2) Text: a text is wanted\n").arg(path));
        // The log is empty: the file is checked before any connection is made.
        QCOMPARE(sim->requests(), QStringList());
    }
};

int main(int argc, char **argv)
{
    // The test class is run through the shared TestSupport::run entry point with the command-line
    // arguments.
    return TestSupport::run<TestZtctlJobs>(argc, argv);
}

#include "test_ztctl_jobs.moc"
