// The line overview against ztsim processes on several loopback addresses: what its rows
// show, a controller that dies and comes back, a refused password, the file it saves, what
// a screen reader finds, and the main window reached from a row.
#include "tests/app/line/line_fixture.h"
#include "tests/common/test_main.h"

#include <QAccessible>
#include <QClipboard>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace LineTest;

namespace {
// Runs of a row's cells, first and last column.
using Cells = QList<QPair<int, int>>;
} // namespace

class TestLineOverview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Setting both names gives the argument-less QSettings() used further down a fixed store
        // to read, so the checks on "LineOverview/addresses" look where the overview wrote.
        QCoreApplication::setOrganizationName(QStringLiteral("dravolink-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("test_line_overview"));
    }
    // Runs before every test function, so hand-added addresses and other stored state from one
    // test do not carry into the next.
    void init() { TestSupport::startFromDefaults(); }

    // Every controller found, each with its own name, file, printing state and count; the
    // password asked once; sortable; closing logs every one out.
    void rowsShowEachController()
    {
        Line line;
        QString why;
        // The third controller alone gets the line's password and the printing arguments, so it is
        // the only row whose Count moves while the test runs.
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"},
                             {"127.0.0.3", "Press-B"},
                             {"127.0.0.4", "Press-C", Password, {"--printing", "--print-interval", "30"}}},
                            &why),
                 qPrintable(why));
        QVERIFY(prepare(line, "127.0.0.3", [](Devices::ControllerSession &s) { return bool(s.selectFile("LABEL")); }));

        LineOverview overview(line.settings());
        QStringList asked;
        // Stands in for the password dialog and records each label it was shown. Here
        // line.settings() is called without a password, so the overview has to ask; the tests that
        // pass Password to settings() never set this hook.
        overview.askPassword = [&asked](QWidget *, const QString &label) -> std::optional<QString> {
            asked << label;
            return Password;
        };
        QVERIFY(overview.start());
        overview.show();
        // Three rows online means every session has logged in with the one answer given above.
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 3), 10000);
        QCOMPARE(asked, QStringList{QStringLiteral("Password of the controllers:")});
        QCOMPARE(overview.windowTitle(), QStringLiteral("Line overview"));

        // Waiting until the count passes 3 makes sure the printing controller has really counted,
        // so the count sort below has distinct values to order.
        QTRY_VERIFY(cell(overview, "127.0.0.4", LineModel::CountColumn).toInt() > 3);
        // Accepts either "< 1 ms" or a whole number of milliseconds, because loopback answers can
        // be faster than one millisecond.
        const QRegularExpression roundTrip(QStringLiteral("^(< 1|\\d+) ms$"));
        const struct {
            QString address, name, printing, file;
        } expected[] = {{"127.0.0.2", "Press-A", "idle", "DEMO"},
                        {"127.0.0.3", "Press-B", "idle", "LABEL"},
                        {"127.0.0.4", "Press-C", "printing", "DEMO"}};
        for (const auto &e : expected) {
            const QStringList row = shown(overview, e.address);
            QCOMPARE(row.value(LineModel::ControllerColumn), e.name);
            QCOMPARE(row.value(LineModel::AddressColumn), e.address);
            QCOMPARE(row.value(LineModel::LinkColumn), QStringLiteral("online"));
            QCOMPARE(row.value(LineModel::PrintingColumn), e.printing);
            QCOMPARE(row.value(LineModel::FileColumn), e.file);
            // Only idle rows have a fixed count; the printing row keeps rising between reads.
            if (e.printing == QLatin1String("idle"))
                QCOMPARE(row.value(LineModel::CountColumn), QStringLiteral("0"));
            // The simulated controllers keep this computer's time.
            QCOMPARE(row.value(LineModel::ClockColumn), QStringLiteral("0 s"));
            QVERIFY2(roundTrip.match(row.value(LineModel::RoundTripColumn)).hasMatch(), qPrintable(row.join(u'|')));
            QCOMPARE(row.value(LineModel::ErrorColumn), QString());
        }
        const QLabel *summary = overview.findChild<QLabel *>(QStringLiteral("Summary"));
        // Two sort checks follow. viewRow gives the row as the sorted view shows it, not the
        // model's row.
        QCOMPARE(summary->text(), QStringLiteral("3 controllers, 3 online, 0 not online"));

        // Sorted by the count, highest first: the printing one on top.
        overview.table()->sortByColumn(LineModel::CountColumn, Qt::DescendingOrder);
        QCOMPARE(viewRow(overview, "127.0.0.4"), 0);
        overview.table()->sortByColumn(LineModel::ControllerColumn, Qt::DescendingOrder);
        QCOMPARE(viewRow(overview, "127.0.0.4"), 0);
        QCOMPARE(viewRow(overview, "127.0.0.2"), 2);
        overview.grab().save(TestSupport::screenshotPath(QStringLiteral("line_overview.png")));

        closeAndWait(overview, line, 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(line[i].transcript().count(QStringLiteral("tcp CMD:C;***#")), i == 1 ? 2 : 1);
    }

    // A controller that dies goes offline, marked by more than colour, while the others go on;
    // restarted, it comes back on its own.
    void killedControllerComesBack()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B"}}, &why), qPrintable(why));
        // Because the password is in the settings, no askPassword hook is needed.
        const Dravolink::LineSettings settings = line.settings(Password);
        LineOverview overview(settings);
        QVERIFY(overview.start());
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 2), 10000);

        line[1].kill();
        QTRY_COMPARE(cell(overview, "127.0.0.3", LineModel::LinkColumn), QStringLiteral("offline"));
        // A snapshot of the other controller's poll count, used to show that it keeps being polled
        // while its neighbour is down.
        const quint64 pollsOfTheOther = overview.polls("127.0.0.2");
        const int r = overview.rows().find("127.0.0.3");
        // This index is kept and read again after the restart. That is valid because the offline
        // row stays in the model instead of being removed.
        const QModelIndex link = overview.rows().index(r, LineModel::LinkColumn);
        QVERIFY(!overview.rows().text(r, LineModel::ErrorColumn).isEmpty());
        // Italic text and an icon carry the offline state, so it does not rely on colour alone.
        QVERIFY(overview.rows().data(link, Qt::FontRole).value<QFont>().italic());
        QVERIFY(!overview.rows().data(link, Qt::DecorationRole).isNull());
        QCOMPARE(overview.rows().text(r, LineModel::ControllerColumn), QStringLiteral("Press-B"));
        // An offline row shows an empty count, not a stale number or "0".
        QCOMPARE(overview.rows().text(r, LineModel::CountColumn), QString());
        QCOMPARE(overview.findChild<QLabel *>(QStringLiteral("Summary"))->text(),
                 QStringLiteral("2 controllers, 1 online, 1 not online"));
        // More than ten further polls show that the dead controller does not stall the other
        // session.
        QTRY_VERIFY(overview.polls("127.0.0.2") > pollsOfTheOther + 10);
        QCOMPARE(cell(overview, "127.0.0.2", LineModel::LinkColumn), QStringLiteral("online"));

        // The same controller index is restarted on its address. The overview reconnects without
        // being asked.
        QVERIFY2(line.startOne(1, &why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(cell(overview, "127.0.0.3", LineModel::LinkColumn), QStringLiteral("online"), 10000);
        QCOMPARE(cell(overview, "127.0.0.3", LineModel::ErrorColumn), QString());
        QVERIFY(!overview.rows().data(link, Qt::FontRole).value<QFont>().italic());
        // The first controller was logged in only once, so its session survived its neighbour's
        // outage.
        QCOMPARE(line[0].transcript().count(QStringLiteral("tcp CMD:C;***#")), 1);
    }

    // A controller that refuses the line's password says so and is not asked again on its
    // own; its own password, given from its row's menu, brings it online.
    void refusedThenOwnPassword()
    {
        Line line;
        QString why;
        // The second controller has its own password, "other", which differs from the line's.
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B", "other"}}, &why), qPrintable(why));
        LineOverview overview(line.settings());
        QStringList asked;
        overview.askPassword = [&asked](QWidget *, const QString &label) -> std::optional<QString> {
            asked << label;
            // The first ask, for the whole line, gets the line's password. Any later ask gets
            // "other".
            return asked.size() == 1 ? Password : QStringLiteral("other");
        };
        QVERIFY(overview.start());
        overview.show();
        QTRY_COMPARE_WITH_TIMEOUT(cell(overview, "127.0.0.3", LineModel::LinkColumn), QStringLiteral("login refused"), 10000);
        QTRY_COMPARE(cell(overview, "127.0.0.2", LineModel::LinkColumn), QStringLiteral("online"));
        QCOMPARE(cell(overview, "127.0.0.3", LineModel::ErrorColumn),
                 QStringLiteral("The controller refused the password (code 3)."));
        // After a 1.5 s wait the refused controller has still seen only one login, so a refusal is
        // not retried on its own.
        QTest::qWait(1500);
        QCOMPARE(line[1].transcript().count(QStringLiteral("tcp CMD:C;***#")), 1);

        // The row's context menu, as the keyboard opens it.
        QStringList entries;
        // Opens the row's context menu by keyboard, records its entries into the list and triggers
        // "&Password...". That action calls askPassword a second time.
        fromRowMenu(overview, "127.0.0.3", "&Password...", &entries);
        QCOMPARE(entries, (QStringList{"&Connect main window", "&Password...", "&Remove (off)", "",
                                       "Job &details... (off)", "&Job for this controller...",
                                       "Use the &line's job (off)", "&Apply job... (off)", "&Save setup as job... (off)"}));
        // The second ask names the single address, unlike the line-wide label from the first ask.
        QCOMPARE(asked.value(1), QStringLiteral("Password of 127.0.0.3:"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(overview, "127.0.0.3", LineModel::LinkColumn), QStringLiteral("online"), 5000);
        QCOMPARE(cell(overview, "127.0.0.3", LineModel::ErrorColumn), QString());
        // Two logins: the refused one and the one with "other".
        QCOMPARE(line[1].transcript().count(QStringLiteral("tcp CMD:C;***#")), 2);
        QCOMPARE(cell(overview, "127.0.0.2", LineModel::LinkColumn), QStringLiteral("online"));
    }

    // Save as CSV: a header row and a row per controller that a standard CSV reader takes,
    // text that a spreadsheet would run kept as text, times in ISO 8601. Copy: as shown.
    void csvAndCopy()
    {
        // The CSV is checked with Python's own csv module, so the file is judged by a reader
        // outside this code base.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QFAIL("python3 is missing (scripts/setup installs it)");
        Line line;
        QString why;
        // One name carries quotes and a comma, which force CSV quoting. The other begins with "=",
        // which a spreadsheet would run as a formula.
        QVERIFY2(line.start({{"127.0.0.2", "Press \"A\", hall 2"}, {"127.0.0.3", "=HYPERLINK(\"x\")"}}, &why),
                 qPrintable(why));
        const Dravolink::LineSettings settings = line.settings(Password);
        LineOverview overview(settings);
        QVERIFY(overview.start());
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 2), 10000);
        QVERIFY(overview.addAddress(QStringLiteral("127.0.0.9"))); // nobody there
        QTRY_COMPARE(cell(overview, "127.0.0.9", LineModel::LinkColumn), QStringLiteral("offline"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("line.csv"));
        // Replaces the save dialog, so the Save button writes straight to the temporary path.
        overview.chooseSaveFile = [path](QWidget *) { return path; };
        overview.findChild<QPushButton *>(QStringLiteral("SaveBut"))->click();

        QProcess reader;
        // With strict=True the reader raises on malformed quoting and ends with a non-zero exit
        // code. Reading with newline='' and UTF-8 keeps quoted line breaks and non-ASCII names
        // intact. The script prints the rows as JSON for parsing here.
        reader.start(python, {"-c", "import csv, json, sys\n"
                                    "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True))))",
                              path});
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        // Four rows: a header and one row each for the two found controllers and the one added by
        // hand.
        QCOMPARE(rows.size(), 4);
        const auto cells = [&rows](int r) {
            QStringList out;
            for (const QJsonValue &v : rows.at(r).toArray())
                out << v.toString();
            return out;
        };
        // The file has 13 columns, which is two more than the table shows: controller time and
        // last answer. It also puts units into the headers instead of the cells.
        QCOMPARE(cells(0), (QStringList{"Controller", "Address", "Link", "Printing", "File", "Count", "Prints/min",
                                        "Clock (s)", "Round trip (ms)", "Last error", "Controller time", "Last answer",
                                        "Job"}));
        // Controller time is written without an offset. Last answer, on the next line, must carry
        // Z or an offset.
        const QRegularExpression localIso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
        // Column indices follow the header above: 5 Count, 7 Clock (s), 8 Round trip (ms), 9 Last
        // error, 10 Controller time, 11 Last answer.
        const QStringList first = cells(1), second = cells(2), absent = cells(3);
        QCOMPARE(first.mid(0, 6), (QStringList{"Press \"A\", hall 2", "127.0.0.2", "online", "idle", "DEMO", "0"}));
        // The clock cell is a bare number, "0", where the table shows "0 s".
        QCOMPARE(first.value(7), QStringLiteral("0"));
        QVERIFY2(QRegularExpression("^\\d+$").match(first.value(8)).hasMatch(), qPrintable(first.join(u'|')));
        QVERIFY2(localIso.match(first.value(10)).hasMatch(), qPrintable(first.value(10)));
        QVERIFY2(iso.match(first.value(11)).hasMatch(), qPrintable(first.value(11)));
        // A leading apostrophe keeps the formula-like name as text in a spreadsheet.
        QCOMPARE(second.value(0), QStringLiteral("'=HYPERLINK(\"x\")"));
        QCOMPARE(absent.mid(1, 2), (QStringList{"127.0.0.9", "offline"}));
        QCOMPARE(absent.value(5), QString());
        QVERIFY(!absent.value(9).isEmpty());
        // A controller that never answered has no count and no last answer, but it does have an
        // error.
        QCOMPARE(absent.value(11), QString());

        // Copy, with nothing chosen: the whole table as shown, a tab between cells.
        overview.findChild<QPushButton *>(QStringLiteral("CopyBut"))->click();
        // Empty parts are skipped so that a trailing newline does not add a row.
        const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), 4);
        // The copy uses the table's own 11 headers, without the units or the extra columns of the
        // file.
        QCOMPARE(copied.value(0), QStringLiteral("Controller\tAddress\tLink\tPrinting\tFile\tCount\tPrints/min\tClock\tRound "
                                                 "trip\tLast error\tJob"));
        QVERIFY2(copied.value(1).startsWith(QStringLiteral("Press \"A\", hall 2\t127.0.0.2\tonline\tidle\tDEMO\t0\t")),
                 qPrintable(copied.value(1)));
        // Cells are copied with their units, as shown.
        QVERIFY(copied.value(1).contains(QStringLiteral("\t0 s\t")));
    }

    // Addresses added by hand stay across starts until removed; what is no address is refused.
    void handAddedRemembered()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}}, &why), qPrintable(why));
        const Dravolink::LineSettings settings = line.settings(Password);
        {
            LineOverview overview(settings);
            QVERIFY(overview.start());
            overview.show();
            auto *address = overview.findChild<QLineEdit *>(QStringLiteral("AddressIn"));
            auto *add = overview.findChild<QPushButton *>(QStringLiteral("AddBut"));
            // The check on row 0 is made only after the search has finished, so the found
            // controller is in place.
            QTRY_VERIFY_WITH_TIMEOUT(!overview.searching(), 5000);
            QCOMPARE(overview.rows().find("127.0.0.2"), 0);
            // While this object lives it records the message boxes that come up, so the refusal
            // can be read without a dialog blocking the test.
            WindowTest::ModalDriver boxes;
            // 300 is out of range for an octet, so the address is refused.
            QTest::keyClicks(address, QStringLiteral("300.1.2.3"));
            add->click();
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes().value(0).text, QStringLiteral("\"300.1.2.3\" is not an IPv4 address in dotted decimal form."));
            address->clear();
            QTest::keyClicks(address, QStringLiteral("127.0.0.9"));
            // Return in the field adds just as the button does. A successful add clears the field.
            QTest::keyClick(address, Qt::Key_Return);
            QCOMPARE(address->text(), QString());
            // The hand-added address is appended after the found row, at model row 1.
            QCOMPARE(overview.rows().find("127.0.0.9"), 1);
            QTRY_COMPARE(cell(overview, "127.0.0.9", LineModel::LinkColumn), QStringLiteral("offline"));
            // A search again keeps the hand-added row that does not answer.
            overview.searchAgain();
            QTRY_VERIFY_WITH_TIMEOUT(!overview.searching(), 5000);
            QCOMPARE(overview.rows().rowCount(), 2);
        }
        // Read after the block has ended and the overview is gone. Only the hand-added address is
        // stored, not the one the search found.
        QCOMPARE(QSettings().value("LineOverview/addresses").toStringList(), QStringList{"127.0.0.9"});
        {
            LineOverview overview(settings);
            QVERIFY(overview.start());
            // The stored address is a row as soon as start() returns, before any search answer.
            QCOMPARE(overview.rows().find("127.0.0.9"), 0); // before the search has answered
            QVERIFY(overview.rows().at(0).handAdded);
            QTRY_VERIFY_WITH_TIMEOUT(!overview.searching(), 5000);
            overview.show();
            overview.activateWindow();
            // The window must be active before the Delete key press reaches the table.
            QVERIFY(QTest::qWaitForWindowActive(&overview));
            QTableView *table = overview.table();
            table->setFocus();
            table->selectRow(viewRow(overview, "127.0.0.9"));
            QVERIFY(overview.findChild<QPushButton *>(QStringLiteral("RemoveBut"))->isEnabled());
            // Delete on the selected hand-added row removes it at once, with no confirmation box.
            QTest::keyClick(table, Qt::Key_Delete);
            QCOMPARE(overview.rows().find("127.0.0.9"), -1);
            // A row the search found is no one's to remove.
            table->selectRow(viewRow(overview, "127.0.0.2"));
            // The Remove button follows the selection and is disabled for a row the search found.
            QVERIFY(!overview.findChild<QPushButton *>(QStringLiteral("RemoveBut"))->isEnabled());
        }
        // Removing the row also empties the stored list.
        QCOMPARE(QSettings().value("LineOverview/addresses").toStringList(), QStringList());
    }

    // A screen reader finds the table by Tab, its headers and each cell's text; the words
    // say what colour would.
    void accessibleTable()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}}, &why), qPrintable(why));
        const Dravolink::LineSettings settings = line.settings(Password);
        LineOverview overview(settings);
        QVERIFY(overview.start());
        // Adds an offline row next to an online one, so both states can be checked as text.
        QVERIFY(overview.addAddress(QStringLiteral("127.0.0.9")));
        overview.show();
        // Only an exposed window can take focus, which the Tab walk below needs.
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        QTRY_COMPARE_WITH_TIMEOUT(cell(overview, "127.0.0.2", LineModel::LinkColumn), QStringLiteral("online"), 10000);
        QTRY_COMPARE(cell(overview, "127.0.0.9", LineModel::LinkColumn), QStringLiteral("offline"));

        overview.findChild<QLineEdit *>(QStringLiteral("AddressIn"))->setFocus();
        bool reached = false;
        // Up to 12 Tab presses from the address field. Failing to reach the table means it is not
        // in the tab order.
        for (int i = 0; i < 12 && !reached; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = QApplication::focusWidget() == overview.table();
        }
        QVERIFY(reached);

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(overview.table());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->role(), QAccessible::Table);
        // The name a screen reader announces for the table.
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Controllers"));
        QAccessibleTableInterface *t = table->tableInterface();
        QCOMPARE(t->columnCount(), int(LineModel::ColumnCount));
        QCOMPARE(t->rowCount(), 2);
        QStringList headers;
        for (int c = 0; c < t->columnCount(); ++c)
            headers << t->columnDescription(c);
        // The same 11 headers as the copied text, without units.
        QCOMPARE(headers, (QStringList{"Controller", "Address", "Link", "Printing", "File", "Count", "Prints/min",
                                       "Clock", "Round trip", "Last error", "Job"}));
        overview.table()->sortByColumn(LineModel::AddressColumn, Qt::AscendingOrder);
        const auto cellText = [t](int r, int c) { return t->cellAt(r, c)->text(QAccessible::Name); };
        QCOMPARE(cellText(0, LineModel::ControllerColumn), QStringLiteral("Press-A"));
        QCOMPARE(cellText(0, LineModel::LinkColumn), QStringLiteral("online"));
        QCOMPARE(cellText(1, LineModel::AddressColumn), QStringLiteral("127.0.0.9"));
        QCOMPARE(cellText(1, LineModel::LinkColumn), QStringLiteral("offline"));
        // The offline row explains itself in words through its error cell.
        QVERIFY(!cellText(1, LineModel::ErrorColumn).isEmpty());
    }

    // A new state repaints only the cells whose text changed, each run of them apart; a
    // change of online or not, the whole row.
    void repaintsChangedCells_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Cells>("painted");
        // Only the last-answer time changes, and it has no shown column, so no dataChanged is
        // expected.
        QTest::newRow("nothing shown") << "time" << Cells{};
        QTest::newRow("round trip 3 to 4 ms")
            << "roundTrip" << Cells{{LineModel::RoundTripColumn, LineModel::RoundTripColumn}};
        // Count and round trip are not adjacent columns, so they come as two separate signals.
        QTest::newRow("count and round trip") << "count+roundTrip"
                                              << Cells{{LineModel::CountColumn, LineModel::CountColumn},
                                                       {LineModel::RoundTripColumn, LineModel::RoundTripColumn}};
        // File and Count are adjacent, so one signal covers both.
        QTest::newRow("file and count") << "file+count" << Cells{{LineModel::FileColumn, LineModel::CountColumn}};
        // Leaving the connected state repaints every column of the row in one signal.
        QTest::newRow("offline") << "offline" << Cells{{0, LineModel::ColumnCount - 1}};
    }

    void repaintsChangedCells()
    {
        QFETCH(QString, change);
        QFETCH(Cells, painted);
        LineModel model;
        // A model on its own, with no overview or sessions, and a single row.
        model.add(QStringLiteral("127.0.0.2"), QStringLiteral("Press-A"), false);
        Devices::ControllerState state;
        state.link = Devices::ControllerState::Link::Connected;
        state.status = Devices::status_type{};
        state.status->selectedFile = QStringLiteral("DEMO");
        state.status->printCount = 7;
        state.roundTripMs = 3;
        state.lastAnswer = QDateTime::currentDateTime();
        // The first update sets the baseline. The spy is created after it, so its signals are not
        // counted.
        model.update(QStringLiteral("127.0.0.2"), state);
        // The row's name is matched as a substring, so "count+roundTrip" applies both changes.
        if (change.contains(QLatin1String("time")))
            state.lastAnswer = state.lastAnswer.addSecs(1);
        if (change.contains(QLatin1String("roundTrip")))
            state.roundTripMs = 4;
        if (change.contains(QLatin1String("count")))
            state.status->printCount = 8;
        if (change.contains(QLatin1String("file")))
            state.status->selectedFile = QStringLiteral("OTHER");
        if (change == QLatin1String("offline")) {
            // A disconnected state with every other field defaulted, keeping only the last answer
            // and an error text.
            state = Devices::ControllerState{Devices::ControllerState::Link::Disconnected, {}, {}, {}, {}, {}, {},
                                             state.lastAnswer, QStringLiteral("no answer"), {}};
        }
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.update(QStringLiteral("127.0.0.2"), state);
        Cells got;
        // Each signal must cover row 0 alone. Its first and last columns are collected in order
        // and compared with the expected runs.
        for (const QList<QVariant> &signal : changed) {
            const QModelIndex from = signal.at(0).toModelIndex();
            const QModelIndex to = signal.at(1).toModelIndex();
            QCOMPARE(from.row(), 0);
            QCOMPARE(to.row(), 0);
            got << qMakePair(from.column(), to.column());
        }
        QCOMPARE(got, painted);
    }

    // Enter on a row connects the main window to that controller with the password the
    // overview used; on another row it asks first, and does nothing when told no.
    void rowConnectsMainWindow()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{"127.0.0.2", "Press-A"}, {"127.0.0.3", "Press-B"}}, &why), qPrintable(why));
        // The main window's settings carry the line's password, so the overview it opens and the
        // window share it.
        Dravolink::Settings settings = line.windowSettings();
        settings.linePassword = Password;
        Dravolink::Dravolink1 window(settings);
        QVERIFY(WindowTest::settle(window));
        window.show();
        // This overview belongs to the window, so a row can act on that window.
        QVERIFY(window.showLineOverview());
        LineOverview &overview = *window.lineOverview();
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(overview, 2), 10000);
        QTableView *table = overview.table();
        // Makes the row current in view order and presses Return on the table, as a keyboard user
        // would.
        const auto enterOn = [&](const QString &address) {
            table->setFocus();
            table->setCurrentIndex(table->model()->index(viewRow(overview, address), 0));
            QTest::keyClick(table, Qt::Key_Return);
            // The main window goes on with the connection as the answers come.
            QVERIFY(WindowTest::settle(window));
        };
        auto *connectStat = window.findChild<QLabel *>(QStringLiteral("ConnectStat"));

        {
            // No actions are given, so any modal that came up would be recorded in seen and fail
            // the check below.
            WindowTest::ModalDriver none;
            enterOn("127.0.0.2");
            QCOMPARE(connectStat->text(), QStringLiteral("Connected"));
            QVERIFY(window.windowTitle().endsWith(QStringLiteral("Press-A")));
            QVERIFY(none.seen.isEmpty()); // no login dialog: the password was known
        }
        QCOMPARE(line[0].transcript().count(QStringLiteral("tcp CMD:C;***#")), 2);

        // Builds an action that clicks the given button on the next message box.
        const auto answer = [](QMessageBox::StandardButton button) {
            return WindowTest::ModalDriver::Action{QStringLiteral("box"), [button](QWidget *w) {
                qobject_cast<QMessageBox *>(w)->button(button)->click();
            }};
        };
        {
            // Answering No leaves the main window on Press-A.
            WindowTest::ModalDriver no({answer(QMessageBox::No)});
            enterOn("127.0.0.3");
            QCOMPARE(no.boxes().size(), 1);
            QCOMPARE(no.boxes().value(0).text,
                     QStringLiteral("The main window is connected to 127.0.0.2. Disconnect it and connect to 127.0.0.3?"));
            QVERIFY(window.windowTitle().endsWith(QStringLiteral("Press-A")));
        }
        {
            WindowTest::ModalDriver yes({answer(QMessageBox::Yes)});
            enterOn("127.0.0.3");
            QCOMPARE(yes.boxes().size(), 1);
            QCOMPARE(connectStat->text(), QStringLiteral("Connected"));
            QVERIFY(window.windowTitle().endsWith(QStringLiteral("Press-B")));
        }
        // The main window logged out of the first; the overview's own session there goes on.
        QCOMPARE(line[0].transcript().count(QStringLiteral("tcp CMD:D#")), 1);
        QCOMPARE(cell(overview, "127.0.0.2", LineModel::LinkColumn), QStringLiteral("online"));
        // The address list of the main window now ends with the new controller.
        auto *list = window.findChild<QComboBox *>(QStringLiteral("IPNr"));
        QVERIFY(list->currentText().endsWith(QStringLiteral("127.0.0.3")));
    }
};

int main(int argc, char **argv)
{
    // TestSupport::run starts the application and runs every private slot of the class.
    return TestSupport::run<TestLineOverview>(argc, argv);
}

#include "test_line_overview.moc"
