// The "Changes" window on trails written here: its rows in the words of `ztctl audit show`,
// the filters by controller and time, Copy and Save as CSV, a trail that grows or comes while
// the window is open, lines that are no entries, the newest of a long trail, and the window
// opened from the main window and the line overview, with the settings beside it.
#include "app/changes/changes_window.h"
#include "app/changes/change_reason.h"
#include "app/main_window/dravolink1.h"
#include "app/line/line_overview.h"
#include "app/remembered.h"
#include "audit/entry.h"
#include "audit/trail.h"
#include "devices/change_journal.h"
#include "tests/app/window_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/common/test_main.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

#include <memory>

using namespace WindowTest;
using Dravolink::ChangesModel;
using Dravolink::ChangesWindow;

namespace {

QJsonObject controller(const QString &name, const QString &address)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("address"), address}};
}

// An entry as a program writes it, before the trail seals it.
QJsonObject change(const QJsonValue &where, const QString &operation, const QJsonObject &target,
                   const QJsonValue &before, const QJsonValue &after, const QJsonValue &reason)
{
    QJsonObject fields = Audit::commonKeys(QStringLiteral("dravolink"));
    fields.insert(QStringLiteral("user"), QStringLiteral("erika"));
    fields.insert(QStringLiteral("controller"), where);
    fields.insert(QStringLiteral("operation"), operation);
    fields.insert(QStringLiteral("target"), target);
    fields.insert(QStringLiteral("before"), before);
    fields.insert(QStringLiteral("after"), after);
    fields.insert(QStringLiteral("reason"), reason);
    return fields;
}

QJsonObject result(qint64 ref, const QJsonValue &where, const QString &outcome, const QJsonObject &more = {})
{
    QJsonObject fields = Audit::commonKeys(QStringLiteral("dravolink"));
    fields.insert(QStringLiteral("user"), QStringLiteral("erika"));
    fields.insert(QStringLiteral("controller"), where);
    fields.insert(QStringLiteral("operation"), QStringLiteral("result"));
    fields.insert(QStringLiteral("ref"), ref);
    fields.insert(QStringLiteral("result"), outcome);
    for (auto it = more.begin(); it != more.end(); ++it)
        fields.insert(it.key(), it.value());
    return fields;
}

const QJsonObject Press1 = controller(QStringLiteral("Press-1"), QStringLiteral("127.0.0.1"));
const QJsonObject Press2 = controller(QStringLiteral("Press-2"), QStringLiteral("127.0.0.2"));
const QJsonValue Serial = QStringLiteral("/dev/ttyUSB0");
const QJsonObject Text2{{QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("number"), 2}};

// Six lines with times of their own, a day apart from 1 March 2026, 08:00 UTC on: a text
// written with a reason and its result with the text as read back, the parameters of a
// controller on a serial line (no result yet), a counter write and its refusal, and a file
// selected with a reason a spreadsheet would run. Four changes.
QList<QJsonObject> sixEntries()
{
    return {
        change(Press1, QStringLiteral("writeObject"), Text2, QJsonObject{{"Text", "Lot 4711"}},
               QJsonObject{{"Text", "Lot 4712, line 2"}}, QStringLiteral("new lot")),
        result(1, Press1, QStringLiteral("ok"), {{"after", QJsonObject{{"Text", "LOT 4712, LINE 2"}}}}),
        change(Serial, QStringLiteral("writeParameters"), QJsonObject(), QJsonObject{{"Velocity", 120}},
               QJsonObject{{"Velocity", 150}}, QJsonValue()),
        change(Press2, QStringLiteral("writeObject"),
               QJsonObject{{QStringLiteral("kind"), QStringLiteral("counter")}, {QStringLiteral("number"), 1}},
               QJsonObject{{"Count", 7}}, QJsonObject{{"Count", 0}}, QJsonValue()),
        result(4, Press2, QStringLiteral("refused"), {{"code", 5}}),
        change(Press1, QStringLiteral("selectFile"), QJsonObject{{QStringLiteral("file"), QStringLiteral("PALLET")}},
               QStringLiteral("DEMO"), QStringLiteral("PALLET"), QStringLiteral("=1+1, \"quoted\"")),
    };
}

QDateTime dayOf(int n)
{
    return QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC).addDays(n);
}

// The entries as one chained trail, entry n at dayOf(n), and `tail` after them as it is.
QString writeTrail(const QTemporaryDir &dir, const QList<QJsonObject> &entries, const QByteArray &tail = {})
{
    QByteArray text;
    QByteArray prev = Audit::firstPrev();
    for (int n = 0; n < entries.size(); ++n) {
        const Audit::Sealed sealed = Audit::seal(entries.at(n), n + 1, dayOf(n).toString(Qt::ISODateWithMs), prev);
        text += sealed.line + '\n';
        prev = sealed.hash;
    }
    return TestSupport::writeFile(dir, QStringLiteral("audit.jsonl"), text + tail);
}

// The rows as the window shows them, a tab between cells.
QStringList shown(ChangesWindow &window)
{
    QStringList out;
    for (int r = 0; r < window.rows().rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ChangesModel::ColumnCount; ++c)
            cells << window.rows().index(r, c).data().toString();
        out << cells.join(u'\t');
    }
    return out;
}

// Opens the window on `path` and waits for its first reading.
bool opened(ChangesWindow &window)
{
    window.show();
    return QTest::qWaitFor([&] { return !window.reading() && !child<QLabel>(window, "Summary")->text().isEmpty(); },
                           10000);
}

// The rows of the trail with the filter set (or cleared) through the window's controls.
void setController(ChangesWindow &window, const QString &text)
{
    QComboBox *box = child<QComboBox>(window, "ControllerIn");
    box->lineEdit()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    else
        QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

class TestChangesWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }

    // A row per change, in the file's order, completed by its result line, with the words of
    // `ztctl audit show` (which writes "-" where a cell is empty) and the reason besides; the
    // time in local time.
    void rowsAsAuditShow()
    {
        QTemporaryDir dir;
        const QString path = writeTrail(dir, sixEntries());
        QVERIFY(!path.isEmpty());
        ChangesWindow window(path);
        QVERIFY(opened(window));
        QCOMPARE(shown(window),
                 (QStringList{
                     "2026-03-01 09:00:00\terika\tPress-1 127.0.0.1\twriteObject\tkind=text number=2\t"
                     "Text=Lot 4711 -> Text=LOT 4712, LINE 2\tok\tnew lot",
                     "2026-03-03 09:00:00\terika\t/dev/ttyUSB0\twriteParameters\t\tVelocity=120 -> Velocity=150\t\t",
                     "2026-03-04 09:00:00\terika\tPress-2 127.0.0.2\twriteObject\tkind=counter number=1\t"
                     "Count=7 -> Count=0\trefused (code 5)\t",
                     "2026-03-06 09:00:00\terika\tPress-1 127.0.0.1\tselectFile\tfile=PALLET\tDEMO -> PALLET\t\t"
                     "=1+1, \"quoted\"",
                 }));
        QCOMPARE(child<QLabel>(window, "Summary")->text(), QStringLiteral("4 changes"));
        QVERIFY(child<QLabel>(window, "TrailLabel")->text().endsWith(path));
        window.grab().save(TestSupport::screenshotPath(QStringLiteral("changes_window.png")));

        const QString ztctl = qEnvironmentVariable("ZTCTL_BIN");
        if (ztctl.isEmpty())
            QSKIP("ZTCTL_BIN is not set (run through ctest): the rows were not held against ztctl's");
        QProcess show;
        show.start(ztctl, {"audit", "show", "--audit-log", path});
        QVERIFY(show.waitForFinished(20000));
        QCOMPARE(show.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(show.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        for (int r = 0; r < window.rows().rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ChangesModel::ReasonColumn; ++c) {
                const QString text = window.rows().text(r, c);
                cells << QRegularExpression::escape(text.isEmpty() ? QStringLiteral("-") : text);
            }
            const QRegularExpression same(u'^' + cells.join(QStringLiteral(" {2,}")) + QStringLiteral(" *$"));
            QVERIFY2(same.match(lines.at(r + 1)).hasMatch(), qPrintable(lines.at(r + 1) + u'\n' + shown(window).at(r)));
        }
    }

    void filters_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("sinceDay"); // -1: no time filter
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("summary");
        QTest::newRow("by name") << "Press-1" << -1 << QList<int>{0, 5} << "2 changes";
        QTest::newRow("by address") << "127.0.0.2" << -1 << QList<int>{3} << "1 change";
        QTest::newRow("serial device") << "/dev/ttyUSB0" << -1 << QList<int>{2} << "1 change";
        QTest::newRow("a part of a name is no name") << "ress-1" << -1 << QList<int>{} << "No changes match the filter.";
        QTest::newRow("since") << "" << 3 << QList<int>{3, 5} << "2 changes";
        // The result of a change from before: a row of its own.
        QTest::newRow("since, by name") << "Press-1" << 1 << QList<int>{1, 5} << "2 changes";
        QTest::newRow("since after the last") << "" << 9 << QList<int>{} << "No changes match the filter.";
    }

    // The filters as the operator sets them; the list of controllers offers what the trail
    // names. Cleared again, every entry is back.
    void filters()
    {
        QFETCH(QString, controller);
        QFETCH(int, sinceDay);
        QFETCH(QList<int>, days);
        QFETCH(QString, summary);
        QTemporaryDir dir;
        const QString path = writeTrail(dir, sixEntries());
        ChangesWindow window(path);
        QVERIFY(opened(window));
        QCOMPARE(entries(child<QComboBox>(window, "ControllerIn")),
                 (QStringList{"", "/dev/ttyUSB0", "127.0.0.1", "127.0.0.2", "Press-1", "Press-2"}));
        QVERIFY(!child<QDateTimeEdit>(window, "SinceIn")->isEnabled());

        if (sinceDay >= 0) {
            child<QCheckBox>(window, "SinceOn")->click();
            QVERIFY(child<QDateTimeEdit>(window, "SinceIn")->isEnabled());
            // The operator's local time: an hour past UTC here.
            child<QDateTimeEdit>(window, "SinceIn")->setDateTime(QDateTime(QDate(2026, 3, 1 + sinceDay), QTime(9, 0)));
        }
        setController(window, controller);
        QStringList wanted;
        for (int day : days)
            wanted << QStringLiteral("2026-03-%1 09:00:00").arg(day + 1, 2, 10, QLatin1Char('0'));
        const auto times = [&window] {
            QStringList out;
            for (int r = 0; r < window.rows().rowCount(); ++r)
                out << window.rows().text(r, ChangesModel::TimeColumn);
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "Summary")->text(), summary, 5000);
        QTRY_VERIFY(!window.reading());
        QCOMPARE(times(), wanted);

        setController(window, QString());
        if (sinceDay >= 0)
            child<QCheckBox>(window, "SinceOn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.rows().rowCount(), 4, 5000);
        QCOMPARE(child<QLabel>(window, "Summary")->text(), QStringLiteral("4 changes"));
    }

    // Copy: the chosen rows as shown, a tab between cells. Save as CSV: every row shown, by the
    // overview's rules: a header, CR LF, quoting, text a spreadsheet would run kept as text,
    // and the time in ISO 8601 with this computer's offset.
    void copyAndCsv()
    {
        QTemporaryDir dir;
        const QString path = writeTrail(dir, sixEntries());
        ChangesWindow window(path);
        QVERIFY(opened(window));

        QTableView *table = window.table();
        table->selectionModel()->select(window.rows().index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(window.rows().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        child<QPushButton>(window, "CopyBut")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Time\tUser\tController\tOperation\tTarget\tBefore -> after\tResult\tReason\n"
                                "2026-03-01 09:00:00\terika\tPress-1 127.0.0.1\twriteObject\tkind=text number=2\t"
                                "Text=Lot 4711 -> Text=LOT 4712, LINE 2\tok\tnew lot\n"
                                "2026-03-06 09:00:00\terika\tPress-1 127.0.0.1\tselectFile\tfile=PALLET\tDEMO -> "
                                "PALLET\t\t=1+1, \"quoted\"\n"));

        // Read again, the rows chosen stay chosen, through a filter too.
        const auto chosen = [table] {
            QList<int> rows;
            for (const QModelIndex &index : table->selectionModel()->selectedRows())
                rows << index.row();
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        QSignalSpy refreshed(&window, &ChangesWindow::refreshed);
        child<QPushButton>(window, "RefreshBut")->click();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(chosen(), (QList<int>{0, 3}));

        const QString csv = dir.filePath(QStringLiteral("changes.csv"));
        window.chooseSaveFile = [csv](QWidget *) { return csv; };
        setController(window, QStringLiteral("Press-1"));
        QTRY_COMPARE_WITH_TIMEOUT(window.rows().rowCount(), 2, 5000);
        QCOMPARE(chosen(), (QList<int>{0, 1}));
        // Every row shown, whichever are chosen.
        table->clearSelection();
        table->selectRow(1);
        child<QPushButton>(window, "SaveBut")->click();
        QCOMPARE(TestSupport::readFile(csv),
                 QByteArray("Time,User,Controller,Operation,Target,Before -> after,Result,Reason\r\n"
                            "2026-03-01T09:00:00.000+01:00,erika,Press-1 127.0.0.1,writeObject,kind=text number=2,"
                            "\"Text=Lot 4711 -> Text=LOT 4712, LINE 2\",ok,new lot\r\n"
                            "2026-03-06T09:00:00.000+01:00,erika,Press-1 127.0.0.1,selectFile,file=PALLET,"
                            "DEMO -> PALLET,,\"'=1+1, \"\"quoted\"\"\"\r\n"));

        // A file that cannot be written is told, and nothing is left behind.
        const QString folder = dir.filePath(QStringLiteral("no-such-folder/changes.csv"));
        window.chooseSaveFile = [folder](QWidget *) { return folder; };
        ModalDriver driver;
        child<QPushButton>(window, "SaveBut")->click();
        QTRY_COMPARE(driver.boxes().size(), 1);
        QCOMPARE(driver.boxes().constFirst().title, QStringLiteral("Save as CSV"));
        QVERIFY2(driver.boxes().constFirst().text.contains(QStringLiteral("could not be written")),
                 qPrintable(driver.boxes().constFirst().text));
        QVERIFY(!QFile::exists(folder));
    }

    // While the window is open it follows the trail: a line appended shows without Refresh,
    // the chosen rows stay chosen. A trail that is not there yet shows once it comes.
    void followsTheTrail()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("later.jsonl"));
        ChangesWindow window(path);
        QVERIFY(opened(window));
        QCOMPARE(window.rows().rowCount(), 0);
        QCOMPARE(child<QLabel>(window, "Summary")->text(), QStringLiteral("No changes have been recorded yet."));

        const Audit::Trail trail(path);
        QVERIFY(trail.append(sixEntries().at(0)));
        QTRY_COMPARE_WITH_TIMEOUT(window.rows().rowCount(), 1, 10000);
        window.table()->selectRow(0);
        // Its result completes its row, which stays chosen.
        QVERIFY(trail.append(sixEntries().at(1)));
        QVERIFY(trail.append(sixEntries().at(3)));
        QTRY_COMPARE_WITH_TIMEOUT(window.rows().rowCount(), 2, 10000);
        QCOMPARE(window.rows().text(0, ChangesModel::ResultColumn), QStringLiteral("ok"));
        QCOMPARE(window.rows().text(1, ChangesModel::ControllerColumn), QStringLiteral("Press-2 127.0.0.2"));
        QCOMPARE(window.table()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window.table()->selectionModel()->selectedRows().constFirst().row(), 0);
        QCOMPARE(child<QLabel>(window, "Summary")->text(), QStringLiteral("2 changes"));

        // Closed, it reads nothing; Refresh reads at once.
        window.hide();
        QVERIFY(trail.append(sixEntries().at(5)));
        QTest::qWait(ChangesWindow::FollowDelayMs + 500);
        QCOMPARE(window.rows().rowCount(), 2);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(window.rows().rowCount(), 3, 10000);
        QVERIFY(trail.append(sixEntries().at(2)));
        child<QPushButton>(window, "RefreshBut")->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.rows().rowCount(), 4, ChangesWindow::FollowDelayMs / 2);
    }

    // Lines that are no entries (not JSON, cut short by a crash) are passed over and counted;
    // a trail that cannot be read says why.
    void linesThatAreNoEntries()
    {
        QTemporaryDir dir;
        QList<QJsonObject> three = sixEntries().mid(0, 3);
        const QString path = writeTrail(dir, three, "not json\n{\"seq\":4,\"time\":\"2026-");
        ChangesWindow window(path);
        QVERIFY(opened(window));
        QCOMPARE(window.rows().rowCount(), 2);
        QCOMPARE(child<QLabel>(window, "Summary")->text(),
                 QStringLiteral("2 changes 2 lines of the trail are no entries (cut short or not JSON); ztctl audit "
                                "verify names them."));

        ChangesWindow folder(dir.path());
        QVERIFY(opened(folder));
        QCOMPARE(folder.rows().rowCount(), 0);
        QVERIFY2(child<QLabel>(folder, "Summary")->text().startsWith(QStringLiteral("The trail cannot be read: ")),
                 qPrintable(child<QLabel>(folder, "Summary")->text()));
    }

    // Of a trail longer than the table holds, the newest entries; the count of all that pass.
    void newestOfALongTrail()
    {
        QTemporaryDir six;
        ChangesWindow window(writeTrail(six, sixEntries()));
        window.setMostRows(2);
        QVERIFY(opened(window));
        // The refusal of the counter write still completes its row, held when it came.
        QCOMPARE(shown(window),
                 (QStringList{"2026-03-04 09:00:00\terika\tPress-2 127.0.0.2\twriteObject\tkind=counter number=1\t"
                              "Count=7 -> Count=0\trefused (code 5)\t",
                              "2026-03-06 09:00:00\terika\tPress-1 127.0.0.1\tselectFile\tfile=PALLET\tDEMO -> PALLET"
                              "\t\t=1+1, \"quoted\""}));
        QCOMPARE(child<QLabel>(window, "Summary")->text(),
                 QStringLiteral("The newest 2 of 4 changes; the filters reach the older ones."));

        QTemporaryDir dir;
        QList<QJsonObject> entries;
        for (int n = 0; n < 12; ++n) {
            entries << change(n % 2 ? Press2 : Press1, QStringLiteral("writeObject"), Text2, QJsonObject{{"Text", n}},
                              QJsonObject{{"Text", n + 1}}, QJsonValue());
        }
        const QString path = writeTrail(dir, entries);
        const std::atomic_bool go{false};
        const Dravolink::ChangesRead read = Dravolink::readChanges(path, Audit::Filter{{}, QStringLiteral("Press-2")}, 4, go);
        QCOMPARE(read.matched, 6);
        QCOMPARE(int(read.rows.size()), 4);
        QStringList lines;
        for (const ChangesModel::Row &row : read.rows)
            lines << QString::number(row.line) + u' ' + row.text.change;
        QCOMPARE(lines, (QStringList{"6 Text=5 -> Text=6", "8 Text=7 -> Text=8", "10 Text=9 -> Text=10",
                                     "12 Text=11 -> Text=12"}));
        QCOMPARE(read.controllers, (QStringList{"127.0.0.2", "Press-2"}));

        const std::atomic_bool stop{true};
        QCOMPARE(Dravolink::readChanges(path, {}, 4, stop).matched, 0);
    }

    // View > Changes opens the window on the trail the program's sessions write; the line
    // overview offers it in its toolbar. Settings holds the reason's setting and the trail's
    // file, both remembered.
    void fromTheMainWindow()
    {
        QTemporaryDir dir;
        const QString path = writeTrail(dir, sixEntries());
        Devices::ChangeJournal::setDefault(std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), path));
        Dravolink::Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        w.show();
        w.grab().save(TestSupport::screenshotPath(QStringLiteral("main_window_menus.png")));
        QMenuBar *bar = w.menuBar();
        QStringList menus;
        for (QAction *a : bar->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"&View", "&Settings"}));
        QMenu *view = w.findChild<QMenu *>(QStringLiteral("ViewMenu"));
        QStringList items;
        for (QAction *a : view->actions())
            items << a->text();
        QCOMPARE(items, (QStringList{"Traffic", "Line overview", "Changes"}));

        view->actions().constLast()->trigger();
        ChangesWindow *window = w.changesWindow();
        QVERIFY(window);
        QCOMPARE(window->trailPath(), path);
        QTRY_COMPARE_WITH_TIMEOUT(window->rows().rowCount(), 4, 10000);
        window->close();
        QTRY_VERIFY(!w.changesWindow()); // closed, it lets go of its rows

        {
            Dravolink::Settings settings = loopbackSettings();
            settings.linePassword = QStringLiteral("zt");
            Dravolink::Dravolink1 main(settings);
            QVERIFY(settle(main));
            QVERIFY(main.showLineOverview());
            auto *jobBar = main.lineOverview()->findChild<QToolBar *>(QStringLiteral("JobBar"));
            QStringList tools;
            for (QAction *a : jobBar->actions()) {
                if (!a->text().isEmpty())
                    tools << a->text();
            }
            QCOMPARE(tools.mid(0, 4), (QStringList{"Job...", "No job", "Apply job...", "Changes"}));
            jobBar->actions().at(3)->trigger();
            QVERIFY(main.changesWindow());
            QCOMPARE(main.changesWindow()->trailPath(), path);
        }

        QAction *ask = w.findChild<QAction *>(QStringLiteral("AskReason"));
        QVERIFY(ask->isCheckable());
        QVERIFY(!ask->isChecked());
        QVERIFY(!Dravolink::askingForReasons());
        ask->trigger();
        QVERIFY(Dravolink::askingForReasons());
        QCOMPARE(Dravolink::Remembered::value(Dravolink::AskReasonKey), QVariant(true));

        const QString chosen = dir.filePath(QStringLiteral("plant.jsonl"));
        QString offered;
        w.chooseTrail = [&](QWidget *, const QString &current) {
            offered = current;
            return chosen;
        };
        ModalDriver driver;
        w.findChild<QAction *>(QStringLiteral("TrailFile"))->trigger();
        QCOMPARE(offered, path);
        QCOMPARE(Dravolink::Remembered::value(ChangesWindow::TrailKey).toString(), chosen);
        QTRY_COMPARE(driver.boxes().size(), 1);
        QCOMPARE(driver.boxes().constFirst().text,
                 QStringLiteral("From the next start of the program, changes are recorded in %1. Until then they go on "
                                "to %2.")
                     .arg(chosen, path));
        // This run's sessions keep their trail.
        QCOMPARE(Devices::ChangeJournal::defaultJournal()->path(), path);
    }
};

int main(int argc, char **argv)
{
    // Central European time, whatever the machine's zone: the times below are written for it.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    return TestSupport::run<TestChangesWindow>(argc, argv);
}

#include "test_changes_window.moc"
