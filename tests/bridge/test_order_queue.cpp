// The queue of each controller's orders without a broker: the line is a fake that holds each
// order's work until the test lets it come back, or a session on ztsim that carries it out at
// once; what the plant would read is what the queue hands to its answer and keep seams.
#include "bridge/order_queue.h"
#include "devices/change_journal.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"
#include "tests/common/ztsim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

using namespace Bridge;

namespace {

// Fixed instant returned by `s.now`, so an answer's "time" field is predictable; the 89 ms show up
// as ".089" in the compact JSON that oneAfterAnother compares byte for byte.
const QDateTime At(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
// Error text for orders the queue answers without carrying them out once `finish` has begun, both
// for waiting orders and for requests taken afterwards.
const QString Ending = QStringLiteral("not carried out: the publisher is ending");

// One answer as captured by the `answer` seam, with the payload parsed back into an object so
// tests can compare single fields.
struct Sent {
    QString topic;
    QJsonObject answer;
    QByteArray correlation;
};

// Two controllers, ZT-1 and ZT-2, whose work waits in `runs` until the test completes it.
class FakeLine
{
public:
    // An order handed to the `run` seam and held here: `work` takes a session pointer and yields
    // an OrderResult, and `then` publishes the answer and lets the controller's next order start.
    struct Run {
        std::size_t index;
        OrderQueue::Work work;
        OrderQueue::Then then;
    };

    // Builds the queue with root "plant", the name "mes" that later prefixes the trail's user
    // ("mqtt:mes/anna"), two controllers and the audit topic where trail heads are kept. `seams()`
    // captures `this` during the initializer, which works because `runs`, `sent`, `kept` and
    // `offline` are declared before `queue` and so already exist; keep `queue` declared last.
    explicit FakeLine(OrderRules rules = {})
        : queue(TopicScheme(QStringLiteral("plant")), QStringLiteral("mes"), std::move(rules), 2, seams(),
                QStringLiteral("plant/_bridge/line-o/audit"))
    {
    }

    // The next order under way on `index`, run as an offline controller runs it.
    void completeOffline(std::size_t index) { complete(index, std::nullopt); }
    // Passing a result skips `work` entirely; nullopt runs `work(nullptr)`, the path a controller
    // without a session takes. If no run waits on `index`, QVERIFY fails and returns before
    // anything is called.
    void complete(std::size_t index, std::optional<OrderResult> result)
    {
        // Runs are appended in hand-over order, so the first match is the oldest order under way
        // on that controller.
        const auto at = std::find_if(runs.begin(), runs.end(), [index](const Run &r) { return r.index == index; });
        QVERIFY(at != runs.end());
        // Move the run out and erase it before calling `then`: `then` may push the controller's
        // next order into `runs`, which would invalidate `at` and could otherwise be found and
        // completed by mistake.
        const Run run = std::move(*at);
        runs.erase(at);
        run.then(result ? *result : run.work(nullptr));
    }

    // Not retained, with no response topic and no correlation, so the answer goes to
    // plant/LEVEL/response/command with empty correlation.
    void order(const QString &level, const QJsonValue &transaction, const QString &command = QStringLiteral("start"))
    {
        queue.take({QStringLiteral("plant/%1/request/command").arg(level),
                    QJsonDocument(QJsonObject{{"command", command}, {"transaction", transaction}}).toJson(), false,
                    QString(), QByteArray()});
    }

    // Transaction of every answer, in the order the answers were published.
    QList<QJsonValue> answered() const
    {
        QList<QJsonValue> transactions;
        for (const Sent &s : sent)
            transactions << s.answer.value("transaction");
        return transactions;
    }

    std::vector<Run> runs;
    QList<Sent> sent;
    QList<std::pair<QString, QByteArray>> kept;
    // Reason reported by `describe`; with no session the queue's answer reads "the controller is
    // offline: " followed by this text.
    QString offline = QStringLiteral("no answer within 2000 ms");
    OrderQueue queue;

private:
    // `run` only records the work instead of doing it, so the test decides when each order comes
    // back. `lookup` knows only ZT-1 (0) and ZT-2 (1); any other level gets nullopt, which notRun
    // shows is ignored. `describe` derives name and address from the index, e.g. index 1 gives
    // ZT-2 at 127.0.0.2.
    OrderQueue::Seams seams()
    {
        OrderQueue::Seams s;
        s.run = [this](std::size_t index, OrderQueue::Work work, OrderQueue::Then then) {
            runs.push_back({index, std::move(work), std::move(then)});
        };
        s.answer = [this](const QString &topic, const QByteArray &payload, const QByteArray &correlation) {
            sent.append({topic, QJsonDocument::fromJson(payload).object(), correlation});
        };
        s.keep = [this](const QString &topic, const QByteArray &payload) { kept.append({topic, payload}); };
        s.lookup = [](const QString &level) -> std::optional<std::size_t> {
            if (level == QLatin1String("ZT-1"))
                return 0;
            if (level == QLatin1String("ZT-2"))
                return 1;
            return std::nullopt;
        };
        s.describe = [this](std::size_t index) {
            return Controller{QStringLiteral("ZT-%1").arg(index + 1), QStringLiteral("ZT-%1").arg(index + 1),
                              QStringLiteral("127.0.0.%1").arg(index + 1), offline};
        };
        s.now = [] { return At; };
        return s;
    }
};

// Both ends inclusive: numbers(1, 3) gives [1, 2, 3], matching the transactions sent.
QList<QJsonValue> numbers(int from, int to)
{
    QList<QJsonValue> list;
    for (int i = from; i <= to; ++i)
        list << QJsonValue(i);
    return list;
}

} // namespace

class TestOrderQueue : public QObject
{
    Q_OBJECT

private slots:
    // A controller's orders run one at a time, in the order received; an offline controller's
    // answer says why it is offline.
    void oneAfterAnother()
    {
        // Three orders for one controller; only the first is handed to `run`, the others wait in
        // the queue.
        FakeLine line;
        for (int t = 1; t <= 3; ++t)
            line.order(QStringLiteral("ZT-1"), t);
        QCOMPARE(line.runs.size(), std::size_t(1));
        QCOMPARE(line.runs.front().index, std::size_t(0));
        QVERIFY(line.sent.isEmpty());
        line.completeOffline(0);
        QCOMPARE(line.sent.size(), 1);
        QCOMPARE(line.sent.front().topic, QStringLiteral("plant/ZT-1/response/command"));
        QCOMPARE(QJsonDocument(line.sent.front().answer).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"controller":{"address":"127.0.0.1","name":"ZT-1"},"differences":[],)"
                            R"("error":"the controller is offline: no answer within 2000 ms","status":"error",)"
                            R"("time":"2026-03-04T05:06:07.089Z","transaction":1,"verified":false})"));
        QCOMPARE(line.runs.size(), std::size_t(1));
        line.completeOffline(0);
        line.completeOffline(0);
        QCOMPARE(line.answered(), numbers(1, 3));
        QVERIFY(line.runs.empty());
        // Nothing reached a controller: no trail head is kept.
        QVERIFY(line.kept.isEmpty());
    }

    // Behind the one under way, Waiting orders wait; one more is answered busy at once, and
    // another controller's order runs meanwhile.
    void busy()
    {
        FakeLine line;
        // One order under way plus Waiting queued fills ZT-1 exactly; none is answered yet.
        for (int t = 1; t <= 1 + int(OrderQueue::Waiting); ++t)
            line.order(QStringLiteral("ZT-1"), t);
        QVERIFY(line.sent.isEmpty());
        line.order(QStringLiteral("ZT-1"), QStringLiteral("one too many"));
        QCOMPARE(line.sent.size(), 1);
        QCOMPARE(line.sent.front().answer.value("transaction"), QJsonValue("one too many"));
        // The expected text carries the count literally, so it must change together with Waiting.
        QCOMPARE(line.sent.front().answer.value("error"), QJsonValue("busy: 16 requests wait for this controller already"));
        QCOMPARE(line.sent.front().answer.value("status"), QJsonValue("error"));

        // ZT-2 has its own queue and starts at once although ZT-1 is full, giving two runs side by
        // side.
        line.order(QStringLiteral("ZT-2"), QStringLiteral("other"));
        QCOMPARE(line.runs.size(), std::size_t(2));
        QCOMPARE(line.runs.back().index, std::size_t(1));
        OrderResult done;
        done.ok = done.verified = true;
        // The given result stands in for the controller's work; ok and verified turn into status
        // "ok".
        line.complete(1, done);
        QCOMPARE(line.sent.size(), 2);
        QCOMPARE(line.sent.back().topic, QStringLiteral("plant/ZT-2/response/command"));
        QCOMPARE(line.sent.back().answer.value("status"), QJsonValue("ok"));
        QCOMPARE(line.sent.back().answer.value("controller").toObject().value("address"), QJsonValue("127.0.0.2"));

        // Each offline completion hands over ZT-1's next order, so the loop drains all 1 + Waiting
        // of them; `mid(2)` skips the busy answer and ZT-2's.
        while (!line.runs.empty())
            line.completeOffline(0);
        QCOMPARE(line.answered().mid(2), numbers(1, 1 + int(OrderQueue::Waiting)));
    }

    // At the end the waiting orders are answered as not carried out at once, those under way
    // when they come back, and a request after that is not taken.
    void finish()
    {
        FakeLine line;
        // Orders 1 and 4 are under way on ZT-1 and ZT-2, while 2 and 3 wait behind order 1.
        for (int t = 1; t <= 3; ++t)
            line.order(QStringLiteral("ZT-1"), t);
        line.order(QStringLiteral("ZT-2"), 4);
        QCOMPARE(line.runs.size(), std::size_t(2));
        OrderResult done;
        done.ok = done.verified = true;
        // Posted to the event loop, so the completions can only happen while `finish` processes
        // events; the answers for 4 and 1 arriving before `finish` returns show it waits for
        // orders under way, up to the 30 s given.
        QTimer::singleShot(0, [&line, done] {
            line.complete(1, done);
            line.completeOffline(0);
        });
        line.queue.finish(std::chrono::seconds(30));
        // Expected sequence: 2 and 3 answered with Ending as soon as `finish` starts, then 4 and 1
        // in the order the posted lambda completes them.
        QCOMPARE(line.answered(), numbers(2, 4) << QJsonValue(1));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(line.sent.at(i).answer.value("error"), QJsonValue(Ending));
        // Index 2 is transaction 4, which came back with a successful result and keeps its own
        // status.
        QCOMPARE(line.sent.at(2).answer.value("status"), QJsonValue("ok"));
        QVERIFY(line.runs.empty());

        // After `finish`, a known controller's order is neither run nor queued but answered with
        // Ending right away.
        line.order(QStringLiteral("ZT-2"), 5);
        QVERIFY(line.runs.empty());
        QCOMPARE(line.sent.back().answer.value("transaction"), QJsonValue(5));
        QCOMPARE(line.sent.back().answer.value("error"), QJsonValue(Ending));
    }

    // Requests the queue answers without running them, and those it leaves alone.
    void notRun_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("retained");
        QTest::addColumn<QString>("responseTopic");
        QTest::addColumn<QString>("answeredOn"); // empty: not answered
        QTest::addColumn<QString>("error");
        const QByteArray start = R"({"command": "start", "transaction": "x"})";
        // No response topic is given, so the refusal goes to the controller's own response topic.
        QTest::newRow("retained") << "plant/ZT-1/request/command" << start << true << QString()
                                  << "plant/ZT-1/response/command"
                                  << "a retained request is not carried out: an order is sent once, not kept by the broker";
        // A response topic inside plant/ but not under a response branch is refused, and the
        // answer falls back to the default topic, so the correlation is dropped.
        QTest::newRow("response topic of the publisher's own")
            << "plant/ZT-1/request/command" << start << false << "plant/ZT-1/status" << "plant/ZT-1/response/command"
            << "the response topic plant/ZT-1/status is not answered on; a topic outside plant/ or under "
               "plant/NAME/response/ is";
        // The response topic is acceptable, so the refusal of the unknown command goes there with
        // the correlation.
        QTest::newRow("not an order") << "plant/ZT-2/request/command" << QByteArray(R"({"command": "go", "transaction": "x"})")
                                      << false << "mes/replies" << "mes/replies" << "command: \"start\" or \"stop\" is wanted";
        // ZT-9 is unknown to `lookup`: the queue neither runs nor answers it.
        QTest::newRow("another publisher's controller") << "plant/ZT-9/request/command" << start << false << QString()
                                                        << QString() << QString();
        // A response topic is not a request and is ignored.
        QTest::newRow("no request") << "plant/ZT-1/response/command" << start << false << QString() << QString() << QString();
    }

    void notRun()
    {
        QFETCH(QString, topic);
        QFETCH(QByteArray, payload);
        QFETCH(bool, retained);
        QFETCH(QString, responseTopic);
        QFETCH(QString, answeredOn);
        QFETCH(QString, error);
        FakeLine line;
        // Every row uses the same correlation, so the final check only depends on whether the
        // answer went to the given response topic.
        line.queue.take({topic, payload, retained, responseTopic, "corr-7"});
        QVERIFY(line.runs.empty());
        if (answeredOn.isEmpty()) {
            QVERIFY(line.sent.isEmpty());
            return;
        }
        QCOMPARE(line.sent.size(), 1);
        QCOMPARE(line.sent.front().topic, answeredOn);
        QCOMPARE(line.sent.front().answer.value("error"), QJsonValue(error));
        QCOMPARE(line.sent.front().answer.value("transaction"), QJsonValue("x"));
        // The correlation data goes back only on the response topic it came with.
        QCOMPARE(line.sent.front().correlation, answeredOn == responseTopic ? QByteArray("corr-7") : QByteArray());
    }

    // An order that reaches a controller: carried out on its session as the sender's, with
    // the reason given, answered on the MQTT 5 response topic, and the trail's head kept.
    void onController()
    {
        const QString password = QStringLiteral("line-pw");
        // Port 0 lets the system choose free TCP and UDP ports, which are read back from `sim`
        // afterwards.
        TestSupport::ZtsimProcess sim({"--bind", "127.0.0.1", "--tcp-port", "0", "--udp-port", "0", "--password",
                                       password},
                                      true);
        QString why;
        // Skips only when the simulator cannot start and ZTSIM_BIN is unset; with ZTSIM_BIN set, a
        // failure reaches QVERIFY2 and fails instead of skipping.
        if (!sim.start(&why) && qEnvironmentVariableIsEmpty("ZTSIM_BIN"))
            QSKIP(qPrintable(why));
        QVERIFY2(sim.tcp != 0, qPrintable(why));
        QTemporaryDir trailDir;
        const QString trail = trailDir.filePath(QStringLiteral("audit.jsonl"));
        // The default journal writes to a temporary file so the session's changes can be read
        // back; the scope guard clears it even when a check returns early.
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("ztctl"), trail));
        const auto defaultTrail = qScopeGuard([] { Devices::ChangeJournal::setDefault({}); });

        Devices::ControllerSession session;
        Devices::Endpoints endpoints;
        endpoints.macPort = sim.udp;
        session.setEndpoints(endpoints);
        const Devices::Outcome<void> connected = session.connectTcp(QStringLiteral("127.0.0.1"), sim.tcp, password);
        QVERIFY2(connected, connected ? "" : qPrintable(Devices::describe(connected.error())));

        FakeLine line;
        line.queue.take({QStringLiteral("plant/ZT-1/request/command"),
                         R"({"command": "start", "transaction": "go-1", "user": "anna", "reason": "lot 4713"})", false,
                         QStringLiteral("mes/replies/go-1"), "c1"});
        QCOMPARE(line.runs.size(), std::size_t(1));
        // Takes the recorded run and executes its work with the live session, as the publisher
        // would, then passes the result to `then`.
        FakeLine::Run run = std::move(line.runs.front());
        line.runs.clear();
        run.then(run.work(&session));
        [[maybe_unused]] const Devices::Outcome<void> out = session.logout();

        QCOMPARE(line.sent.size(), 1);
        // The MQTT 5 response topic and its correlation data are used instead of the default
        // topic.
        QCOMPARE(line.sent.front().topic, QStringLiteral("mes/replies/go-1"));
        QCOMPARE(line.sent.front().correlation, QByteArray("c1"));
        const QJsonObject answer = line.sent.front().answer;
        QCOMPARE(answer.value("status"), QJsonValue("ok"));
        QCOMPARE(answer.value("verified"), QJsonValue(true));
        QCOMPARE(answer.value("error"), QJsonValue());
        QCOMPARE(answer.value("transaction"), QJsonValue("go-1"));
        // The simulator's transcript shows that a command reached it over TCP.
        QVERIFY(sim.transcript().contains(QStringLiteral("tcp CMD:R#")));

        const QList<QJsonObject> lines = TestSupport::trailLines(trail);
        const QList<TestSupport::Recorded> changes = TestSupport::changesIn(lines);
        QCOMPARE(changes.size(), 1);
        // The trail's user combines the queue's name with the request's user; the reason passes
        // through unchanged.
        QCOMPARE(changes.front().entry.value("user"), QJsonValue("mqtt:mes/anna"));
        QCOMPARE(changes.front().entry.value("reason"), QJsonValue("lot 4713"));
        // The trail's head after the order, kept where the plant sees a cut-off trail.
        QCOMPARE(line.kept.size(), 1);
        QCOMPARE(line.kept.front().first, QStringLiteral("plant/_bridge/line-o/audit"));
        const QJsonObject head = QJsonDocument::fromJson(line.kept.front().second).object();
        QVERIFY(!changes.front().result.isEmpty());
        // The kept head points at the last line written to the trail, by its sequence number and
        // the file's absolute path.
        QCOMPARE(head.value("seq"), lines.back().value("seq"));
        QCOMPARE(head.value("file"), QJsonValue(QFileInfo(trail).absoluteFilePath()));
    }
};

int main(int argc, char *argv[])
{
    // Runs the test class through the shared test entry point.
    return TestSupport::run<TestOrderQueue>(argc, argv);
}

#include "test_order_queue.moc"
