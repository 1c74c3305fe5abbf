// Jobs in the line overview, against ztsim processes on several loopback addresses: the Job
// column of a controller that matches and of one that differs, the details, the assignment
// remembered, "Apply job..." with its preview and its results, a controller's setup saved
// as a job, and the job given on the command line.
#include "tests/app/line/line_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/common/test_main.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace LineTest;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// ztsim's print file DEMO holds text 2 as "Lot: 7; Line: 2".
const QString DemoText = QStringLiteral("Lot: 7; Line: 2");

// Builds the bytes of a job file with format 1, the given name, print file DEMO and a single text
// object numbered 2 whose Text field is `text`. Passing DemoText gives a job that matches an
// untouched ztsim; any other text makes it differ in exactly one field, so lotJob("Lot 4712")
// against a fresh controller shows "differs (1)".
QByteArray lotJob(const QString &text, const QString &name = QStringLiteral("Lot 4712"))
{
    // QJsonObject keeps its keys sorted, so the written order is format, name, objects, printFile,
    // whatever order they are listed in here.
    const QJsonObject job{{"format", 1},
                          {"name", name},
                          {"printFile", "DEMO"},
                          {"objects", QJsonArray{QJsonObject{{"kind", "text"},
                                                             {"number", 2},
                                                             {"fields", QJsonObject{{"Text", text}}}}}}};
    // toJson() writes the indented form by default, the same form saveSetupAsJob checks byte by
    // byte in saved files.
    return QJsonDocument(job).toJson();
}

// Sets text 2 of DEMO on the controller at `address`, through a session of the test's own.
bool setText(const Line &line, const QString &address, const QString &text)
{
    // The lambda holds `text` by reference. prepare runs it before setText returns, so the
    // reference is still valid. The change is made through the test's own login, so the overview
    // can only learn of it by reading.
    return prepare(line, address, [&text](Devices::ControllerSession &s) {
        Devices::ControllerSession::Object object;
        object.Text = text;
        // The field list names Text alone. bool() turns the call's result into the lambda's
        // verdict, which prepare then ANDs with the logout's.
        return bool(s.writeObjectFields(0, 2, object, {QStringLiteral("Text")}));
    });
}

// What a controller was sent that changes it: records written, files selected, printing
// stopped or started.
QStringList writes(ZtsimProcess &sim)
{
    // Keeps only transcript lines for OBJ, PAR and FIL, and for CMD: followed by S, R or F. Reads
    // such as "tcp REQ:..." and the logout "tcp CMD:D#" never match. Two snapshots of this list
    // are therefore equal exactly when nothing state-changing was sent in between.
    return sim.transcript().filter(QRegularExpression(QStringLiteral("^tcp (OBJ|PAR|FIL|CMD:[SRF])")));
}

// Empty when the address has no row, because shown() then returns an empty list and value() falls
// back to an empty string.
QString jobCell(LineOverview &overview, const QString &address)
{
    return cell(overview, address, LineModel::JobColumn);
}

QString summary(LineOverview &overview)
{
    // Reads the overview's summary label, found by its object name on every call, so it always
    // shows the current text.
    return overview.findChild<QLabel *>(QStringLiteral("Summary"))->text();
}

QAction *action(LineOverview &overview, const char *name)
{
    // Actions are found by object name, not by their visible text, so renaming a menu entry does
    // not break these lookups.
    auto *found = overview.findChild<QAction *>(QLatin1String(name));
    // Stops the whole run at once with the missing name, rather than letting a test go on with a
    // null action.
    if (!found)
        qFatal("no action %s", name);
    return found;
}

// The text a job dialog shows, then the dialog closed by `button`.
WindowTest::ModalDriver::Action readDialog(const QString &name, QString *text, const char *button)
{
    // Reads the dialog's JobText editor into `*text` first and only then clicks `button`. The
    // caller still holds the text after the dialog closes.
    return WindowTest::ModalDriver::on(name, [text, button](QWidget *dialog) {
        *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("JobText"))->toPlainText();
        dialog->findChild<QPushButton *>(QLatin1String(button))->click();
    });
}

} // namespace

// Each slot starts its own ztsim processes through Line and its own LineOverview, so no controller
// state carries over from one test to the next.
class TestLineJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Together with the application name, this decides where QSettings stores its values. The
        // remembered job keys checked in rowJobRemembered therefore go to a store of these tests'
        // own.
        QCoreApplication::setOrganizationName(QStringLiteral("dravolink-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("test_line_jobs"));
    }
    // Runs before every test function, so each one starts from what TestSupport::startFromDefaults
    // sets up.
    void init() { TestSupport::startFromDefaults(); }

    // The line's job, chosen from the toolbar: one controller matches, the other differs and
    // says how in its tooltip and in the details (Enter on its Job cell), marked by a sign and
    // counted in the summary. Enter on another cell still asks for the main window. Each is
    // compared again at the interval and when it comes back; nothing but reads reaches either.
    void matchingAndDiffering()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B"}}, &why), qPrintable(why));
        // Press-A is given the job's text so that it matches. Press-B keeps DemoText and differs
        // from the job in one field.
        QVERIFY(setText(line, "127.0.0.2", "Lot 4712"));
        QTemporaryDir dir;
        const QString path = writeFile(dir, "lot.ztjob", lotJob("Lot 4712"));

        // Passing Password means the overview never prompts for one.
        LineOverview overview(line.settings(Password));
        QVERIFY(overview.start());
        overview.show();
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 2), 10000);
        // Before any job is chosen, the Job cell is empty and the summary carries no count of
        // differing controllers.
        QCOMPARE(jobCell(overview, "127.0.0.2"), QString());
        QCOMPARE(summary(overview), QStringLiteral("2 controllers, 2 online, 0 not online"));

        QStringList asked;
        // Replaces the file dialog. The title it is called with is recorded so the test can check
        // what was asked, and the prepared path is returned.
        overview.chooseJob = [&asked, path](QWidget *, const QString &title) {
            asked << title;
            return path;
        };
        action(overview, "JobAction")->trigger();
        QCOMPARE(asked, QStringList{"Job of the whole line"});
        QCOMPARE(overview.findChild<QLabel *>(QStringLiteral("LineJob"))->text(),
                 QStringLiteral("Line's job: Lot 4712 (lot.ztjob)"));
        // Each controller's comparison arrives on its own, so both cells are polled separately.
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.2"), QStringLiteral("matches"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("differs (1)"), 10000);
        QCOMPARE(summary(overview), QStringLiteral("2 controllers, 2 online, 0 not online, 1 differs from its job"));
        overview.grab().save(TestSupport::screenshotPath(QStringLiteral("line_jobs.png")));

        const LineModel &rows = overview.rows();
        const int a = rows.find("127.0.0.2");
        const int b = rows.find("127.0.0.3");
        // A difference reads as the controller's value, then "->", then the job's value.
        const QString difference = QStringLiteral("text 2 Text: \"%1\" -> \"Lot 4712\"").arg(DemoText);
        // The differing row's tooltip adds its differences under the job line. The matching row,
        // asked on another column at 320, carries only the job line.
        QCOMPARE(rows.data(rows.index(b, LineModel::ControllerColumn), Qt::ToolTipRole).toString(),
                 QStringLiteral("Job: Lot 4712 (%1)\n%2").arg(QDir::toNativeSeparators(path), difference));
        QCOMPARE(rows.data(rows.index(a, LineModel::FileColumn), Qt::ToolTipRole).toString(),
                 QStringLiteral("Job: Lot 4712 (%1)").arg(QDir::toNativeSeparators(path)));
        // Only the differing row gets a decoration on its Job column; the matching row has none.
        QVERIFY(!rows.data(rows.index(b, LineModel::JobColumn), Qt::DecorationRole).isNull());
        QVERIFY(rows.data(rows.index(a, LineModel::JobColumn), Qt::DecorationRole).isNull());
        // Beside the link, where the eye looks first.
        QHeaderView *header = overview.table()->horizontalHeader();
        QCOMPARE(header->visualIndex(LineModel::JobColumn), header->visualIndex(LineModel::LinkColumn) + 1);

        QSignalSpy connectAsked(&overview, &LineOverview::connectRequested);
        QTableView *table = overview.table();
        // Goes through viewRow because the proxy may sort rows differently from the model. The
        // Return key then acts on the cell that holds the focus.
        const auto enterOn = [&](const QString &address, int column) {
            table->setFocus();
            table->setCurrentIndex(table->model()->index(viewRow(overview, address), column));
            QTest::keyClick(table, Qt::Key_Return);
        };
        QString details;
        {
            // The driver lives in its own scope, so it stops watching for dialogs before the next
            // steps run.
            WindowTest::ModalDriver driver({readDialog("JobDetails", &details, "CloseBut")});
            enterOn("127.0.0.3", LineModel::JobColumn);
            QCOMPARE(driver.seen.size(), 1);
            QCOMPARE(driver.seen.value(0).title, QStringLiteral("Job of Press-B (127.0.0.3)"));
        }
        const QStringList lines = details.split(u'\n');
        QCOMPARE(lines.mid(0, 4), (QStringList{"Job: Lot 4712", "File: " + QDir::toNativeSeparators(path),
                                               "Assigned to the whole line", "State: differs (1)"}));
        QVERIFY2(lines.value(4).startsWith(QStringLiteral("Checked: ")), qPrintable(details));
        QCOMPARE(lines.mid(5), (QStringList{"", "Differences (controller -> job):", "  " + difference}));
        // Enter on the Job cell opened the details without asking for a connection. Enter on the
        // Address cell at 348 emits connectRequested with that row's address.
        QCOMPARE(connectAsked.size(), 0);
        enterOn("127.0.0.3", LineModel::AddressColumn);
        QCOMPARE(connectAsked.size(), 1);
        QCOMPARE(connectAsked.at(0).at(0).toString(), QStringLiteral("127.0.0.3"));

        // Compared again at the interval: a hand edit on the controller shows without a new
        // connection.
        QCOMPARE(overview.checkInterval(), std::chrono::milliseconds(std::chrono::minutes(1)));
        // A short interval lets the re-read be seen quickly. It goes back to one minute at 360, so
        // the compare seen at 368 comes from the controller's return and not from the timer.
        overview.setCheckInterval(200ms);
        QVERIFY(setText(line, "127.0.0.2", "Lot 4711"));
        // Taken right after the test's own write, so the check at 371 shows that the overview
        // itself wrote nothing afterwards.
        const QStringList edited = writes(line[0]);
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.2"), QStringLiteral("differs (1)"), 10000);
        QCOMPARE(summary(overview), QStringLiteral("2 controllers, 2 online, 0 not online, 2 differ from their job"));
        overview.setCheckInterval(std::chrono::minutes(1));

        // The job of a controller that goes away is no longer known; back, it is compared at
        // once.
        line[1].kill();
        // A controller that is gone reads "not checked". The summary at 366 still counts Press-A
        // as the one that differs.
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("not checked"), 10000);
        QCOMPARE(summary(overview), QStringLiteral("2 controllers, 1 online, 1 not online, 1 differs from its job"));
        // startOne restarts the same controller on the address and ports it had before. The longer
        // timeout leaves room to find it again.
        QVERIFY2(line.startOne(1, &why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("differs (1)"), 15000);

        closeAndWait(overview, line, 2);
        QCOMPARE(writes(line[0]), edited);
        QCOMPARE(writes(line[1]), QStringList());
        // This read of object 0;2 is the comparison itself, made without any write.
        QVERIFY(line[0].transcript().contains(QStringLiteral("tcp REQ:object data;0;2#")));
    }

    // A controller's own job before the line's, from its row's menu; both remembered for the
    // next start; "Use the line's job" gives the line's back. A file that cannot be used is
    // refused with its reason and changes nothing.
    void rowJobRemembered()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B"}}, &why), qPrintable(why));
        QTemporaryDir dir;
        const QString lineJob = writeFile(dir, "line.ztjob", lotJob("Lot 4712"));
        const QString own = writeFile(dir, "own.ztjob", lotJob(DemoText, "Demo lot"));
        // Valid JSON whose format 2 is one the overview refuses.
        const QString broken = writeFile(dir, "broken.ztjob", "{\"format\": 2}");
        {
            LineOverview overview(line.settings(Password));
            QVERIFY(overview.start());
            overview.show();
            // The line's job is set before the controllers come online; they are compared as they
            // appear.
            QVERIFY(overview.setLineJob(lineJob));
            QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 2), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("differs (1)"), 10000);

            // The first call gets the broken file and the second gets `own`. Dialogs with any
            // other title receive an empty string.
            QStringList offered{broken, own};
            overview.chooseJob = [&offered](QWidget *, const QString &title) {
                return title == QLatin1String("Job of 127.0.0.3") ? offered.takeFirst() : QString();
            };
            {
                WindowTest::ModalDriver boxes;
                fromRowMenu(overview, "127.0.0.3", "&Job for this controller...");
                QCOMPARE(boxes.boxes().size(), 1);
                QCOMPARE(boxes.boxes().value(0).text,
                         QStringLiteral("This job cannot be used: %1: format: 2 is not a format this program reads (1)")
                             .arg(broken));
            }
            // After the refusal, Press-B still has the line's job.
            QCOMPARE(overview.rows().at(overview.rows().find("127.0.0.3")).job.path, lineJob);
            // The second pick takes `own`, built from DemoText, which matches Press-B's untouched
            // text.
            fromRowMenu(overview, "127.0.0.3", "&Job for this controller...");
            QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("matches"), 10000);
            QVERIFY(overview.rows().at(overview.rows().find("127.0.0.3")).job.own);
            // Press-A keeps the line's job, and its text was never set in this test, so it still
            // differs.
            QCOMPARE(jobCell(overview, "127.0.0.2"), QStringLiteral("differs (1)"));
            // The scope ends here so that this overview is gone before its stored settings are
            // read.
            overview.close();
        }
        QSettings settings;
        QCOMPARE(settings.value("LineOverview/job").toString(), lineJob);
        // The per-row choice is stored as "address=path"; the line's job is stored separately.
        QCOMPARE(settings.value("LineOverview/rowJobs").toStringList(), QStringList{"127.0.0.3=" + own});

        LineOverview overview(line.settings(Password));
        // The remembered line job is already known after construction, before start().
        QCOMPARE(overview.lineJob(), lineJob);
        QVERIFY(overview.start());
        overview.show();
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("matches"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.2"), QStringLiteral("differs (1)"), 10000);
        fromRowMenu(overview, "127.0.0.3", "Use the &line's job");
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("differs (1)"), 10000);
        QCOMPARE(summary(overview), QStringLiteral("2 controllers, 2 online, 0 not online, 2 differ from their job"));
        // Going back to the line's job removes the row's entry from the stored list.
        QCOMPARE(QSettings().value("LineOverview/rowJobs").toStringList(), QStringList());
        action(overview, "NoJobAction")->trigger();
        // With no job, the Job cell is empty again and the summary drops its count of differing
        // controllers.
        QCOMPARE(jobCell(overview, "127.0.0.2"), QString());
        QCOMPARE(summary(overview), QStringLiteral("2 controllers, 2 online, 0 not online"));
    }

    // "Apply job..." with nothing chosen: what would change on each controller first, in one
    // dialog; Cancel sends nothing. Applied, each online controller is changed over on its own
    // thread, its row showing the steps, and the results name the one that was offline. The
    // controllers then match, and were sent only what differed.
    void applyWithPreviewAndResults()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B"}, {"127.0.0.4", "Press-C"}}, &why),
                 qPrintable(why));
        QTemporaryDir dir;
        const QString path = writeFile(dir, "lot.ztjob", lotJob("Lot 4712"));
        LineOverview overview(line.settings(Password));
        QVERIFY(overview.setLineJob(path));
        QVERIFY(overview.start());
        overview.show();
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 3), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.2"), QStringLiteral("differs (1)"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.3"), QStringLiteral("differs (1)"), 10000);
        // Press-C is killed once the other two have been compared, so it is offline when the job
        // is applied.
        line[2].kill();
        QTRY_COMPARE_WITH_TIMEOUT(cell(overview, "127.0.0.4", LineModel::LinkColumn), QStringLiteral("offline"), 10000);
        QCOMPARE(jobCell(overview, "127.0.0.4"), QStringLiteral("not checked"));

        // What the Job cell of Press-A reads, each change of it.
        QStringList shownA;
        // Records every distinct value of Press-A's Job cell whose change range covers its row and
        // the Job column; a repeated value is skipped. On an empty list value() returns an empty
        // string, so the first value is always recorded.
        connect(&overview.rows(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
            const int a = overview.rows().find("127.0.0.2");
            if (from.row() <= a && a <= to.row() && from.column() <= LineModel::JobColumn && LineModel::JobColumn <= to.column()
                && shownA.value(shownA.size() - 1) != jobCell(overview, "127.0.0.2"))
                shownA << jobCell(overview, "127.0.0.2");
        });
        QSignalSpy applied(&overview, &LineOverview::applied);

        QString preview;
        {
            // With Cancel, the preview is the only dialog. The test waits until applying() is
            // false before reading anything.
            WindowTest::ModalDriver driver({readDialog("ApplyPreview", &preview, "CancelBut")});
            action(overview, "ApplyAction")->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(driver.seen.size(), 1, 10000);
            QTRY_VERIFY(!overview.applying());
        }
        const QString write = QStringLiteral("write text 2 Text: \"%1\" -> \"Lot 4712\"").arg(DemoText);
        const QString differs = QStringLiteral("text 2 Text: \"%1\" -> \"Lot 4712\"").arg(DemoText);
        // For each controller, the preview lists its differences and then the commands to be sent:
        // stop printing, then the single write. An offline controller gets one line saying nothing
        // will be sent.
        const QStringList expected{"Press-A (127.0.0.2), job \"Lot 4712\":",
                                   "  differs (controller -> job):",
                                   "    " + differs,
                                   "  to be sent:",
                                   "    stop printing",
                                   "    " + write,
                                   "Press-B (127.0.0.3), job \"Lot 4712\":",
                                   "  differs (controller -> job):",
                                   "    " + differs,
                                   "  to be sent:",
                                   "    stop printing",
                                   "    " + write,
                                   "Press-C (127.0.0.4), job \"Lot 4712\": offline, nothing will be sent."};
        QCOMPARE(preview.split(u'\n'), expected);
        QCOMPARE(overview.statusBar()->currentMessage(), QStringLiteral("Nothing was applied."));
        QCOMPARE(applied.size(), 0);
        // Cancel left both online controllers without a single write.
        QCOMPARE(writes(line[0]), QStringList());
        QCOMPARE(writes(line[1]), QStringList());

        // Cleared so that only the states from the real apply are checked at 514.
        shownA.clear();
        QString results;
        {
            // The two dialogs are expected in this order: the preview, closed by Apply, then the
            // results, closed by Close.
            WindowTest::ModalDriver driver({readDialog("ApplyPreview", &preview, "ApplyBut"),
                                            readDialog("ApplyResults", &results, "CloseBut")});
            action(overview, "ApplyAction")->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 20000);
            QCOMPARE(driver.seen.size(), 2);
        }
        QCOMPARE(preview.split(u'\n'), expected);
        QCOMPARE(results.split(u'\n'), (QStringList{"Press-A (127.0.0.2): applied and verified",
                                                    "Press-B (127.0.0.3): applied and verified",
                                                    "Press-C (127.0.0.4): offline, nothing was sent"}));
        for (int i : {0, 1})
            QCOMPARE(writes(line[i]), (QStringList{"tcp CMD:S#", "tcp OBJ:0;2;TEX;Lot 4712#"}));
        QCOMPARE(jobCell(overview, "127.0.0.2"), QStringLiteral("matches"));
        QCOMPARE(jobCell(overview, "127.0.0.3"), QStringLiteral("matches"));
        QCOMPARE(jobCell(overview, "127.0.0.4"), QStringLiteral("not checked"));
        QCOMPARE(summary(overview), QStringLiteral("3 controllers, 2 online, 1 not online, 0 differ from their job"));
        // Press-A's cell first shows the re-read before the apply. It then steps through each sent
        // command and the read back, and ends at "matches".
        QCOMPARE(shownA, (QStringList{"reading…", "differs (1)", "applying…", "applying… stop printing",
                                      "applying… write text 2", "applying… read back", "matches"}));
    }

    // A controller the job cannot go to (its print file is missing and the job names no
    // source) is refused in the preview and the results, and is sent nothing; with no other
    // controller there is nothing to confirm.
    void refusedWithoutConfirmation()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}}, &why), qPrintable(why));
        QTemporaryDir dir;
        // Only the print file name changes in the job. The controller then reports two differences
        // instead of one.
        const QByteArray job = lotJob("Lot 4712").replace("\"DEMO\"", "\"NEWLOT\"");
        const QString path = writeFile(dir, "newlot.ztjob", job);
        LineOverview overview(line.settings(Password));
        QVERIFY(overview.start());
        QVERIFY(overview.setLineJob(path));
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 1), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.2"), QStringLiteral("differs (2)"), 10000);

        QStringList confirmed;
        // Records any confirmation question instead of showing it. Because no controller can take
        // the job, 546 shows nothing was asked.
        overview.confirmApply = [&confirmed](QWidget *, const QString &text) {
            confirmed << text;
            return true;
        };
        QString results;
        overview.showResults = [&results](QWidget *, const QString &text) { results = text; };
        QSignalSpy applied(&overview, &LineOverview::applied);
        // Only Press-A's row is selected before Apply is triggered.
        overview.table()->selectRow(viewRow(overview, "127.0.0.2"));
        action(overview, "ApplyAction")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 10000);
        QCOMPARE(confirmed, QStringList());
        // The refusal names the missing print file and the absent printFileSource, and 549 shows
        // nothing at all was written.
        QCOMPARE(results, QStringLiteral("Press-A (127.0.0.2): refused, nothing was sent: The controller has no print "
                                         "file NEWLOT, and the job names no printFileSource to upload."));
        QCOMPARE(writes(line[0]), QStringList());
    }

    // "Save setup as job..." reads the controller's whole setup and writes it where the
    // operator chose: every object with its fields, sorted, the same bytes twice; assigned to
    // the controller, it matches.
    void saveSetupAsJob()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}}, &why), qPrintable(why));
        QVERIFY(setText(line, "127.0.0.2", "Lot 4711"));
        // Snapshot after the test's own write, compared at 599 to show that saving and matching
        // sent nothing.
        const QStringList prepared = writes(line[0]);
        QTemporaryDir dir;
        // The file does not exist yet; the save hook returns this path in place of a dialog.
        const QString path = dir.filePath(QStringLiteral("press-a.ztjob"));
        LineOverview overview(line.settings(Password));
        QVERIFY(overview.start());
        overview.show();
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 1), 10000);

        QStringList suggested;
        overview.chooseJobSave = [&suggested, path](QWidget *, const QString &proposal) {
            suggested << proposal;
            return path;
        };
        const QString saved = QStringLiteral("Saved the setup of Press-A as %1.").arg(QDir::toNativeSeparators(path));
        fromRowMenu(overview, "127.0.0.2", "&Save setup as job...");
        // The offered name is the controller's name plus ".ztjob" in the home directory.
        QCOMPARE(suggested, QStringList{QDir::home().filePath(QStringLiteral("Press-A.ztjob"))});
        QTRY_COMPARE_WITH_TIMEOUT(overview.statusBar()->currentMessage(), saved, 10000);
        const QByteArray first = readFile(path);
        const QJsonObject job = QJsonDocument::fromJson(first).object();
        // QJsonObject's keys() come back sorted, so this list is alphabetical.
        QCOMPARE(job.keys(), (QStringList{"format", "name", "objects", "parameters", "print", "printFile"}));
        // The job's name matches the chosen file's base name, "press-a", and not the controller's
        // name Press-A.
        QCOMPARE(job.value("name").toString(), QStringLiteral("press-a"));
        QCOMPARE(job.value("printFile").toString(), QStringLiteral("DEMO"));
        QStringList objects;
        for (const QJsonValue &o : job.value("objects").toArray())
            objects << QStringLiteral("%1 %2").arg(o["kind"].toString()).arg(o["number"].toInt());
        QCOMPARE(objects, (QStringList{"text 1", "text 2", "counter 1", "counter 2", "time 1", "date 1", "barcode 1",
                                       "logo 1"}));
        // Index 1 is text 2, which holds the text the test wrote at 560.
        QCOMPARE(job.value("objects").toArray().at(1)["fields"]["Text"].toString(), QStringLiteral("Lot 4711"));
        // Checks the exact indented bytes at the start of the file, not just the parsed JSON.
        QVERIFY(first.startsWith("{\n  \"format\": 1,\n  \"name\": \"press-a\",\n  \"objects\": [\n"));

        // Cleared so that the poll below can only succeed on the second save's own message.
        overview.statusBar()->clearMessage();
        fromRowMenu(overview, "127.0.0.2", "&Save setup as job...");
        QTRY_COMPARE_WITH_TIMEOUT(overview.statusBar()->currentMessage(), saved, 10000);
        // Saving the same setup again writes identical bytes.
        QCOMPARE(readFile(path), first);

        // The saved setup, assigned back to its own controller, matches it without any write.
        QVERIFY(overview.setRowJob("127.0.0.2", path));
        QTRY_COMPARE_WITH_TIMEOUT(jobCell(overview, "127.0.0.2"), QStringLiteral("matches"), 10000);
        closeAndWait(overview, line, 1);
        QCOMPARE(writes(line[0]), prepared);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // In the data rows, JOB and BROKEN are placeholders that commandLine swaps for real file
        // paths.
        QTest::addColumn<QString>("error"); // the first line on standard error; empty: it runs
        QTest::newRow("without --line") << QStringList{"--job", "JOB"} << QStringLiteral("--job is for --line.");
        QTest::newRow("a file that cannot be used")
            << QStringList{"--line", "--job", "BROKEN"}
            << QStringLiteral("--job: BROKEN: format: 2 is not a format this program reads (1)");
        QTest::newRow("checked at start") << QStringList{"--line", "--job", "JOB"} << QString();
    }

    // `dravolink --line --job FILE`: the line's job from the start, its check seen by the
    // controller, and remembered; a file that cannot be used, or --job alone, is refused.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const QString program = qEnvironmentVariable("DRAVOLINK_BIN");
        // The program's path comes from the environment, so the test is skipped when run on its
        // own.
        if (program.isEmpty())
            QSKIP("DRAVOLINK_BIN is not set (run through ctest)");
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}}, &why), qPrintable(why));
        QTemporaryDir home;
        const QString job = writeFile(home, "lot.ztjob", lotJob("Lot 4712"));
        const QString broken = writeFile(home, "broken.ztjob", "{\"format\": 2}");
        const QString passwordFile = writeFile(home, "password", Password.toUtf8() + '\n');
        // The password file is made readable and writable by its owner only.
        QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QDir().mkpath(home.filePath("runtime")));
        // The runtime directory gets owner-only permissions, 0700, as XDG_RUNTIME_DIR requires.
        QFile::setPermissions(home.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The placeholders are replaced inside every argument, and in the expected error at 634.
        arguments.replaceInStrings(QStringLiteral("BROKEN"), broken).replaceInStrings(QStringLiteral("JOB"), job);
        error.replace(QStringLiteral("BROKEN"), broken);

        QProcess dravolink;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        // Pointing the config home into the temporary directory is what puts the settings file
        // where 666 reads it.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        dravolink.setProcessEnvironment(env);
        // Only the --line runs get the password file; the run without --line is refused before any
        // login.
        if (arguments.contains(QStringLiteral("--line")))
            arguments << QStringLiteral("--password-file") << passwordFile;
        dravolink.start(program, QStringList{"--broadcast", "127.255.255.255", "--discovery-port", QString::number(line.udp),
                                             "--tcp-port", QString::number(line.tcp)}
                                     + arguments);
        QVERIFY(dravolink.waitForStarted(5000));
        if (!error.isEmpty()) {
            QVERIFY(dravolink.waitForFinished(10000));
            // A refused run exits with code 2, prints the reason as its first line on stderr, and
            // never reaches the controller.
            QCOMPARE(dravolink.exitCode(), 2);
            QCOMPARE(QString::fromLocal8Bit(dravolink.readAllStandardError()).section(u'\n', 0, 0), error);
            QCOMPARE(line[0].transcript(), QStringList());
            return;
        }
        // The check of text 2, which only a job asks for.
        const bool checked = QTest::qWaitFor(
            [&] { return line[0].transcript().contains(QStringLiteral("tcp REQ:object data;0;2#")); }, 15000);
        dravolink.terminate();
        // If terminate is not enough within five seconds, the process is killed.
        if (!dravolink.waitForFinished(5000)) {
            dravolink.kill();
            dravolink.waitForFinished(5000);
        }
        // On failure, the message shows the controller's whole transcript.
        QVERIFY2(checked, qPrintable(line[0].transcript().join(u'\n')));
        QCOMPARE(writes(line[0]), QStringList());
        // Opens the program's own settings file directly, in INI format, to see that the job was
        // remembered.
        const QSettings remembered(home.filePath(QStringLiteral("config/dravolink/dravolink.conf")), QSettings::IniFormat);
        QCOMPARE(remembered.value(QStringLiteral("LineOverview/job")).toString(), job);
    }
};

int main(int argc, char **argv)
{
    // Hands argc and argv to TestSupport::run, which runs TestLineJobs.
    return TestSupport::run<TestLineJobs>(argc, argv);
}

#include "test_line_jobs.moc"
