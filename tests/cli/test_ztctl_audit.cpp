// The audit trail from the command line: a trail checked whole, the first damaged line named,
// and its entries listed and filtered.
#include "audit/trail.h"
#include "tests/cli/ztctl_fixture.h"
#include "tests/common/test_main.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace ZtctlTest;

QJsonObject change(const QString &name, const QString &address, const QString &text)
{
    QJsonObject fields = Audit::commonKeys(QStringLiteral("ztctl"));
    fields.insert(QStringLiteral("controller"), QJsonObject{{"name", name}, {"address", address}});
    fields.insert(QStringLiteral("operation"), QStringLiteral("object write"));
    fields.insert(QStringLiteral("target"), QJsonObject{{"kind", "text"}, {"number", 2}});
    fields.insert(QStringLiteral("before"), QJsonObject{{"Text", "Lot 1"}});
    fields.insert(QStringLiteral("after"), QJsonObject{{"Text", text}});
    fields.insert(QStringLiteral("result"), QStringLiteral("ok"));
    fields.insert(QStringLiteral("reason"), QJsonValue());
    return fields;
}

} // namespace

class TestZtctlAudit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (ztctlBin().isEmpty())
            QSKIP("ZTCTL_BIN is not set (run through ctest)");
    }

    void verifyAndShow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
        const Audit::Trail trail(path);
        QVERIFY(trail.append(change("Press-1", "127.0.0.1", "Lot 2")));
        QVERIFY(trail.append(change("Press-2", "127.0.0.2", "Lot 3")));
        const Audit::Appended last = trail.append(change("Press-1", "127.0.0.1", "Lot 4"));
        QVERIFY(last);

        const Run holds = ztctl({"audit", "verify", path}, environmentWith({}));
        QVERIFY2(holds.finished && holds.code == 0, qPrintable(describe(holds)));
        QCOMPARE(holds.out, QStringLiteral("%1 holds: 3 lines; last seq 3, hash %2\n").arg(path, QString::fromLatin1(last.hash)));

        const Run shown = ztctl({"audit", "show", "--audit-log", path, "--controller", "127.0.0.1"}, environmentWith({}));
        QVERIFY2(shown.code == 0, qPrintable(describe(shown)));
        const QStringList lines = shown.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(QRegularExpression("^TIME +USER +CONTROLLER +OPERATION +TARGET +CHANGE +RESULT$").match(lines[0]).hasMatch(),
                 qPrintable(shown.out));
        QVERIFY2(lines[1].contains("Press-1 127.0.0.1  object write  kind=text number=2  Text=Lot 1 -> Text=Lot 2  ok"),
                 qPrintable(shown.out));
        QVERIFY2(lines[2].contains("Text=Lot 1 -> Text=Lot 4"), qPrintable(shown.out));

        // A value changed on line 2: named, and the line before it still holds.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace("Lot 3", "Lot 8");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const Run damaged = ztctl({"audit", "verify", path, "--json"}, environmentWith({}));
        QCOMPARE(damaged.code, 4);
        const QJsonObject json = QJsonDocument::fromJson(damaged.out.toUtf8()).object();
        QCOMPARE(json.value("holds"), QJsonValue(false));
        QCOMPARE(json.value("line").toInt(), 2);
        QCOMPARE(json.value("problem").toString(), QStringLiteral("changed"));
        QCOMPARE(json.value("lastSeq").toInt(), 1);
    }

    void missingTrail()
    {
        QTemporaryDir dir;
        const Run run = ztctl({"audit", "verify", dir.filePath("none.jsonl")}, environmentWith({}));
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("ztctl: audit verify: ")), qPrintable(run.err));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestZtctlAudit>(argc, argv);
}

#include "test_ztctl_audit.moc"
