// "Ask for a reason for every change", through the main window and the line overview against
// ztsim: with the setting on, the parameters dialog, a file selected, a file uploaded and
// selected, and a job applied ask first; the reason is required, lands in the trail's lines
// of the change, and Cancel sends nothing. With the setting off nothing is asked.
#include "app/changes/change_reason.h"
#include "app/main_window/dravolink1.h"
#include "devices/change_journal.h"
#include "tests/app/line/line_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/common/test_main.h"
#include "tests/common/trail_lines.h"

#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>

#include <memory>

using namespace WindowTest;

namespace {

// What changes a controller: records written, files sent or selected, printing stopped or started.
const QRegularExpression Writes(QStringLiteral("^tcp (OBJ|PAR|FIL|CMD:[SRF])"));

// The trail's entries that are no result lines, each as "operation: reason" (null: "-").
QStringList reasonsOf(const QString &path)
{
    QStringList out;
    for (const QJsonObject &entry : TestSupport::trailLines(path)) {
        const QString operation = entry.value(QStringLiteral("operation")).toString();
        const QJsonValue reason = entry.value(QStringLiteral("reason"));
        if (operation != QLatin1String("result"))
            out << operation + QStringLiteral(": ") + (reason.isNull() ? QStringLiteral("-") : reason.toString());
    }
    return out;
}

// Answers the reason dialog: OK takes nothing while the box is empty or blank; then `reason`
// is typed and OK pressed, or Cancel when `reason` is empty. What OK allowed is noted.
ModalDriver::Action answerReason(const QString &reason, QStringList *okWhile = nullptr)
{
    return ModalDriver::on(QStringLiteral("ReasonDialog"), [reason, okWhile](QWidget *d) {
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("ReasonIn"));
        auto *ok = d->findChild<QPushButton *>(QStringLiteral("ReasonOK"));
        const auto note = [ok, okWhile](const char *when) {
            if (okWhile)
                *okWhile << QLatin1String(when) + (ok->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
        };
        note("empty");
        QTest::keyClicks(box, QStringLiteral("   "));
        QTest::keyClick(box, Qt::Key_Return); // no reason yet: Enter sends nothing
        note("blank");
        if (reason.isEmpty()) {
            d->findChild<QPushButton *>(QStringLiteral("ReasonCancel"))->click();
            return;
        }
        QTest::keyClicks(box, reason);
        note("typed");
        QTest::keyClick(box, Qt::Key_Return);
    });
}

// The print file and its font file of an upload, in `dir`.
QString printFile(const QTemporaryDir &dir)
{
    TestSupport::writeFile(dir, QStringLiteral("Crate.fnt"), QByteArray(300, 'f'));
    return TestSupport::writeFile(dir, QStringLiteral("Crate.zt"), QByteArray(900, 'z'));
}

// ztsim, the window logged in to it, and a trail of the test's own for every session.
struct Session {
    explicit Session(const QList<ModalDriver::Action> &afterLogin)
        : trail(dir.filePath(QStringLiteral("audit.jsonl"))),
          w(sim.ok() ? sim.settings() : loopbackSettings()),
          driver(QList<ModalDriver::Action>{ModalDriver::login(QStringLiteral("zt"))} + afterLogin)
    {
        // Before the window's session writes its first change.
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
    }
    bool logIn(const QString &upload = QString())
    {
        w.openFileDialog1 = [upload](QWidget *) { return upload; };
        settle(w);
        child<QPushButton>(w, "Connect")->click();
        return settle(w) && w.isConnected();
    }
    QStringList writesFrom(qsizetype from) { return sim.requestsFrom(from).filter(Writes); }
    int reasonDialogs() const
    {
        return int(std::count_if(driver.seen.cbegin(), driver.seen.cend(),
                                 [](const Seen &s) { return s.kind == QLatin1String("ReasonDialog"); }));
    }

    QTemporaryDir dir;
    QString trail;
    Sim sim;
    Dravolink::Dravolink1 w;
    ModalDriver driver;
};

} // namespace

class TestChangeReason : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }

    void asked_data()
    {
        QTest::addColumn<QString>("change"); // "parameters", "select", "upload"
        QTest::addColumn<bool>("setting");
        QTest::addColumn<QString>("reason"); // "" with the setting on: Cancel
        QTest::newRow("parameters") << "parameters" << true << "Start 0.29 mm for the new carton";
        QTest::newRow("parameters, cancelled") << "parameters" << true << "";
        QTest::newRow("parameters, setting off") << "parameters" << false << "";
        QTest::newRow("file selected") << "select" << true << "Changeover to pallets";
        QTest::newRow("file selected, cancelled") << "select" << true << "";
        QTest::newRow("file selected, setting off") << "select" << false << "";
        QTest::newRow("file uploaded") << "upload" << true << "New crate layout, \"v2\"";
        QTest::newRow("file uploaded, cancelled") << "upload" << true << "";
    }

    // With the setting on, the change waits for a reason; OK takes none while the box is
    // blank. The reason is on every line of the change in the trail (the upload's and the
    // selection's after it); Cancel sends nothing and writes nothing. Off, nothing is asked
    // and the lines have no reason.
    void asked()
    {
        QFETCH(QString, change);
        QFETCH(bool, setting);
        QFETCH(QString, reason);
        Dravolink::setAskingForReasons(setting);
        QStringList okWhile;
        QList<ModalDriver::Action> actions;
        if (change == QLatin1String("parameters")) {
            actions << ModalDriver::on(QStringLiteral("ParmsEdit"), [](QWidget *d) {
                auto *start = child<QDoubleSpinBox>(*d, "Startmm");
                start->selectAll();
                QTest::keyClicks(start, QStringLiteral("0.29"));
                child<QPushButton>(*d, "ParmsOK")->click();
            });
        }
        if (setting)
            actions << answerReason(reason, &okWhile);
        const bool selectAgain = setting && change == QLatin1String("select") && !reason.isEmpty();
        if (selectAgain)
            actions << answerReason(QStringLiteral("Back to the demo"));
        QTemporaryDir upload;
        Session s(actions);
        QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
        QVERIFY(s.logIn(change == QLatin1String("upload") ? printFile(upload) : QString()));
        const int startDelay = s.sim->parameters().startDelay;
        const QString selected = s.sim->selectedFile();
        auto *files = child<QComboBox>(s.w, "PrintFiles");

        const qsizetype from = s.sim->requests().size();
        if (change == QLatin1String("parameters"))
            child<QPushButton>(s.w, "ParmsBut")->click();
        else if (change == QLatin1String("select"))
            files->setCurrentIndex(files->findText(QStringLiteral("PALLET")));
        else
            files->setCurrentIndex(files->count() - 1);
        QVERIFY(settle(s.w));

        const bool sent = !setting || !reason.isEmpty();
        QCOMPARE(s.reasonDialogs(), setting ? 1 : 0);
        if (setting) {
            QCOMPARE(okWhile.mid(0, 2), (QStringList{"empty off", "blank off"}));
            if (!reason.isEmpty())
                QCOMPARE(okWhile.value(2), QStringLiteral("typed on"));
        }
        const QStringList writes = s.writesFrom(from);
        if (!sent) {
            QCOMPARE(writes, QStringList());
            QVERIFY(TestSupport::trailLines(s.trail).isEmpty());
            QCOMPARE(s.sim->parameters().startDelay, startDelay);
            QCOMPARE(s.sim->selectedFile(), selected);
            // The file list shows what the controller still prints.
            if (change == QLatin1String("select"))
                QCOMPARE(files->currentText(), selected);
            QVERIFY(s.driver.boxes().isEmpty());
            return;
        }
        QVERIFY2(!writes.isEmpty(), qPrintable(s.sim.requestsFrom(from).join(u'\n')));
        if (change == QLatin1String("parameters"))
            QCOMPARE(s.sim->parameters().startDelay, 29);
        else
            QCOMPARE(s.sim->selectedFile(), change == QLatin1String("select") ? QStringLiteral("PALLET") : QStringLiteral("CRATE"));
        // The reason on every entry of the change: a file is selected after a stop (and after
        // its upload).
        QStringList operations{QStringLiteral("parameters")};
        if (change == QLatin1String("select"))
            operations = QStringList{"command", "select"};
        else if (change == QLatin1String("upload"))
            operations = QStringList{"upload", "select"};
        QStringList wanted;
        for (const QString &operation : operations)
            wanted << operation + QStringLiteral(": ") + (setting ? reason : QStringLiteral("-"));
        QCOMPARE(reasonsOf(s.trail), wanted);
        QVERIFY(s.driver.boxes().isEmpty());

        // What follows asks again; its reason is its own.
        if (selectAgain) {
            files->setCurrentIndex(files->findText(selected));
            QVERIFY(settle(s.w));
            QCOMPARE(s.sim->selectedFile(), selected);
            QCOMPARE(reasonsOf(s.trail).mid(2), (QStringList{"command: Back to the demo", "select: Back to the demo"}));
        }
    }

    // Apply job in the line overview: once the preview is confirmed, one reason for every
    // controller; on each, the job's lines and its writes carry it. Cancel: nothing applied.
    void jobApply_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("given") << "Lot 4712 from 14:00";
        QTest::newRow("cancelled") << "";
    }
    void jobApply()
    {
        QFETCH(QString, reason);
        using namespace LineTest;
        Dravolink::setAskingForReasons(true);
        QTemporaryDir dir;
        const QString trail = dir.filePath(QStringLiteral("audit.jsonl"));
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), trail));
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B"}}, &why), qPrintable(why));
        const QJsonObject job{{"format", 1},
                              {"name", "Lot 4712"},
                              {"printFile", "DEMO"},
                              {"objects", QJsonArray{QJsonObject{{"kind", "text"},
                                                                 {"number", 2},
                                                                 {"fields", QJsonObject{{"Text", "Lot 4712"}}}}}}};
        const QString path = TestSupport::writeFile(dir, QStringLiteral("lot.ztjob"), QJsonDocument(job).toJson());

        LineOverview overview(line.settings(Password));
        QVERIFY(overview.start());
        overview.show();
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 2), 10000);
        QVERIFY(overview.setLineJob(path));
        overview.confirmApply = [](QWidget *, const QString &) { return true; };
        ModalDriver driver({answerReason(reason)});
        QSignalSpy applied(&overview, &LineOverview::applied);
        overview.showResults = [](QWidget *, const QString &) {};
        overview.applyJobs({0, 1});
        if (reason.isEmpty()) {
            QTRY_COMPARE(overview.statusBar()->currentMessage(), QStringLiteral("Nothing was applied."));
            QVERIFY(!overview.applying());
            QVERIFY(TestSupport::trailLines(trail).isEmpty());
            for (int i = 0; i < 2; ++i)
                QCOMPARE(line[i].transcript().filter(Writes), QStringList());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 20000);
        int jobs = 0;
        for (const QJsonObject &entry : TestSupport::trailLines(trail)) {
            if (entry.value(QStringLiteral("operation")).toString() == QLatin1String("result"))
                continue;
            jobs += entry.value(QStringLiteral("operation")).toString() == QLatin1String("job");
            QCOMPARE(entry.value(QStringLiteral("reason")).toString(), reason);
        }
        QCOMPARE(jobs, 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY(!line[i].transcript().filter(Writes).isEmpty());
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestChangeReason>(argc, argv);
}

#include "test_change_reason.moc"
