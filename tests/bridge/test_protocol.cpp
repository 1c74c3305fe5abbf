// The plant's protocol without a broker: requests read and checked as orders or refused with
// the words the plant reads, the answers' exact bytes, the topics, and the set allowance.
#include "bridge/answer.h"
#include "bridge/order.h"
#include "bridge/topics.h"
#include "devices/print_file_names.h"
#include "jobs/changeover.h"
#include "tests/common/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace Bridge;

namespace {

// A fixed instant, so the time in answers and payloads gives the same bytes on every run; its 89
// milliseconds appear as .089 in an answer's time but are dropped in a retained status payload.
const QDateTime At(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

// Reads an allowance list for the fixture and the tests. A list it cannot read stops the whole run
// with qFatal and the reason, since that is a fault of the test's own list rather than of the code
// under test.
SetAllowance allowance(const QString &list)
{
    std::variant<SetAllowance, QString> parsed = SetAllowance::parse(list);
    if (const QString *why = std::get_if<QString>(&parsed))
        qFatal("%s", qPrintable(*why));
    // Reached only when parse gave an allowance, since qFatal does not return.
    return std::get<SetAllowance>(parsed);
}

// Why a request was refused, for the message of a check that expected an order.
QByteArray refusalOf(const std::variant<Order, Refusal> &read)
{
    const Refusal *refusal = std::get_if<Refusal>(&read);
    // Empty when the read gave an order, so the text is only useful after the check for an order
    // has failed.
    return refusal ? refusal->why.toUtf8() : QByteArray();
}

QByteArray json(const QJsonValue &value)
{
    // QJsonDocument holds only an array or an object, so the value is wrapped in a one-element
    // array to get it as compact text: a missing transaction gives [null], the number 2 gives [2],
    // the text t1 gives ["t1"].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

} // namespace

// The fixture is built once in initTestCase and shared by every slot; slots that need other rules
// change a copy of rules, never the member.
class TestProtocol : public QObject
{
    Q_OBJECT

private:
    // Holds the jobs for as long as the test object lives, so every slot finds them on disk.
    QTemporaryDir dir;
    // The jobs folder; %F in an expected refusal stands for this path.
    QString folder;
    // The jobs folder with the allowance text.Text and counter.Count; the refused rows expect this
    // allowance to be printed as "text.Text, counter.Count".
    OrderRules rules;

private slots:
    // Runs once before the other slots: it writes the job lot4713 whose values the job slot reads
    // back, and the escape link that the refusals expect.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("jobs")));
        folder = dir.filePath(QStringLiteral("jobs"));
        Jobs::Job job;
        job.name = QStringLiteral("lot4713");
        job.print = true;
        job.printFile = QStringLiteral("LOT.prn");
        Jobs::ObjectSetting text;
        // The job stores an object's kind as its number, not as the enum.
        text.kind = Devices::kindNumber(Devices::ObjectKind::Text);
        text.number = 2;
        text.values.Text = QStringLiteral("Lot 4713");
        // Only Text is listed among the fields, so the job sets that one field of text object 2.
        text.fields.push_back(Devices::fieldNamed(Devices::objectFields(), QStringLiteral("Text")));
        job.objects.push_back(text);
        QString why;
        QVERIFY2(Jobs::writeJob(QDir(folder).filePath(QStringLiteral("lot4713.ztjob")), job, false, why), qPrintable(why));
        // A job beside the folder, and a link in the folder that leads to it.
        QVERIFY2(Jobs::writeJob(dir.filePath(QStringLiteral("x.ztjob")), job, false, why), qPrintable(why));
        // The "job leads out" row expects escape to be refused even though the link itself lies in
        // the folder, because it resolves to x.ztjob beside the folder.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("x.ztjob")), QDir(folder).filePath(QStringLiteral("escape.ztjob"))));
        // The allowance text is the one the "set: a field not allowed" row expects to see quoted
        // in its refusal.
        rules = {folder, allowance(QStringLiteral("text.Text,counter.Count"))};
    }

    // Each request that is refused, with the words of the refusal and the transaction echoed
    // where it could be read; nothing of it reaches a controller.
    void refused_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("withJobs");
        QTest::addColumn<QString>("why"); // %F: the jobs folder
        // The transaction echoed in the refusal, as json() prints it; [null] where the request had
        // none or could not be read that far.
        QTest::addColumn<QByteArray>("transaction");

        // withJobs defaults to true, so only the row that checks the missing --jobs option has to
        // pass false.
        const auto row = [](const char *name, const char *op, const QByteArray &payload, const QString &why,
                            const QByteArray &transaction, bool withJobs = true) {
            QTest::newRow(name) << QString::fromLatin1(op) << payload << withJobs << why << transaction;
        };
        const QString notAName = QStringLiteral("job: \"%1\" is not a job's name; a name without /, \\ or .. is wanted");
        row("job ../x", "job", R"({"job": "../x", "transaction": "t1"})", notAName.arg(QStringLiteral("../x")), R"(["t1"])");
        row("job a/b", "job", R"({"job": "a/b", "transaction": 2})", notAName.arg(QStringLiteral("a/b")), "[2]");
        row("job ..", "job", R"({"job": ".."})", notAName.arg(QStringLiteral("..")), "[null]");
        row("job a\\b", "job", R"({"job": "a\\b"})", notAName.arg(QStringLiteral("a\\b")), "[null]");
        // This name passes the check, but lot9.ztjob is not in the folder.
        row("unknown job", "job", R"({"job": "lot9", "transaction": "t3"})",
            QStringLiteral("unknown job \"lot9\": there is no lot9.ztjob in %F"), R"(["t3"])");
        row("job leads out", "job", R"({"job": "escape"})", QStringLiteral("job: escape.ztjob leads out of %F"), "[null]");
        // A job name that is a number, not a text, is refused.
        row("job without a name", "job", R"({"job": 7})", QStringLiteral("job: the name of a job file is wanted"),
            "[null]");
        // With no jobs folder even lot4713, which exists, is refused, and the transaction t4 is
        // still echoed.
        row("job without --jobs", "job", R"({"job": "lot4713", "transaction": "t4"})",
            QStringLiteral("no job is taken: the publisher runs without --jobs"), R"(["t4"])", false);
        // A key that is not wanted is refused; the message lists the keys the request does have.
        row("job with an unknown key", "job", R"({"job": "lot4713", "print": true})",
            QStringLiteral("print is not a key of a job request; it has job, transaction, user, reason"), "[null]");
        // A top-level array has no transaction to read, so [null] is echoed.
        row("not an object", "command", "[1, 2]", QStringLiteral("the request is not a JSON object"), "[null]");
        // The reason alone is 65536 bytes, so with the JSON around it the request is larger than
        // the limit; the limit is named in bytes.
        row("larger than 64 KiB", "command",
            R"({"command": "start", "reason": ")" + QByteArray(64 * 1024, 'r') + R"("})",
            QStringLiteral("the request is larger than 65536 bytes"), "[null]");
        // An array is neither text nor number, so the transaction itself is refused and null is
        // echoed.
        row("transaction neither text nor number", "command", R"({"command": "start", "transaction": [1]})",
            QStringLiteral("transaction: a text or a number is wanted"), "[null]");
        // The transaction u was read before the user was checked, so it is echoed.
        row("user not a text", "command", R"({"command": "start", "transaction": "u", "user": 5})",
            QStringLiteral("user: a text is wanted"), R"(["u"])");
        // 1025 characters are one past the 1024 that a reason may hold; the number 9 is echoed as
        // [9].
        row("reason too long", "command",
            R"({"command": "start", "transaction": 9, "reason": ")" + QByteArray(1025, 'r') + R"("})",
            QStringLiteral("reason: longer than 1024 characters"), "[9]");
        // 257 characters are one past the 256 that a user may hold.
        row("user too long", "command", R"({"command": "stop", "user": ")" + QByteArray(257, 'u') + R"("})",
            QStringLiteral("user: longer than 256 characters"), "[null]");
        row("command neither start nor stop", "command", R"({"command": "pause", "transaction": "c"})",
            QStringLiteral("command: \"start\" or \"stop\" is wanted"), R"(["c"])");
        row("command with an unknown key", "command", R"({"command": "start", "job": "lot4713"})",
            QStringLiteral("job is not a key of a command request; it has command, transaction, user, reason"),
            "[null]");
        // An unknown op still echoes its transaction r, so the transaction is read whatever the
        // op.
        row("unknown op", "reboot", R"({"transaction": "r"})",
            QStringLiteral("reboot is not an operation; they are job, set and command"), R"(["r"])");
        // Active is a field of text objects but not in the allowance; the message lists the
        // allowance as its text() gives it.
        row("set: a field not allowed", "set",
            R"({"object": {"kind": "text", "number": 1}, "fields": {"Active": false}, "transaction": "s1"})",
            QStringLiteral("text.Active may not be set; --allow-set allows text.Text, counter.Count"), R"(["s1"])");
        // Count is allowed, but a set value for it must be a whole number in the range of a
        // qint32.
        row("set: an allowed field with a bad value", "set",
            R"({"object": {"kind": "counter", "number": 1}, "fields": {"Count": "many"}})",
            QStringLiteral("Count: \"many\" is not a whole number from -2147483648 to 2147483647"), "[null]");
        // 1.5 is a number but not a whole one, and it is quoted in the message as the text "1.5".
        row("set: a value the messages cannot carry", "set",
            R"({"object": {"kind": "counter", "number": 1}, "fields": {"Count": 1.5}})",
            QStringLiteral("Count: \"1.5\" is not a whole number from -2147483648 to 2147483647"), "[null]");
        // The expected list is built from the same field table, filtered by writtenFor counter, so
        // this row follows the table rather than a fixed list of names.
        row("set: a field of no kind", "set",
            R"({"object": {"kind": "counter", "number": 1}, "fields": {"Texts": "a"}})",
            QStringLiteral("a counter object has no field Texts; it can set %1")
                .arg(Devices::fieldNames(Devices::objectFields(), [](const Devices::ObjectField &f) {
                         return f.writtenFor(Devices::kindNumber(Devices::ObjectKind::Counter));
                     }).join(QStringLiteral(", "))),
            "[null]");
        // A kind is given by its name or by its number from 0 to 5.
        row("set: an unknown kind", "set", R"({"object": {"kind": "sprite", "number": 1}, "fields": {"Text": "a"}})",
            QStringLiteral("KIND is 0 to 5 or text, counter, time, date, barcode, logo; not \"sprite\""), "[null]");
        // The message quotes the number as its JSON text, so a text "x" shows with its own quotes
        // inside the message's quotes.
        row("set: a bad number", "set", R"({"object": {"kind": "text", "number": "x"}, "fields": {"Text": "a"}})",
            QStringLiteral("NR is an object number; not \"\"x\"\""), "[null]");
        row("set: no object", "set", R"({"fields": {"Text": "a"}})",
            QStringLiteral("object: {\"kind\": KIND, \"number\": NR} is wanted"), "[null]");
        row("set: an unknown key of the object", "set",
            R"({"object": {"kind": "text", "number": 1, "colour": 2}, "fields": {"Text": "a"}})",
            QStringLiteral("object: colour is not a key of an object; it has kind, number"), "[null]");
        // An empty fields object is refused, just as a missing one would be.
        row("set: no fields", "set", R"({"object": {"kind": "text", "number": 1}, "fields": {}})",
            QStringLiteral("fields: an object of FIELD: VALUE is wanted"), "[null]");
        // Field names are matched without regard to case, so Text and text are the same field
        // given twice.
        row("set: a field twice", "set",
            R"({"object": {"kind": "text", "number": 1}, "fields": {"Text": "a", "text": "b"}})",
            QStringLiteral("Text is given twice"), "[null]");
        // A value must be a text, a whole number or a bool; an array is none of these.
        row("set: a value of no kind", "set",
            R"({"object": {"kind": "text", "number": 1}, "fields": {"Text": ["a"]}})",
            QStringLiteral("Text: a text, a whole number, or true or false is wanted"), "[null]");
    }

    void refused()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, payload);
        QFETCH(bool, withJobs);
        QFETCH(QString, why);
        QFETCH(QByteArray, transaction);
        // A copy, so that clearing the jobs folder for one row leaves rules as they were for the
        // rows after it.
        OrderRules given = rules;
        if (!withJobs)
            given.jobs.clear();
        const std::variant<Order, Refusal> read = readOrder(op, payload, given);
        const Refusal *refusal = std::get_if<Refusal>(&read);
        QVERIFY(refusal);
        // %F in the expected words is replaced on a copy, so the fetched value stays as the row
        // gave it.
        QCOMPARE(refusal->why, QString(why).replace(QLatin1String("%F"), folder));
        QCOMPARE(json(refusal->transaction), transaction);
    }

    // What is not JSON is told with the parser's words and where it stopped.
    void notJson()
    {
        const QByteArray payload = R"({"command": "start",)";
        QJsonParseError error;
        // Qt's own parser is run on the same bytes, so the expected words follow its error string
        // rather than a fixed wording.
        QJsonDocument::fromJson(payload, &error);
        const std::variant<Order, Refusal> read = readOrder(QStringLiteral("command"), payload, rules);
        QVERIFY(std::holds_alternative<Refusal>(read));
        QCOMPARE(std::get<Refusal>(read).why,
                 QStringLiteral("the request is not JSON: %1 at byte 20").arg(error.errorString()));
        // The payload {"command": "start", is 20 bytes long, and the parser stops at its end, byte
        // 20.
        QCOMPARE(error.offset, 20);
    }

    void commands_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QByteArray>("transaction");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("reason");
        QTest::newRow("start") << QByteArray(R"({"command": "start", "transaction": "t", "user": "anna", "reason": "lot"})")
                               << true << QByteArray(R"(["t"])") << "anna" << "lot";
        // A user of null reads as an empty user, and a missing reason as an empty reason.
        QTest::newRow("stop, without a transaction") << QByteArray(R"({"command": "stop", "user": null})") << false
                                                     << QByteArray("[null]") << "" << "";
        // A transaction may be any JSON number; unlike a set value, 12.5 is taken as it is.
        QTest::newRow("a number as transaction") << QByteArray(R"({"command": "stop", "transaction": 12.5})") << false
                                                 << QByteArray("[12.5]") << "" << "";
    }

    void commands()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, start);
        QFETCH(QByteArray, transaction);
        QFETCH(QString, user);
        QFETCH(QString, reason);
        const std::variant<Order, Refusal> read = readOrder(QStringLiteral("command"), payload, rules);
        // On failure the message is the refusal's words.
        QVERIFY2(std::holds_alternative<Order>(read), refusalOf(read).constData());
        const Order &order = std::get<Order>(read);
        QCOMPARE(order.operation, Order::Operation::Command);
        QCOMPARE(order.start, start);
        QCOMPARE(json(order.transaction), transaction);
        QCOMPARE(order.user, user);
        QCOMPARE(order.reason, reason);
    }

    // A job is the file of that name in the folder, read as `job apply` reads it.
    void job()
    {
        // The name comes without .ztjob; the file written in initTestCase is found in the jobs
        // folder.
        const std::variant<Order, Refusal> read =
            readOrder(QStringLiteral("job"), R"({"job": "lot4713", "transaction": "j"})", rules);
        QVERIFY2(std::holds_alternative<Order>(read), refusalOf(read).constData());
        const Order &order = std::get<Order>(read);
        QCOMPARE(order.operation, Order::Operation::Job);
        QCOMPARE(order.job.name, QStringLiteral("lot4713"));
        QCOMPARE(order.job.objects.size(), std::size_t(1));
        QCOMPARE(order.job.objects.front().values.Text, QStringLiteral("Lot 4713"));
        QVERIFY(order.job.print);
    }

    // A set's fields in any case and typed values, held in the record's field order.
    void set()
    {
        // The shared allowance holds only counter.Count, so Active has to be allowed on a copy of
        // the rules.
        OrderRules wide = rules;
        wide.sets = allowance(QStringLiteral("counter.Active,counter.Count"));
        // Kind 1 reads as counter, and count in lower case matches the field Count.
        const std::variant<Order, Refusal> read = readOrder(
            QStringLiteral("set"), R"({"object": {"kind": 1, "number": 3}, "fields": {"count": 40, "Active": false}})",
            wide);
        QVERIFY2(std::holds_alternative<Order>(read), refusalOf(read).constData());
        const Order &order = std::get<Order>(read);
        QCOMPARE(order.operation, Order::Operation::Set);
        QCOMPARE(order.setting.kind, Devices::kindNumber(Devices::ObjectKind::Counter));
        QCOMPARE(order.setting.number, 3);
        QCOMPARE(order.setting.values.Count, 40);
        QCOMPARE(order.setting.values.Active, false);
        QStringList names;
        for (const Devices::ObjectField *f : order.setting.fields)
            names << QLatin1String(f->name);
        // The fields come out in the order of the field table, not in the order of the payload;
        // inOrder is that table filtered to the two names given.
        const QStringList inOrder = Devices::fieldNames(Devices::objectFields(), [](const Devices::ObjectField &f) {
            return QLatin1String(f.name) == QLatin1String("Count") || QLatin1String(f.name) == QLatin1String("Active");
        });
        QCOMPARE(names, inOrder);
    }

    void allowances_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("result"); // the allowance's text, or why it is refused
        // Spaces after commas are taken, and TEXT.text is the same pair as text.Text in other
        // case, so it is dropped from the text.
        QTest::newRow("a list") << "text.Text, counter.Count,TEXT.text" << "text.Text, counter.Count";
        // A kind given by number is shown by its name.
        QTest::newRow("a kind by number") << "1.Count" << "counter.Count";
        QTest::newRow("unknown kind") << "text.Text,sprite.Text"
                                      << "--allow-set takes KIND.FIELD,...; \"sprite.Text\" names no kind";
        QTest::newRow("no kind") << "Text" << "--allow-set takes KIND.FIELD,...; \"Text\" names no kind";
        // The expected list comes from the field table filtered by writtenFor logo.
        QTest::newRow("unknown field")
            << "logo.Texts"
            << QStringLiteral("--allow-set: a logo object has no field Texts that the controller takes; it takes %1")
                   .arg(Devices::fieldNames(Devices::objectFields(), [](const Devices::ObjectField &f) {
                            return f.writtenFor(Devices::kindNumber(Devices::ObjectKind::Logo));
                        }).join(QStringLiteral(", ")));
        // An empty list and a list of commas only get the same refusal.
        QTest::newRow("empty") << "" << "--allow-set takes KIND.FIELD,..., e.g. text.Text,counter.Count";
        QTest::newRow("commas only") << ",," << "--allow-set takes KIND.FIELD,..., e.g. text.Text,counter.Count";
    }

    void allowances()
    {
        QFETCH(QString, list);
        QFETCH(QString, result);
        const std::variant<SetAllowance, QString> parsed = SetAllowance::parse(list);
        // The result column holds the allowance's text when parse succeeds, or the reason it
        // refused otherwise.
        if (const SetAllowance *allowed = std::get_if<SetAllowance>(&parsed))
            QCOMPARE(allowed->text(), result);
        else
            QCOMPARE(std::get<QString>(parsed), result);
    }

    void allows()
    {
        const SetAllowance allowed = allowance(QStringLiteral("text.Text"));
        const Devices::ObjectField *text = Devices::fieldNamed(Devices::objectFields(), QStringLiteral("Text"));
        // The allowance is by pair of kind and field: the same Text field is allowed for a text
        // object and not for a barcode.
        QVERIFY(allowed.allows(Devices::kindNumber(Devices::ObjectKind::Text), *text));
        QVERIFY(!allowed.allows(Devices::kindNumber(Devices::ObjectKind::Barcode), *text));
        // An allowance made without a list allows nothing and says so in its text.
        QCOMPARE(SetAllowance().text(), QStringLiteral("nothing"));
    }

    // The answer's bytes as the plant reads them, for each way an order comes out.
    void answers_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QJsonArray>("differences");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonValue>("transaction");
        QTest::addColumn<QByteArray>("bytes");
        // The difference prints as controller false, job true, what printActive, so its second
        // argument is the controller's value and its third the job's.
        const QJsonArray printing{Jobs::Difference{QStringLiteral("printActive"), false, true}.json()};
        // QJsonObject keeps its keys sorted, which is why the expected bytes list their keys in
        // alphabetical order.
        QTest::newRow("ok") << true << true << QJsonArray() << QString() << QJsonValue(QStringLiteral("t-1"))
                            << QByteArray(R"({"controller":{"address":"127.0.0.1","name":"ZT-Sim"},"differences":[],)"
                                          R"("error":null,"status":"ok","time":"2026-03-04T05:06:07.089Z",)"
                                          R"("transaction":"t-1","verified":true})");
        QTest::newRow("differences") << false << false << printing
                                     << QStringLiteral("the controller does not print after the start") << QJsonValue(42)
                                     << QByteArray(R"({"controller":{"address":"127.0.0.1","name":"ZT-Sim"},)"
                                                   R"("differences":[{"controller":false,"job":true,"what":"printActive"}],)"
                                                   R"("error":"the controller does not print after the start",)"
                                                   R"("status":"error","time":"2026-03-04T05:06:07.089Z",)"
                                                   R"("transaction":42,"verified":false})");
        // A default QJsonValue is null, so the answer carries "transaction":null.
        QTest::newRow("error, no transaction")
            << false << false << QJsonArray() << QStringLiteral("the controller is offline: no answer") << QJsonValue()
            << QByteArray(R"({"controller":{"address":"127.0.0.1","name":"ZT-Sim"},"differences":[],)"
                          R"("error":"the controller is offline: no answer","status":"error",)"
                          R"("time":"2026-03-04T05:06:07.089Z","transaction":null,"verified":false})");
    }

    void answers()
    {
        QFETCH(bool, ok);
        QFETCH(bool, verified);
        QFETCH(QJsonArray, differences);
        QFETCH(QString, error);
        QFETCH(QJsonValue, transaction);
        QFETCH(QByteArray, bytes);
        OrderResult result;
        result.ok = ok;
        result.verified = verified;
        result.differences = differences;
        result.error = error;
        // The fixed At gives the time in the answer.
        QCOMPARE(payload(answerJson(result, transaction, QStringLiteral("ZT-Sim"), QStringLiteral("127.0.0.1"), At)),
                 bytes);
    }

    // An error of the link in the answer: a refusal with the answer as it came where that
    // says more, by its code where not.
    void errorTexts()
    {
        // A refusal with a received answer: given true, errorText describes the error as it is,
        // with what came back.
        Devices::LinkError refused = Devices::LinkError::of(Devices::LinkError::Kind::Refused);
        refused.request = QStringLiteral("CMD:S");
        refused.code = 3;
        refused.received = "#3 busy";
        QCOMPARE(errorText(refused, true), Devices::describe(refused));
        Devices::LinkError byCode = refused;
        byCode.received.clear();
        // Given false, the text is what describe gives for the same error with nothing received,
        // that is, by its code.
        QCOMPARE(errorText(refused, false), Devices::describe(byCode));
        // The two texts must differ, or the two checks above would not tell the flag's ways apart.
        QVERIFY(errorText(refused, true) != errorText(refused, false));
        // For a missing font file the text adds ": " and the font file that belongs to the print
        // file.
        Devices::LinkError font = Devices::LinkError::of(Devices::LinkError::Kind::NoFontFile);
        font.file = QStringLiteral("/data/LOT.prn");
        QCOMPARE(errorText(font, true),
                 Devices::describe(font) + QStringLiteral(": ")
                     + Devices::fontFileFor(QStringLiteral("/data/LOT.prn")));
    }

    void topicLevels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("level");
        QTest::newRow("plain") << "ZT-Sim 2" << "ZT-Sim 2";
        // Each /, + and # is replaced by _, because in MQTT these separate levels or match them.
        QTest::newRow("wildcards and separators") << "a/b+c#" << "a_b_c_";
        // An empty name still gives a level, _.
        QTest::newRow("empty") << "" << "_";
    }

    void topicLevels()
    {
        QFETCH(QString, name);
        QFETCH(QString, level);
        QCOMPARE(TopicScheme::level(name), level);
    }

    void topics()
    {
        const TopicScheme scheme(QStringLiteral("plant/line1"));
        QCOMPARE(scheme.controller(QStringLiteral("ZT-1"), QStringLiteral("status")),
                 QStringLiteral("plant/line1/ZT-1/status"));
        // + stands for any one controller level, and # for the op, in one level or in more,
        // beneath request.
        QCOMPARE(scheme.requests(), QStringLiteral("plant/line1/+/request/#"));
        QCOMPARE(scheme.response(QStringLiteral("ZT-1"), QStringLiteral("job")), QStringLiteral("plant/line1/ZT-1/response/job"));
        QCOMPARE(scheme.bridge(QStringLiteral("line-o"), QStringLiteral("audit")), QStringLiteral("plant/line1/_bridge/line-o/audit"));
        // A bridge's name goes through the same level rule, so a/b# becomes a_b_.
        QCOMPARE(scheme.bridge(QStringLiteral("a/b#"), QStringLiteral("online")), QStringLiteral("plant/line1/_bridge/a_b_/online"));
    }

    void requestTopics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("level"); // empty: no request
        QTest::addColumn<QString>("op");
        QTest::newRow("a job") << "plant/ZT-1/request/job" << "ZT-1" << "job";
        // An op may span levels and is kept with its slash.
        QTest::newRow("an op of levels") << "plant/ZT-1/request/a/b" << "ZT-1" << "a/b";
        QTest::newRow("a response") << "plant/ZT-1/response/job" << "" << "";
        QTest::newRow("no op") << "plant/ZT-1/request" << "" << "";
        QTest::newRow("another prefix") << "plants/ZT-1/request/job" << "" << "";
    }

    void requestTopics()
    {
        QFETCH(QString, topic);
        QFETCH(QString, level);
        QFETCH(QString, op);
        const std::optional<TopicScheme::Request> request = TopicScheme(QStringLiteral("plant")).request(topic);
        // An empty level in a row means the topic is no request at all.
        QCOMPARE(bool(request), !level.isEmpty());
        if (request) {
            QCOMPARE(request->level, level);
            QCOMPARE(request->op, op);
        }
    }

    void responseTopics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("answerable");
        QTest::newRow("none") << "" << false;
        // A topic outside the prefix is answerable, while status, request and bridge topics under
        // the prefix are not.
        QTest::newRow("outside the prefix") << "mes/replies/7" << true;
        QTest::newRow("under a response") << "plant/ZT-1/response/job/7" << true;
        QTest::newRow("a status") << "plant/ZT-1/status" << false;
        QTest::newRow("a request") << "plant/ZT-1/request/job" << false;
        QTest::newRow("the audit head") << "plant/_bridge/line-o/audit" << false;
        // MQTT publishes to no topic holding a wildcard, so neither + nor # is answerable.
        QTest::newRow("a wildcard") << "mes/+/x" << false;
        QTest::newRow("a multi-level wildcard") << "mes/#" << false;
    }

    void responseTopics()
    {
        QFETCH(QString, topic);
        QFETCH(bool, answerable);
        QCOMPARE(TopicScheme(QStringLiteral("plant")).answerable(topic), answerable);
    }

    // The retained payloads as subscribers read them.
    void payloads()
    {
        Devices::status_type status;
        status.printActive = true;
        status.selectedFile = QStringLiteral("LOT.prn");
        status.printCount = 17;
        // The braces fill hour, minute, second, day, month, year and then the time and date as
        // text, as the expected sysTime shows.
        status.sysTime = {8, 9, 10, 4, 3, 2026, QStringLiteral("08:09:10"), QStringLiteral("04.03.2026")};
        const QJsonObject json = statusJson(status, QStringLiteral("10.0.0.5"));
        // withTime adds the time in whole seconds, so At's milliseconds are absent here.
        QCOMPARE(payload(withTime(json, At)),
                 QByteArray(R"({"address":"10.0.0.5","printActive":true,"printCount":17,"selectedFile":"LOT.prn",)"
                            R"("sysTime":{"date":"04.03.2026","day":4,"hour":8,"minute":9,"month":3,"second":10,)"
                            R"("time":"08:09:10","year":2026},"time":"2026-03-04T05:06:07Z"})"));
        // The order of the braces is release, uP, FPGA and enet version, as the expected bytes
        // show.
        const Devices::version_type version{QStringLiteral("R2"), QStringLiteral("u3"), QStringLiteral("f4"),
                                            QStringLiteral("e5")};
        QCOMPARE(payload(versionJson(version, QStringLiteral("ZT-Sim"))),
                 QByteArray(R"({"DeviceName":"ZT-Sim","FPGAVersion":"f4","enetVersion":"e5","release":"R2","uPVersion":"u3"})"));
        // The audit head carries its sequence number, its hash and the file of the trail.
        QCOMPARE(payload(auditHeadJson(12, "ab12", QStringLiteral("/var/trail.jsonl"))),
                 QByteArray(R"({"file":"/var/trail.jsonl","hash":"ab12","seq":12})"));
    }
};

int main(int argc, char *argv[])
{
    return TestSupport::run<TestProtocol>(argc, argv);
}

#include "test_protocol.moc"
