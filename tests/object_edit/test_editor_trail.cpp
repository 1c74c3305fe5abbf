// What an editor's change leaves in the audit trail, made through its widgets in the main
// window against ztsim: the entry's before and after are the fields that changed, as ztsim
// held them before and holds them after; with "Ask for a reason for every change" on, the
// reason typed is on the entry, the barcode's contents editor asks too, and Cancel sends
// nothing and leaves the editor open.
#include "app/changes/change_reason.h"
#include "devices/change_journal.h"
#include "tests/object_edit/editor_fixture.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace EditorTest;

namespace {

// An object as ztsim holds it, under the names the trail gives its fields.
QJsonObject simFields(const ZtSim::PrintObject &o)
{
    return {{"Active", o.active != 0},   {"Text", o.text},       {"Count", o.counter},
            {"Max", o.maxcount},         {"Min", o.mincount},    {"Decimals", o.decimals},
            {"Repeat", o.repeats},       {"Direction", o.direction != 0}, {"Leadin", o.leadin != 0}};
}

// Of `all`, the keys of `like`.
QJsonObject only(const QJsonObject &all, const QJsonObject &like)
{
    QJsonObject out;
    for (auto it = like.begin(); it != like.end(); ++it)
        out.insert(it.key(), all.value(it.key()));
    return out;
}

// Answers the reason dialog with `reason`, or Cancel when it is empty.
ModalDriver::Action reasonAnswer(const QString &reason)
{
    return ModalDriver::on(QStringLiteral("ReasonDialog"), [reason](QWidget *d) {
        if (reason.isEmpty()) {
            child<QPushButton>(*d, "ReasonCancel")->click();
            return;
        }
        QTest::keyClicks(child<QLineEdit>(*d, "ReasonIn"), reason);
        child<QPushButton>(*d, "ReasonOK")->click();
    });
}

// Applies edits to a dialog: "Box=text" types over a line edit or the text, "click Name"
// clicks a check box or radio button; then OK.
ModalDriver::Action edit(const QString &dialog, const QStringList &edits, const char *ok)
{
    return ModalDriver::on(dialog, [edits, ok](QWidget *d) {
        for (const QString &e : edits) {
            if (e.startsWith(QLatin1String("click "))) {
                child<QAbstractButton>(*d, qPrintable(e.mid(6)))->click();
                continue;
            }
            const qsizetype eq = e.indexOf(u'=');
            QWidget *box = child<QWidget>(*d, qPrintable(e.left(eq)));
            if (auto *plain = qobject_cast<QPlainTextEdit *>(box)) {
                plain->selectAll();
                QTest::keyClicks(plain, e.mid(eq + 1));
            } else {
                auto *line = qobject_cast<QLineEdit *>(box);
                line->selectAll();
                QTest::keyClicks(line, e.mid(eq + 1));
            }
        }
        child<QPushButton>(*d, ok)->click();
    });
}

} // namespace

class TestEditorTrail : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }

    void beforeAndAfter_data()
    {
        QTest::addColumn<QString>("object"); // as listed
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QStringList>("changed"); // the fields the entry names
        QTest::addColumn<QString>("reason");      // the setting is on where there is one
        QTest::newRow("text") << "Product" << 0 << 1 << "TextEdit" << QStringList{"TextValue=Lot 4712", "click TextActive"}
                              << QStringList{"Active", "Text"} << "";
        QTest::newRow("text, with a reason")
            << "Product" << 0 << 1 << "TextEdit" << QStringList{"TextValue=Lot \"4713\", line 2"}
            << QStringList{"Text"} << "Lot changed by the shift lead";
        QTest::newRow("counter") << "Batch" << 1 << 2 << "CounterEdit"
                                 << QStringList{"CounterValue=42", "CounterMax=500", "click CounterDown"}
                                 << QStringList{"Count", "Direction", "Max"} << "Counter reset for lot 4712";
    }

    // Through the editor's widgets: one entry for the object, its before and after the fields
    // that changed, each as ztsim held it before and holds it after; the reason where one was
    // asked. The write itself went out as usual.
    void beforeAndAfter()
    {
        QFETCH(QString, object);
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(QString, dialog);
        QFETCH(QStringList, edits);
        QFETCH(QStringList, changed);
        QFETCH(QString, reason);
        Dravolink::setAskingForReasons(!reason.isEmpty());
        QList<ModalDriver::Action> actions{edit(dialog, edits, dialog == QLatin1String("TextEdit") ? "TextOK" : "CounterOK")};
        if (!reason.isEmpty())
            actions << reasonAnswer(reason);
        Session s(actions);
        QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
        QTemporaryDir dir;
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
        QVERIFY(s.logIn());
        const std::optional<ZtSim::PrintObject> before = s.sim->object(kind, number);
        QVERIFY(before);

        const QStringList sent = s.edit(object);
        QVERIFY2(!sent.filter(QRegularExpression(QStringLiteral("^tcp OBJ:"))).isEmpty(), qPrintable(sent.join(u'\n')));
        const std::optional<ZtSim::PrintObject> after = s.sim->object(kind, number);
        QVERIFY(after);

        const QList<TestSupport::Recorded> changes = TestSupport::changesIn(TestSupport::trailLines(trail));
        QCOMPARE(changes.size(), 1);
        const QJsonObject &entry = changes.constFirst().entry;
        QCOMPARE(changes.constFirst().result.value("result").toString(), QStringLiteral("ok"));
        QCOMPARE(entry.value("operation").toString(), QStringLiteral("object"));
        QCOMPARE(entry.value("target").toObject().value("number").toInt(), number);
        const QJsonObject was = entry.value("before").toObject();
        const QJsonObject now = entry.value("after").toObject();
        QCOMPARE(now.keys(), changed);
        QCOMPARE(was.keys(), changed);
        QCOMPARE(was, only(simFields(*before), was));
        QCOMPARE(now, only(simFields(*after), now));
        QCOMPARE(entry.value("reason"), reason.isEmpty() ? QJsonValue() : QJsonValue(reason));
        QCOMPARE(entry.value("controller").toObject().value("address").toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(s.boxes().isEmpty());
    }

    // Cancel in the reason dialog: nothing is sent, nothing recorded, and the editor stays
    // open with what was typed, for OK with a reason or for Cancel.
    void cancelKeepsTheEditor()
    {
        Dravolink::setAskingForReasons(true);
        QString kept;
        Session s({edit(QStringLiteral("TextEdit"), {"TextValue=Lot 9"}, "TextOK"), reasonAnswer(QString()),
                   ModalDriver::on(QStringLiteral("TextEdit"), [&kept](QWidget *d) {
                       kept = child<QPlainTextEdit>(*d, "TextValue")->toPlainText();
                       child<QPushButton>(*d, "TextCancel")->click();
                   })});
        QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
        QTemporaryDir dir;
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
        QVERIFY(s.logIn());
        const QString text = s.sim->object(0, 1)->text;

        const QStringList sent = s.edit(QStringLiteral("Product"));
        QCOMPARE(sent, QStringList{objectRequest(0, 1)});
        QCOMPARE(kept, QStringLiteral("Lot 9"));
        QCOMPARE(s.sim->object(0, 1)->text, text);
        QVERIFY(TestSupport::trailLines(trail).isEmpty());
        QStringList met;
        for (const Seen &seen : s.dialogs())
            met << seen.kind;
        QCOMPARE(met, (QStringList{"TextEdit", "ReasonDialog", "TextEdit"}));
    }

    // A trail that cannot be written: the editor's write, a file selection and the demo's
    // start are each refused with a box that names the file, nothing of them reaches the
    // controller, and the window stays connected.
    void unwritableTrailSendsNothing()
    {
        Dravolink::setAskingForReasons(false);
        Session s({edit(QStringLiteral("TextEdit"), {"TextValue=Lot 9"}, "TextOK")});
        QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        const QString trail = dir.filePath(QStringLiteral("taken"));
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
        const auto defaultTrail = qScopeGuard([] { Devices::ChangeJournal::setDefault({}); });
        QVERIFY(s.logIn());
        const QString text = s.sim->object(0, 1)->text;
        const QString why = QStringLiteral("The change was not sent: Cannot write the audit trail %1: Is a directory")
                                .arg(QDir::toNativeSeparators(trail));

        QCOMPARE(s.edit(QStringLiteral("Product")), QStringList{objectRequest(0, 1)});
        QCOMPARE(s.sim->object(0, 1)->text, text);

        auto *files = child<QComboBox>(s.w, "PrintFiles");
        const QString selected = s.sim->selectedFile();
        const int other = files->findText(QStringLiteral("LABEL"));
        QVERIFY2(other >= 0, qPrintable(s.sim->files().join(u' ')));
        qsizetype from = s.sim->requests().size();
        files->setCurrentIndex(other);
        QVERIFY(settle(s.w));
        QCOMPARE(withoutPolls(s.sim.requestsFrom(from)), QStringList());
        QCOMPARE(s.sim->selectedFile(), selected);
        QCOMPARE(files->currentText(), selected);

        from = s.sim->requests().size();
        child<QPushButton>(s.w, "RunExample")->click();
        QVERIFY(settle(s.w));
        QCOMPARE(withoutPolls(s.sim.requestsFrom(from)), QStringList());
        QVERIFY(!s.sim->printing());
        QCOMPARE(child<QPushButton>(s.w, "RunExample")->text(), QStringLiteral("Run"));

        QStringList shown;
        for (const Seen &box : s.boxes())
            shown << box.title + QStringLiteral(": ") + box.text;
        QCOMPARE(shown, (QStringList{QStringLiteral("Object not written: ") + why, QStringLiteral("Change not sent: ") + why,
                                     QStringLiteral("Change not sent: ") + why}));
        // Still connected: the link went on, only the changes were refused.
        QCOMPARE(child<QPushButton>(s.w, "ObjectEdit")->isEnabled(), true);
    }

    // The barcode's contents editor, opened from the barcode editor, asks as well.
    void barcodeContentsAsks()
    {
        Dravolink::setAskingForReasons(true);
        Session s({ModalDriver::on(QStringLiteral("BarcodeEdit"),
                                   [](QWidget *d) {
                                       child<QPushButton>(*d, "EditContents")->click();
                                       answered(d); // the contents editor has come and gone
                                       child<QPushButton>(*d, "BarcodeCancel")->click();
                                   }),
                   edit(QStringLiteral("CounterEdit"), {"CounterValue=7"}, "CounterOK"),
                   reasonAnswer(QStringLiteral("Pallet count corrected"))});
        QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
        QTemporaryDir dir;
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
        QVERIFY(s.logIn());
        // DEMO's barcode encodes counter 1.
        s.edit(QStringLiteral("Serial code"));
        QCOMPARE(s.sim->object(1, 1)->counter, 7);
        const QList<TestSupport::Recorded> changes = TestSupport::changesIn(TestSupport::trailLines(trail));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.constFirst().entry.value("reason").toString(), QStringLiteral("Pallet count corrected"));
        QCOMPARE(changes.constFirst().entry.value("after").toObject(), (QJsonObject{{"Count", 7}}));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestEditorTrail>(argc, argv);
}

#include "test_editor_trail.moc"
