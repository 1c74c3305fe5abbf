// The change recorder on its own: the result each failure is recorded with, who and why for a
// scope, and the controller's name read once before the first entry of a connection.
#include "devices/change_recorder.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"

#include <QTemporaryDir>
#include <QtTest>

using Devices::ChangeJournal;
using Devices::ChangeRecorder;
using Devices::ChangeSource;
using Devices::LinkError;
using Devices::Outcome;

namespace {

LinkError withCode(LinkError::Kind kind, int code)
{
    LinkError e = LinkError::of(kind);
    e.code = code;
    return e;
}

const QJsonObject Target{{"kind", "text"}, {"number", 2}};
const QJsonObject Address{{"address", "127.0.0.7"}, {"port", 1500}};

struct Recorder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    ChangeRecorder recorder;
    Recorder() { recorder.setJournal(std::make_shared<ChangeJournal>(QStringLiteral("test"), path)); }
    QList<QJsonObject> lines() const { return TestSupport::trailLines(path); }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<Devices::LinkError>)

class TestChangeRecorder : public QObject
{
    Q_OBJECT

private slots:
    // Every change's result, the session's and a job's alike: a refused password is the
    // controller saying no, as a refused request is.
    void results_data()
    {
        QTest::addColumn<std::optional<LinkError>>("failure");
        QTest::addColumn<QJsonObject>("result");
        const LinkError timeout = LinkError::of(LinkError::Kind::NoAnswer);
        QTest::newRow("ok") << std::optional<LinkError>() << QJsonObject{{"result", "ok"}};
        QTest::newRow("refused") << std::optional(withCode(LinkError::Kind::Refused, 5))
                                 << QJsonObject{{"result", "refused"}, {"code", 5}};
        QTest::newRow("wrong password") << std::optional(withCode(LinkError::Kind::WrongPassword, 3))
                                        << QJsonObject{{"result", "refused"}, {"code", 3}};
        QTest::newRow("no answer") << std::optional(timeout)
                                   << QJsonObject{{"result", "failed"}, {"error", Devices::describe(timeout)}};
    }

    void results()
    {
        QFETCH(std::optional<LinkError>, failure);
        QFETCH(QJsonObject, result);
        QCOMPARE(Devices::resultFields(failure), result);

        Recorder r;
        r.recorder.setController(Address);
        r.recorder.setControllerName(QStringLiteral("Press-7"));
        const Outcome<qint64> entry = r.recorder.entry(QStringLiteral("object"), Target, QJsonValue(), Target);
        QVERIFY(entry);
        r.recorder.result(*entry, Target, failure);
        const QList<QJsonObject> lines = r.lines();
        QCOMPARE(lines.size(), 2);
        for (auto it = result.begin(); it != result.end(); ++it)
            QCOMPARE(lines[1].value(it.key()), it.value());
        QCOMPARE(lines[1].value("ref").toInteger(), *entry);
        QCOMPARE(lines[1].value("operation").toString(), QStringLiteral("result"));
        QCOMPARE(lines[1].value("controller"), lines[0].value("controller"));
    }

    // A scope's source goes with the changes in it; the one before comes back at its end.
    void sourceForAScope()
    {
        Recorder r;
        r.recorder.setSource({QStringLiteral("mqtt:mes"), QStringLiteral("order 1")});
        {
            const Devices::ChangeSourceScope scope(r.recorder, {QString(), QStringLiteral("lot 4712")});
            QVERIFY(r.recorder.entry(QStringLiteral("command"), {{"command", "stop"}}, QJsonValue(), QJsonValue()));
        }
        QCOMPARE(r.recorder.source().user, QStringLiteral("mqtt:mes"));
        QCOMPARE(r.recorder.source().reason, QStringLiteral("order 1"));
        QVERIFY(r.recorder.entry(QStringLiteral("command"), {{"command", "start"}}, QJsonValue(), QJsonValue()));
        const QList<QJsonObject> lines = r.lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("reason").toString(), QStringLiteral("lot 4712"));
        QCOMPARE(lines[0].value("user"), Audit::commonKeys(QStringLiteral("test")).value("user"));
        QCOMPARE(lines[1].value("reason").toString(), QStringLiteral("order 1"));
        QCOMPARE(lines[1].value("user").toString(), QStringLiteral("mqtt:mes"));
    }

    // The name is asked for once a connection, before the first entry; a refusal leaves it
    // null and is not asked again; a link lost under it fails the change before its entry.
    void nameBeforeTheFirstEntry_data()
    {
        QTest::addColumn<std::optional<LinkError>>("failure");
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<int>("entries");
        QTest::newRow("read") << std::optional<LinkError>() << QJsonValue("Press-7") << 2;
        QTest::newRow("refused") << std::optional(withCode(LinkError::Kind::Refused, 5)) << QJsonValue() << 2;
        QTest::newRow("link lost") << std::optional(LinkError::of(LinkError::Kind::Closed)) << QJsonValue() << 1;
    }

    void nameBeforeTheFirstEntry()
    {
        QFETCH(std::optional<LinkError>, failure);
        QFETCH(QJsonValue, name);
        QFETCH(int, entries);
        Recorder r;
        int asked = 0;
        r.recorder.setNameReader([&]() -> Outcome<QString> {
            ++asked;
            if (failure)
                return *failure;
            return QStringLiteral("Press-7");
        });
        r.recorder.setController(Address);
        const Outcome<qint64> first = r.recorder.entry(QStringLiteral("command"), {}, QJsonValue(), QJsonValue());
        QCOMPARE(first.ok(), !failure || !failure->linkLost());
        QVERIFY(r.recorder.entry(QStringLiteral("command"), {}, QJsonValue(), QJsonValue()));
        QCOMPARE(asked, 1);
        const QList<QJsonObject> lines = r.lines();
        QCOMPARE(lines.size(), entries);
        QJsonObject controller = Address;
        controller.insert("name", name);
        for (const QJsonObject &line : lines)
            QCOMPARE(line.value("controller").toObject(), controller);

        // A new connection asks again; a serial device is named by its device, nothing asked.
        r.recorder.setController(Address);
        QVERIFY(r.recorder.entry(QStringLiteral("command"), {}, QJsonValue(), QJsonValue()) || failure);
        QCOMPARE(asked, 2);
        r.recorder.setController(QStringLiteral("COM1"));
        QVERIFY(r.recorder.entry(QStringLiteral("command"), {}, QJsonValue(), QJsonValue()));
        QCOMPARE(asked, 2);
        QCOMPARE(r.lines().constLast().value("controller").toString(), QStringLiteral("COM1"));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestChangeRecorder>(argc, argv);
}

#include "test_change_recorder.moc"
