// How an entry of the trail reads in a listing: every kind of JSON value as one short text,
// the same digits and words as JSON's own, the controller, and an entry's columns with its
// time in local time.
#include "audit/entry_text.h"
#include "tests/common/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

// Data-driven Qt Test cases: each slot with a matching _data slot runs once per row added there.
// QFETCH reads that row's columns by name and type.
class TestEntryText : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        // The compact column is what Audit::compact must give. values() also checks the same value
        // against Qt's own JSON writer.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("compact");
        QTest::newRow("text") << QJsonValue("Lot 4712, \"line\" 2") << "Lot 4712, \"line\" 2";
        // A null value shows as nothing at all, not as the word null, while jsonText still gives
        // JSON's null.
        QTest::newRow("null") << QJsonValue() << "";
        QTest::newRow("zero") << QJsonValue(0) << "0";
        QTest::newRow("negative") << QJsonValue(-40) << "-40";
        QTest::newRow("whole double") << QJsonValue(7.0) << "7";
        // Negative zero prints without its sign.
        QTest::newRow("negative zero") << QJsonValue(-0.0) << "0";
        QTest::newRow("fraction") << QJsonValue(0.29) << "0.29";
        // 9007199254740991 is 2^53 − 1, the largest integer up to which every whole number is
        // exact in a double, and it prints as an integer. The next row's 1e20 goes to exponent
        // form, as Qt writes it.
        QTest::newRow("largest exact whole") << QJsonValue(9007199254740991.0) << "9007199254740991";
        QTest::newRow("past exact wholes") << QJsonValue(1e20) << "1e+20";
        QTest::newRow("largest double") << QJsonValue(std::numeric_limits<double>::max()) << "1.7976931348623157e+308";
        QTest::newRow("true") << QJsonValue(true) << "true";
        QTest::newRow("false") << QJsonValue(false) << "false";
        // An array keeps JSON's form, quotes included. An object becomes space-separated key=value
        // pairs in sorted key order with texts unquoted: Active, Count, Text here, although
        // inserted as Text, Count, Active.
        QTest::newRow("array") << QJsonValue(QJsonArray{1, "a"}) << "[1,\"a\"]";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"Text", "Lot 1"}, {"Count", 3}, {"Active", false}})
                                << "Active=false Count=3 Text=Lot 1";
    }

    // A value inside an object or not a text is as JSON writes it; a text as it is.
    void values()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, compact);
        QCOMPARE(Audit::compact(value), compact);
        // QJsonDocument serializes only arrays and objects, so the value is wrapped in a
        // one-element array and the brackets are cut off. 0.29 gives [0.29] and then 0.29, and a
        // text keeps its quotes and escapes.
        const QString json =
            QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        QCOMPARE(Audit::jsonText(value), json);
    }

    void controller_data()
    {
        QTest::addColumn<QJsonValue>("controller");
        QTest::addColumn<QString>("text");
        // The port is not shown; name and address are joined by one space.
        QTest::newRow("name and address") << QJsonValue(QJsonObject{{"name", "Press-1"}, {"address", "127.0.0.1"}, {"port", 1500}})
                                          << "Press-1 127.0.0.1";
        // A null name leaves the address alone, with no leading space.
        QTest::newRow("no name yet") << QJsonValue(QJsonObject{{"name", QJsonValue()}, {"address", "127.0.0.1"}})
                                     << "127.0.0.1";
        // A plain string, such as a serial device path, is shown as it stands.
        QTest::newRow("serial device") << QJsonValue("/dev/ttyUSB0") << "/dev/ttyUSB0";
        QTest::newRow("none") << QJsonValue() << "";
    }

    void controller()
    {
        QFETCH(QJsonValue, controller);
        QFETCH(QString, text);
        QCOMPARE(Audit::controllerText(controller), text);
    }

    void entry_data()
    {
        // time is the stored UTC text; shown is the expected local column under the zone main()
        // sets.
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shown");
        // Central European time: winter, summer, and the hour that summer time skips.
        QTest::newRow("winter") << "2026-01-31T23:30:00.250Z" << "2026-02-01 00:30:00";
        // Milliseconds are cut, not rounded: 08:00:59.999 UTC at two hours ahead gives 10:00:59.
        QTest::newRow("summer") << "2026-07-01T08:00:59.999Z" << "2026-07-01 10:00:59";
        // At 01:00 UTC local clocks jump from 02:00 to 03:00, so the shown time is 03:00 and no
        // 02:xx time can appear.
        QTest::newRow("clocks go forward") << "2026-03-29T01:00:00.000Z" << "2026-03-29 03:00:00";
        QTest::newRow("without milliseconds") << "2026-07-01T08:00:00Z" << "2026-07-01 10:00:00";
        // An explicit +02:00 offset in summer is already local time, so the clock reads unchanged.
        QTest::newRow("with an offset") << "2026-07-01T10:00:00.000+02:00" << "2026-07-01 10:00:00";
        QTest::newRow("no time") << "" << "";
        // Month 13 does not parse. A time that cannot be read, like a missing one, shows as an
        // empty column rather than a guess.
        QTest::newRow("not a time") << "2026-13-01T08:00:00.000Z" << "";
    }

    // An entry's columns; its time in this computer's zone, to the second.
    void entry()
    {
        QFETCH(QString, time);
        QFETCH(QString, shown);
        // One entry with every column filled; its null result must come out as an empty column.
        const QJsonObject fields{{"time", time},
                                 {"user", "erika"},
                                 {"controller", QJsonObject{{"name", "Press-1"}, {"address", "127.0.0.1"}}},
                                 {"operation", "object"},
                                 {"target", QJsonObject{{"kind", "counter"}, {"number", 2}}},
                                 {"before", QJsonObject{{"Count", 7}}},
                                 {"after", QJsonObject{{"Count", 0}}},
                                 {"result", QJsonValue()},
                                 {"reason", "new lot"}};
        const Audit::EntryText t = Audit::entryText(fields);
        QCOMPARE(t.timeText(), shown);
        QCOMPARE(t.user, QStringLiteral("erika"));
        QCOMPARE(t.controller, QStringLiteral("Press-1 127.0.0.1"));
        QCOMPARE(t.operation, QStringLiteral("object"));
        // Objects in a column use the same key=value form as compact, so the target reads
        // kind=counter number=2.
        QCOMPARE(t.target, QStringLiteral("kind=counter number=2"));
        // before and after are each made compact and joined with " -> ".
        QCOMPARE(t.change, QStringLiteral("Count=7 -> Count=0"));
        QCOMPARE(t.result, QString());
        QCOMPARE(t.reason, QStringLiteral("new lot"));
    }

    // A change's result line completes the change's row: its result in words, and the values
    // as read back where it has them. A result whose change is not among the rows is a row of
    // its own; so is it when the rows held are only the newest.
    void listing_data()
    {
        // most caps the rows the listing holds. count is what listing.count() must report; the
        // newest two row shows this is every row made, dropped ones included.
        QTest::addColumn<qsizetype>("most");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<qint64>("count");
        // Each expected row is line, operation, target, change and result joined by single spaces.
        // An empty column leaves two spaces in a row, as in the stop and orphan rows.
        const QString write = QStringLiteral("1 object kind=text number=2 Text=Lot 1 -> Text=LOT 2 ok");
        const QString refused = QStringLiteral("2 object kind=counter number=1 Count=7 -> Count=0 refused (code 3)");
        const QString stop = QStringLiteral("3 command command=stop  failed: no answer within 1500 ms");
        const QString orphan = QStringLiteral("7 result kind=text number=9  ok");
        // With no cap, results 4, 5 and 6 fold into rows 2, 3 and 1. Result 7 refers to seq 9,
        // which was never added, so four rows remain.
        QTest::newRow("all") << std::numeric_limits<qsizetype>::max() << QStringList{write, refused, stop, orphan}
                             << qint64(4);
        // The write's result comes after the write's row has gone: a row of its own.
        QTest::newRow("newest two") << qsizetype(2)
                                    << QStringList{QStringLiteral("6 result kind=text number=2  -> Text=LOT 2 ok"), orphan}
                                    << qint64(5);
    }

    void listing()
    {
        QFETCH(qsizetype, most);
        QFETCH(QStringList, rows);
        QFETCH(qint64, count);
        // A change entry with a null result, as written before its outcome is known.
        const auto entry = [](qint64 seq, const QString &operation, const QJsonObject &target, const QJsonValue &before,
                              const QJsonValue &after) {
            return QJsonObject{{"seq", seq}, {"operation", operation}, {"target", target}, {"before", before},
                               {"after", after}, {"result", QJsonValue()}};
        };
        // A result entry that points at the change's seq through ref. Extra fields, such as the
        // result word, a code, an error or the read-back after, are merged in over the base keys.
        const auto result = [](qint64 seq, qint64 ref, const QJsonObject &target, const QJsonObject &more) {
            QJsonObject r{{"seq", seq}, {"operation", "result"}, {"ref", ref}, {"target", target}};
            for (auto it = more.begin(); it != more.end(); ++it)
                r.insert(it.key(), it.value());
            return r;
        };
        const QJsonObject text{{"kind", "text"}, {"number", 2}};
        const QJsonObject counter{{"kind", "counter"}, {"number", 1}};
        const QJsonObject stop{{"command", "stop"}};
        // add's first argument is the line number a row keeps and row.line shows.
        Audit::Listing listing(most);
        listing.add(1, entry(1, "object", text, QJsonObject{{"Text", "Lot 1"}}, QJsonObject{{"Text", "Lot 2"}}));
        listing.add(2, entry(2, "object", counter, QJsonObject{{"Count", 7}}, QJsonObject{{"Count", 0}}));
        listing.add(3, entry(3, "command", stop, QJsonValue(), QJsonValue()));
        listing.add(4, result(4, 2, counter, {{"result", "refused"}, {"code", 3}}));
        listing.add(5, result(5, 3, stop, {{"result", "failed"}, {"error", "no answer within 1500 ms"}}));
        // The read-back after replaces the written Text in the row's change: Lot 2 was asked for,
        // and LOT 2 is shown.
        listing.add(6, result(6, 1, text, {{"result", "ok"}, {"after", QJsonObject{{"Text", "LOT 2"}}}}));
        listing.add(7, result(7, 9, QJsonObject{{"kind", "text"}, {"number", 9}}, {{"result", "ok"}}));
        QStringList shown;
        for (const Audit::Listing::Row &row : listing.rows()) {
            const Audit::EntryText &t = row.text;
            shown << QStringList{QString::number(row.line), t.operation, t.target, t.change, t.result}.join(u' ');
        }
        QCOMPARE(shown, rows);
        QCOMPARE(listing.count(), count);
    }

    // Only one side of a change, or neither.
    void change()
    {
        // With only after, the change still starts with a space and the arrow, so the missing
        // before side stays visible.
        QCOMPARE(Audit::entryText({{"after", QJsonObject{{"file", "PALLET"}}}}).change, QStringLiteral(" -> file=PALLET"));
        // Both sides null leave the change empty, with no arrow.
        QCOMPARE(Audit::entryText({{"before", QJsonValue()}, {"after", QJsonValue()}}).change, QString());
    }
};

int main(int argc, char **argv)
{
    // A POSIX TZ rule: one hour ahead of UTC, with summer time between the last Sundays of March
    // and October. It is set before any test runs, so the entry rows give the same local times on
    // every machine.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    return TestSupport::run<TestEntryText>(argc, argv);
}

#include "test_entry_text.moc"
