// Orders from the plant through ztctl publish --accept-commands, as an MES sees them: ztsim
// processes for the controllers, Debian's mosquitto with the documented ACL file and a user for
// the MES, the publisher and a viewer each; the MES publishes requests and reads the answers,
// and what reached the controllers is read from ztsim's transcript, from ztctl and from the
// audit trail.
#include "jobs/job_file.h"
#include "tests/common/temp_files.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"
#include "tests/mqtt/publish_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace PublishTest;
using TestSupport::Login;
using TestSupport::trailLines;

namespace {

const Login Mes{QStringLiteral("mes"), QStringLiteral("mes-pw")};
const Login Line2{QStringLiteral("line2"), QStringLiteral("line2-pw")};
const Login Viewer{QStringLiteral("viewer"), QStringLiteral("viewer-pw")};
const QString ClientId = QStringLiteral("line-o");

// The ACL file that docs/mqtt-and-orders.md shows, as it stands there.
QByteArray readmeAcl()
{
    QFile readme(QStringLiteral(DRAVOLINK_SOURCE_DIR "/docs/mqtt-and-orders.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = readme.readAll().split('\n');
    QByteArray acl;
    bool in = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith("    # mosquitto acl_file for ztctl publish"))
            in = true;
        else if (in && !line.isEmpty() && !line.startsWith("    "))
            break;
        if (in)
            acl += line.mid(4) + '\n';
    }
    return acl;
}

// The requests that change a controller: objects and parameters written, a print file
// selected or uploaded, a print command.
QStringList writes(const QStringList &requests)
{
    static const QStringList changing{"tcp OBJ:", "tcp PAR:", "tcp CMD:F;", "tcp FIL:", "tcp CMD:R#", "tcp CMD:S#",
                                      "tcp CMD:U#", "tcp CMD:P#"};
    QStringList found;
    for (const QString &r : requests) {
        if (std::any_of(changing.cbegin(), changing.cend(), [&r](const QString &c) { return r.startsWith(c); }))
            found << r;
    }
    return found;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// An answer on `topic` to the request with `transaction`.
MqttSubscriber::Match answering(const QJsonValue &transaction)
{
    return [transaction](const Message &m) { return jsonOf(m.payload).value("transaction") == transaction; };
}

// The job files the orders may name: the controller's own setup saved, and jobs made of it;
// beside the folder, a job that no order may reach.
class JobFolder
{
public:
    bool make(const Line &line, QString *why)
    {
        const QString saved = dir.filePath("saved.ztjob");
        const Run save = ztctl(line.search() + QStringList{"--host", "127.0.0.1", "job", "save", saved});
        if (save.code != 0) {
            *why = save.err;
            return false;
        }
        std::variant<Jobs::Job, QString> read = Jobs::readJob(saved);
        if (const QString *fault = std::get_if<QString>(&read)) {
            *why = *fault;
            return false;
        }
        const Jobs::Job base = std::get<Jobs::Job>(read);
        QDir(dir.path()).mkdir("jobs");
        return write("jobs/lot4713.ztjob", withTexts(base, "Lot 4713", true), why)
            && write("x.ztjob", base, why)
            && QFile::link(dir.filePath("x.ztjob"), dir.filePath("jobs/escape.ztjob"))
            && write("jobs/stubborn.ztjob", stubborn(base), why);
    }
    QString folder() const { return dir.filePath("jobs"); }

private:
    // The texts set to `text`, printing afterwards; the counters go on counting.
    static Jobs::Job withTexts(Jobs::Job job, const QString &text, bool print)
    {
        for (Jobs::ObjectSetting &o : job.objects) {
            if (o.kind == Devices::kindNumber(Devices::ObjectKind::Text))
                o.values.Text = text;
            std::erase_if(o.fields, [&o](const Devices::ObjectField *f) { return Jobs::changesByItself(*f, o.kind); });
        }
        job.print = print;
        return job;
    }
    // Counter 1 is a barcode's content, which stays active whatever is sent: the read-back
    // differs.
    static Jobs::Job stubborn(Jobs::Job job)
    {
        for (Jobs::ObjectSetting &o : job.objects) {
            if (o.kind == Devices::kindNumber(Devices::ObjectKind::Counter) && o.number == 1)
                o.values.Active = false;
        }
        job.print = true;
        return job;
    }
    bool write(const char *name, const Jobs::Job &job, QString *why)
    {
        return Jobs::writeJob(dir.filePath(name), job, true, *why);
    }

    QTemporaryDir dir;
};

// The plant as the documentation sets it up: the broker with its ACL, the MES logged in as the
// subscriber, the publisher taking orders as `line2`, with its trail in a file of its own.
struct OrderPlant {
    explicit OrderPlant(Line controllers = Line(), QString trailName = QStringLiteral("trail.jsonl"))
        : plant(std::move(controllers), {Mes, Line2, Viewer}, readmeAcl(), Mes), trailAt(std::move(trailName))
    {
    }

    bool start(QString *why, const QStringList &options = {"--accept-commands"})
    {
        if (!plant.start(why) || !jobs.make(plant.line, why))
            return false;
        QStringList args{"--client-id", ClientId, "--mqtt-user", Line2.user, "--audit-log", trail()};
        if (options.contains("--accept-commands"))
            args << "--jobs" << jobs.folder() << "--allow-set" << "text.Text,counter.Count";
        if (!plant.publish(args + options, environment(Line2.password)))
            return false;
        const QString lost = plant.waitOnline(ClientId, "true");
        if (!lost.isEmpty())
            *why = lost;
        return lost.isEmpty();
    }

    QString trail() const { return dir.filePath(trailAt); }

    // Publishes `request` for `controller` as the MES and waits for its answer on `answerTopic`
    // (the controller's response topic for OP when empty); the answer, or an empty object.
    QJsonObject order(const QString &controller, const QString &op, QJsonObject request,
                      const QString &answerTopic = QString())
    {
        const QJsonValue transaction = QStringLiteral("t-%1").arg(++sent);
        request.insert("transaction", transaction);
        return orderAs(controller, op, compact(request), transaction, answerTopic);
    }
    QJsonObject orderAs(const QString &controller, const QString &op, const QByteArray &payload,
                        const QJsonValue &transaction, const QString &answerTopic = QString(), bool retain = false)
    {
        const QString at = answerTopic.isEmpty() ? topic(controller, "response/") + op : answerTopic;
        const qsizetype before = plant.sub->on(at).size();
        if (plant.sub->publish(topic(controller, "request/") + op, payload, retain) != 0)
            return {};
        if (!plant.sub->waitForNew(at, before, answering(transaction)))
            return {};
        for (const Message &m : plant.sub->on(at)) {
            if (answering(transaction)(m))
                return jsonOf(m.payload);
        }
        return {};
    }

    QTemporaryDir dir;
    JobFolder jobs;
    Plant plant;
    QString trailAt;
    int sent = 0;
};

// A line whose spare answers every request 100 ms late: its orders take a while each.
Line slowSpare()
{
    return Line(QStringLiteral("Spare"), {"--fault", "delay:100"});
}

// The answer's keys, and what they say of a request that was carried out and verified.
void checkOk(const QJsonObject &answer, const QString &name, const QString &address)
{
    const QSet<QString> keys{"status", "transaction", "controller", "verified", "differences", "error", "time"};
    QCOMPARE(keysOf(answer), keys);
    QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(answer.value("verified"), QJsonValue(true));
    QCOMPARE(answer.value("differences"), QJsonValue(QJsonArray()));
    QVERIFY(answer.value("error").isNull());
    QCOMPARE(answer.value("controller").toObject(), (QJsonObject{{"name", name}, {"address", address}}));
    const QDateTime at = QDateTime::fromString(answer.value("time").toString(), Qt::ISODateWithMs);
    QVERIFY2(at.isValid() && at.timeSpec() == Qt::UTC, qPrintable(answer.value("time").toString()));
}

} // namespace

class TestOrders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZTCTL_BIN"), "ZTCTL_BIN is not set (run through ctest)");
        QVERIFY2(readmeAcl().contains("user mes\n"), "docs/mqtt-and-orders.md shows no ACL file");
        // One plant for the orders that leave the line usable for the next.
        shared = std::make_unique<OrderPlant>();
        QString why;
        QVERIFY2(shared->start(&why), qPrintable(why));
    }

    void cleanupTestCase() { shared.reset(); }

    // Each operation carried out on the controller, answered on its response topic with the
    // transaction echoed, verified; what the controller got is in ztsim's transcript, and
    // what it holds afterwards is what ztctl reads.
    void operations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QJsonValue>("transaction");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("read");     // ztctl's command that reads the result
        QTest::addColumn<QString>("readsBack");    // in what it prints

        const QStringList text2{"object", "get", "text", "2"};
        const QStringList status{"status"};
        QTest::newRow("set a text, a number as transaction")
            << "set" << QByteArray("{\"object\": {\"kind\": \"text\", \"number\": 2}, \"fields\": {\"Text\": \"Lot 4712\"}, \"transaction\": 4712}")
            << QJsonValue(4712) << QStringList{"tcp OBJ:0;2;TEX;Lot 4712#"} << text2 << "Text=Lot 4712";
        QTest::newRow("set a count, kind and field in other cases")
            << "set" << QByteArray("{\"object\": {\"kind\": \"Counter\", \"number\": 2}, \"fields\": {\"count\": 500}, \"transaction\": \"c-500\"}")
            << QJsonValue("c-500") << QStringList{"tcp OBJ:1;2;CUR;500#"} << QStringList{"object", "get", "counter", "2"}
            << "Count=500";
        QTest::newRow("job, applied and started")
            << "job" << QByteArray("{\"job\": \"lot4713\", \"transaction\": \"job-1\"}") << QJsonValue("job-1")
            << QStringList{"tcp CMD:S#", "tcp OBJ:0;1;TEX;Lot 4713#", "tcp OBJ:0;2;TEX;Lot 4713#", "tcp CMD:R#"}
            << QStringList{"object", "get", "text", "1"} << "Text=Lot 4713";
        QTest::newRow("command stop") << "command" << QByteArray("{\"command\": \"stop\", \"transaction\": \"stop-1\"}")
                                      << QJsonValue("stop-1") << QStringList{"tcp CMD:S#"} << status << "printActive=false";
        QTest::newRow("command start") << "command" << QByteArray("{\"command\": \"start\", \"transaction\": 1.5}")
                                       << QJsonValue(1.5) << QStringList{"tcp CMD:R#"} << status << "printActive=true";
    }

    void operations()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, request);
        QFETCH(QJsonValue, transaction);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, read);
        QFETCH(QString, readsBack);

        const qsizetype before = shared->plant.line.first->transcript().size();
        const QJsonObject answer = shared->orderAs("ZT-Sim", op, request, transaction);
        QVERIFY2(!answer.isEmpty(), qPrintable(shared->plant.publisher->errors() + describe(shared->plant.sub->all())));
        checkOk(answer, "ZT-Sim", "127.0.0.1");
        QCOMPARE(answer.value("transaction"), transaction);

        const QStringList written = writes(shared->plant.line.first->transcript().mid(before));
        QCOMPARE(written, sent);
        const Run now = ztctl(shared->plant.line.search() + QStringList{"--host", "127.0.0.1"} + read);
        QVERIFY2(now.code == 0 && now.out.split('\n').contains(readsBack.toUtf8()), now.out + now.err.toUtf8());
    }

    // Every change an order makes is in the trail, with the broker user and the sender's own
    // user and reason; the trail's head is kept on the bridge's audit topic, and the trail
    // holds.
    void audited_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QJsonValue>("reason");

        QTest::newRow("the sender's user and reason")
            << QJsonObject{{"object", QJsonObject{{"kind", "text"}, {"number", 2}}},
                           {"fields", QJsonObject{{"Text", "Lot 5001"}}},
                           {"user", "schmidt"},
                           {"reason", "lot 5001 starts"}}
            << "mqtt:line2/schmidt" << QJsonValue("lot 5001 starts");
        QTest::newRow("neither") << QJsonObject{{"object", QJsonObject{{"kind", "text"}, {"number", 2}}},
                                                {"fields", QJsonObject{{"Text", "Lot 5002"}}}}
                                 << "mqtt:line2" << QJsonValue(QJsonValue::Null);
    }

    void audited()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QString, user);
        QFETCH(QJsonValue, reason);

        const qsizetype before = trailLines(shared->trail()).size();
        const QString audit = QStringLiteral("zt/_bridge/%1/audit").arg(ClientId);
        const qsizetype heads = shared->plant.sub->on(audit).size();
        const QJsonObject answer = shared->order("ZT-Sim", "set", request);
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));

        const QList<QJsonObject> lines = trailLines(shared->trail()).mid(before);
        QVERIFY2(!lines.isEmpty(), qPrintable(TestSupport::readFile(shared->trail())));
        const QString text = request.value("fields").toObject().value("Text").toString();
        bool recorded = false;
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("user").toString(), user);
            QCOMPARE(line.value("controller").toObject().value("address").toString(), QStringLiteral("127.0.0.1"));
            if (line.value("operation").toString() != QLatin1String("result")) {
                QCOMPARE(line.value("reason"), reason);
                recorded = recorded || compact(line).contains(text.toUtf8());
            }
        }
        QVERIFY2(recorded, qPrintable(TestSupport::readFile(shared->trail())));

        // The head after the order: the trail's last line.
        QVERIFY2(shared->plant.sub->waitForNew(audit, heads, [](const Message &m) { return m.retained; }),
                 qPrintable(describe(shared->plant.sub->all())));
        const QJsonObject head = jsonOf(shared->plant.sub->latest(audit)->payload);
        const QJsonObject last = trailLines(shared->trail()).constLast();
        QCOMPARE(head, (QJsonObject{{"seq", last.value("seq")}, {"hash", last.value("hash")}, {"file", shared->trail()}}));
        const Run verify = ztctl({"audit", "verify", shared->trail()});
        QVERIFY2(verify.code == 0, qPrintable(verify.err));
    }

    // An MQTT 5 request with a response topic is answered there, with its correlation data;
    // one that names a topic of the publisher's own is answered on the controller's response
    // topic, and not carried out.
    void responseTopic_data()
    {
        QTest::addColumn<QString>("responseTopic");
        QTest::addColumn<QString>("answeredOn");
        QTest::addColumn<bool>("carriedOut");

        QTest::newRow("under the controller's responses")
            << "zt/ZT-Sim/response/mes-7/answers" << "zt/ZT-Sim/response/mes-7/answers" << true;
        QTest::newRow("the controller's status") << "zt/ZT-Sim/status" << "zt/ZT-Sim/response/command" << false;
        QTest::newRow("a pattern") << "zt/ZT-Sim/response/#" << "zt/ZT-Sim/response/command" << false;
    }

    void responseTopic()
    {
        QFETCH(QString, responseTopic);
        QFETCH(QString, answeredOn);
        QFETCH(bool, carriedOut);

        MqttSubscriber &mes = *shared->plant.sub;
        const QByteArray correlation("\x00\x01mes-7", 7);
        const QByteArray transaction = QByteArray("r-") + QTest::currentDataTag();
        const qsizetype before = shared->plant.line.first->transcript().size();
        const qsizetype answers = mes.on(answeredOn).size();
        QCOMPARE(mes.publish("zt/ZT-Sim/request/command",
                             "{\"command\": \"stop\", \"transaction\": \"" + transaction + "\"}", false, responseTopic,
                             correlation),
                 0);
        QVERIFY2(mes.waitForNew(answeredOn, answers, answering(QString::fromUtf8(transaction))), qPrintable(describe(mes.all())));
        const Message answer = mes.on(answeredOn).constLast();
        const QJsonObject json = jsonOf(answer.payload);
        QCOMPARE(json.value("status").toString(), carriedOut ? QStringLiteral("ok") : QStringLiteral("error"));
        QVERIFY(!answer.retained);
        QCOMPARE(answer.correlation, carriedOut ? correlation : QByteArray());
        if (!carriedOut) {
            QVERIFY2(json.value("error").toString().contains(responseTopic), qPrintable(answer.payload));
            QVERIFY(writes(shared->plant.line.first->transcript().mid(before)).isEmpty());
            // Nothing arrived where it asked.
            QVERIFY(std::none_of(mes.all().cbegin(), mes.all().cend(), [&](const Message &m) {
                return m.topic == responseTopic && !m.retained;
            }));
        } else {
            QCOMPARE(writes(shared->plant.line.first->transcript().mid(before)), QStringList{"tcp CMD:S#"});
        }
    }

    // A request that is not carried out is answered with why, its transaction echoed where
    // it could be read, and nothing is written to the controller. A controller that refuses
    // or does not hold what was asked afterwards is answered likewise.
    void refused_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("retain");
        QTest::addColumn<QJsonValue>("transaction");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QStringList>("sent"); // among what went out, and never a start

        const QStringList none;
        const auto row = [&](const char *name, const char *op, const QByteArray &request, const QString &why,
                             const QJsonValue &transaction = QJsonValue("x"), bool retain = false) {
            QTest::newRow(name) << op << request << retain << transaction << why << none;
        };
        row("a field not allowed", "set",
            "{\"object\": {\"kind\": \"counter\", \"number\": 2}, \"fields\": {\"Direction\": false}, \"transaction\": \"x\"}",
            "counter.Direction may not be set; --allow-set allows text.Text, counter.Count");
        row("no such field", "set", "{\"object\": {\"kind\": \"text\", \"number\": 2}, \"fields\": {\"Colour\": \"red\"}, \"transaction\": \"x\"}",
            "a text object has no field Colour");
        row("a value that does not fit", "set",
            "{\"object\": {\"kind\": \"counter\", \"number\": 2}, \"fields\": {\"Count\": \"many\"}, \"transaction\": \"x\"}",
            "Count: \"many\" is not a whole number");
        row("a text the link cannot carry", "set",
            "{\"object\": {\"kind\": \"text\", \"number\": 2}, \"fields\": {\"Text\": \"Lot #5\"}, \"transaction\": \"x\"}", "#");
        row("no such kind", "set", "{\"object\": {\"kind\": \"label\", \"number\": 2}, \"fields\": {\"Text\": \"a\"}, \"transaction\": \"x\"}",
            "KIND is 0 to 5");
        row("a job outside the folder", "job", "{\"job\": \"../x\", \"transaction\": \"x\"}", "not a job's name");
        row("a job by path", "job", "{\"job\": \"/tmp/x\", \"transaction\": \"x\"}", "not a job's name");
        row("a job that links out of the folder", "job", "{\"job\": \"escape\", \"transaction\": \"x\"}",
            "escape.ztjob leads out of");
        row("an unknown job", "job", "{\"job\": \"lot9999\", \"transaction\": \"x\"}", "unknown job \"lot9999\"");
        row("not JSON", "command", "start printing", "the request is not JSON", QJsonValue());
        row("not an object", "command", "[\"start\"]", "not a JSON object", QJsonValue());
        row("a key of no request", "command", "{\"command\": \"start\", \"at\": \"noon\", \"transaction\": \"x\"}",
            "at is not a key of a command request");
        row("no such command", "command", "{\"command\": \"purge\", \"transaction\": \"x\"}", "\"start\" or \"stop\" is wanted");
        row("no such operation", "purge", "{\"transaction\": \"x\"}", "purge is not an operation");
        row("a transaction of another type", "command", "{\"command\": \"start\", \"transaction\": [1]}",
            "transaction: a text or a number is wanted", QJsonValue());
        row("a user that is no text", "command", "{\"command\": \"start\", \"user\": 7, \"transaction\": \"x\"}",
            "user: a text is wanted");
        row("retained", "command", "{\"command\": \"start\", \"transaction\": \"x\"}", "a retained request is not carried out",
            QJsonValue("x"), true);
        QTest::newRow("the controller refuses")
            << "set" << QByteArray("{\"object\": {\"kind\": \"text\", \"number\": 99}, \"fields\": {\"Text\": \"a\"}, \"transaction\": \"x\"}")
            << false << QJsonValue("x") << "refused" << none;
        // Counter 1 is a barcode's content and stays active: the controller is left stopped.
        QTest::newRow("the read-back differs")
            << "job" << QByteArray("{\"job\": \"stubborn\", \"transaction\": \"x\"}") << false << QJsonValue("x")
            << "differs from the job after the apply; it is left stopped" << QStringList{"tcp CMD:S#"};
    }

    void refused()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, request);
        QFETCH(bool, retain);
        QFETCH(QJsonValue, transaction);
        QFETCH(QString, why);
        QFETCH(QStringList, sent);

        const QString at = topic("ZT-Sim", "response/") + op;
        MqttSubscriber &mes = *shared->plant.sub;
        const qsizetype before = shared->plant.line.first->transcript().size();
        const qsizetype answers = mes.on(at).size();
        QCOMPARE(mes.publish(topic("ZT-Sim", "request/") + op, request, retain), 0);
        // A transaction that cannot be read is echoed as null.
        QVERIFY2(mes.waitForNew(at, answers, answering(transaction)), qPrintable(describe(mes.all())));
        const QList<Message> came = mes.on(at).mid(answers);
        const QJsonObject answer = jsonOf(std::find_if(came.cbegin(), came.cend(), answering(transaction))->payload);
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.value("verified"), QJsonValue(false));
        QCOMPARE(answer.value("transaction"), transaction);
        QVERIFY2(answer.value("error").toString().contains(why), qPrintable(answer.value("error").toString()));
        const QStringList written = writes(shared->plant.line.first->transcript().mid(before));
        if (sent.isEmpty()) {
            QCOMPARE(written, QStringList());
        } else {
            for (const QString &wanted : std::as_const(sent))
                QVERIFY2(written.contains(wanted), qPrintable(written.join(u'\n')));
            QVERIFY2(!written.contains("tcp CMD:R#"), qPrintable(written.join(u'\n')));
            QVERIFY2(!answer.value("differences").toArray().isEmpty(), qPrintable(compact(answer)));
        }
    }

    // A controller that does not answer: its orders are answered "offline" with why, at once.
    void offline()
    {
        OrderPlant plant;
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        plant.plant.line.spare->kill();
        QVERIFY(plant.plant.sub->waitFor(topic("Spare", "online"), retained("false")));
        const QJsonObject answer = plant.order("Spare", "command", {{"command", "start"}});
        QCOMPARE(answer.value("status").toString(), QStringLiteral("error"));
        QVERIFY2(answer.value("error").toString().startsWith(QLatin1String("the controller is offline: ")),
                 qPrintable(compact(answer)));
        QCOMPARE(answer.value("controller").toObject().value("address").toString(), QStringLiteral("127.0.0.4"));
        // The others take theirs.
        QCOMPARE(plant.order("ZT-Sim-2", "command", {{"command", "start"}}).value("status").toString(), QStringLiteral("ok"));
    }

    // A trail that cannot be written refuses the change: the order is answered with the
    // file and why, and nothing of it reaches the controller.
    void unwritableTrail()
    {
        OrderPlant plant(Line(), QStringLiteral("plain/audit.jsonl"));
        QVERIFY(!TestSupport::writeFile(plant.dir, "plain", "a file").isEmpty());
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        const QString cannot = QStringLiteral("The change was not sent: Cannot write the audit trail %1: Not a directory")
                                   .arg(plant.trail());
        const QJsonObject set = plant.order("ZT-Sim", "set",
                                            {{"object", QJsonObject{{"kind", "text"}, {"number", 2}}},
                                             {"fields", QJsonObject{{"Text", "Lot 4712"}}}});
        QCOMPARE(set.value("status").toString(), QStringLiteral("error"));
        QVERIFY2(set.value("error").toString().contains(cannot), qPrintable(compact(set)));
        const QJsonObject start = plant.order("ZT-Sim", "command", {{"command", "start"}});
        QVERIFY2(start.value("error").toString().contains(cannot), qPrintable(compact(start)));
        QCOMPARE(writes(plant.plant.line.first->transcript()), QStringList());
        QVERIFY(plant.plant.sub->on(QStringLiteral("zt/_bridge/%1/audit").arg(ClientId)).isEmpty());
    }

    // One controller's orders one after the other in the order received; beyond the 16 that
    // wait, "busy" at once; another controller's order is not held up by them.
    void queuedAndBusy()
    {
        OrderPlant plant(slowSpare());
        QString why;
        QVERIFY2(plant.start(&why, {"--accept-commands", "--timeout", "2000"}), qPrintable(why));
        MqttSubscriber &mes = *plant.plant.sub;
        const QString spareAnswers = topic("Spare", "response/command");
        const QString otherAnswers = topic("ZT-Sim", "response/command");
        const int many = 1 + 16 + 2;
        for (int i = 1; i <= many; ++i)
            QCOMPARE(mes.publish(topic("Spare", "request/command"),
                                 compact({{"command", i % 2 ? "stop" : "start"}, {"transaction", i}})),
                     0);
        QCOMPARE(mes.publish(topic("ZT-Sim", "request/command"), compact({{"command", "stop"}, {"transaction", "other"}})), 0);
        QVERIFY2(mes.waitFor(spareAnswers, answering(17), 40000), qPrintable(plant.plant.publisher->errors() + describe(mes.all())));
        QVERIFY(mes.waitFor(otherAnswers, answering("other")));

        // In the order they arrived: the two past the 16 waiting, then the rest in turn.
        QList<int> order;
        for (const Message &m : mes.on(spareAnswers)) {
            const QJsonObject answer = jsonOf(m.payload);
            order << answer.value("transaction").toInt();
            const bool busy = answer.value("transaction").toInt() > 17;
            QCOMPARE(answer.value("status").toString(), busy ? QStringLiteral("error") : QStringLiteral("ok"));
            if (busy)
                QVERIFY2(answer.value("error").toString().startsWith(QLatin1String("busy")), m.payload.constData());
        }
        QList<int> expected{18, 19};
        for (int i = 1; i <= 17; ++i)
            expected << i;
        QCOMPARE(order, expected);
        // The other controller's answer came while the spare's were still to come.
        const QList<Message> all = mes.all();
        const auto position = [&all](const QString &at, const QJsonValue &transaction) {
            return std::find_if(all.cbegin(), all.cend(), [&](const Message &m) { return m.topic == at && answering(transaction)(m); })
                - all.cbegin();
        };
        QVERIFY2(position(otherAnswers, "other") < position(spareAnswers, 17), qPrintable(describe(all)));
        // The spare got its commands in the same order.
        const QStringList commands = writes(plant.plant.line.spare->transcript());
        QCOMPARE(commands.size(), 17);
        for (int i = 0; i < 17; ++i)
            QCOMPARE(commands.at(i), QString(i % 2 ? "tcp CMD:R#" : "tcp CMD:S#"));
    }

    // SIGTERM while orders wait: the one under way is finished and answered, those waiting are
    // answered as not carried out, and the publisher ends with 0.
    void endAnswersEveryOrder()
    {
        OrderPlant plant(slowSpare());
        QString why;
        QVERIFY2(plant.start(&why, {"--accept-commands", "--timeout", "2000"}), qPrintable(why));
        MqttSubscriber &mes = *plant.plant.sub;
        const QString answers = topic("Spare", "response/command");
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(mes.publish(topic("Spare", "request/command"), compact({{"command", "stop"}, {"transaction", i}})), 0);
        QVERIFY2(mes.waitFor(answers, answering(1)), qPrintable(describe(mes.all())));
        plant.plant.publisher->signal(SIGTERM);
        QCOMPARE(plant.plant.publisher->ended(), 0);
        QVERIFY2(mes.waitFor(answers, answering(5)), qPrintable(describe(mes.all())));

        // By transaction: those carried out come first, in the order sent; the rest were waiting.
        QMap<int, QString> outcome;
        for (const Message &m : mes.on(answers)) {
            const QJsonObject answer = jsonOf(m.payload);
            outcome[answer.value("transaction").toInt()] =
                answer.value("status") == QJsonValue("ok") ? QStringLiteral("ok") : answer.value("error").toString();
        }
        QCOMPARE(outcome.keys(), (QList<int>{1, 2, 3, 4, 5}));
        const qsizetype carriedOut = outcome.values().count("ok");
        QVERIFY2(carriedOut >= 1 && carriedOut < 5, qPrintable(describe(mes.on(answers))));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(outcome[i], i <= carriedOut ? QStringLiteral("ok") : QStringLiteral("not carried out: the publisher is ending"));
        QCOMPARE(writes(plant.plant.line.spare->transcript()).size(), carriedOut);
    }

    // Without --accept-commands the publisher subscribes to nothing: a request gets no answer
    // and changes nothing.
    void notAccepting()
    {
        OrderPlant plant;
        QString why;
        QVERIFY2(plant.start(&why, {}), qPrintable(why));
        MqttSubscriber &mes = *plant.plant.sub;
        const QString status = topic("ZT-Sim", "status");
        QCOMPARE(mes.publish(topic("ZT-Sim", "request/command"), "{\"command\": \"start\", \"transaction\": 1}"), 0);
        // The publisher went on publishing after the request reached the broker.
        const qsizetype statuses = mes.on(status).size();
        QVERIFY(mes.waitForNew(status, statuses, [](const Message &) { return true; }));
        QVERIFY(std::none_of(mes.all().cbegin(), mes.all().cend(), [](const Message &m) { return m.topic.contains("/response/"); }));
        QVERIFY(writes(plant.plant.line.first->transcript()).isEmpty());
        QVERIFY2(!plant.plant.broker.log().contains("Received SUBSCRIBE from " + ClientId), qPrintable(plant.plant.broker.log()));
        QVERIFY(!QFile::exists(plant.trail()));
    }

    // The documented ACL: a user other than the MES can neither order nor read the
    // answers, but reads the line's state; the MES cannot write the state.
    void brokerDecidesWhoOrders()
    {
        MqttSubscriber viewer(shared->plant.broker.port(), "viewer-1");
        QString why;
        QVERIFY2(viewer.connect(&why, Viewer.user, Viewer.password) && viewer.subscribe("zt/#", &why), qPrintable(why));
        const qsizetype before = shared->plant.line.first->transcript().size();

        // 135: not authorised, as MQTT 5 tells a publisher.
        QCOMPARE(viewer.publish(topic("ZT-Sim", "request/command"), "{\"command\": \"start\", \"transaction\": \"viewer\"}"), 135);
        QCOMPARE(shared->plant.sub->publish(topic("ZT-Sim", "status"), "{\"printActive\": true}"), 135);
        // The MES's own order, after the viewer's, is answered; the viewer sees none of it.
        const QJsonObject answer = shared->order("ZT-Sim", "command", {{"command", "stop"}});
        QCOMPARE(answer.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(writes(shared->plant.line.first->transcript().mid(before)), QStringList{"tcp CMD:S#"});
        QVERIFY(viewer.waitFor(topic("ZT-Sim", "status"), statusOf("127.0.0.1")));
        for (const Message &m : viewer.all())
            QVERIFY2(!m.topic.contains("/request/") && !m.topic.contains("/response/"), qPrintable(m.topic));
    }

private:
    std::unique_ptr<OrderPlant> shared;
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestOrders>(argc, argv);
}

#include "test_orders.moc"
