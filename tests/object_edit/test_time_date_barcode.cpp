// The time, date and barcode editors against ztsim, built directly on a logged-in link as
// the window builds them: what they show of the object and the controller clock, what OK
// sends, which keys close them, and the barcode's contents editors opened over it.
#include "object_edit/barcode_edit.h"
#include "object_edit/date_edit.h"
#include "object_edit/domain_up_down.h"
#include "object_edit/editors.h"
#include "object_edit/time_edit.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"
#include "tests/object_edit/editor_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace WindowTest;
using ObjectEdit::BarcodeEdit;
using ObjectEdit::DateEdit;
using ObjectEdit::DomainUpDown;
using ObjectEdit::TimeEdit;
using ZtSim::PrintObject;

namespace {

// Active, and no barcode's content; 2 is the content of a barcode.
constexpr int Active = 1;
constexpr int BarcodeContent = 2;

// Builds a bare print object named "Object kind-number"; kind 4, number 1 gives "Object 4-1", the
// name contents_read_fails_through_window edits it by and the name its box title carries.
PrintObject newObject(int kind, int number, int active)
{
    PrintObject o;
    o.kind = kind;
    o.number = number;
    o.name = QStringLiteral("Object %1-%2").arg(kind).arg(number);
    o.active = active;
    return o;
}

// The offset is in minutes: the time editor shows the controller clock plus this offset, wrapped
// into the day.
PrintObject timeObject(int number, const QString &format, int minutes, int active = Active)
{
    PrintObject o = newObject(ZtSim::Time, number, active);
    o.format = format;
    o.offset = minutes;
    return o;
}

// The hour offset is set to 6 only so that date_offsets can check the editor's OK leaves it at 6.
PrintObject dateObject(int number, const QString &format, int days, int active = Active)
{
    PrintObject o = newObject(ZtSim::Date, number, active);
    o.format = format;
    o.offset = days;
    o.hourOffset = 6;
    return o;
}

// A time or date object, by kind.
PrintObject formatObject(int kind, int number, const QString &format, int offset, int active = Active)
{
    return kind == ZtSim::Time ? timeObject(number, format, offset, active)
                               : dateObject(number, format, offset, active);
}

// objType and objNr name the object the barcode encodes, which EditContents opens an editor for.
// The symbology number maps to the spin list's entries: 1 to 5 are Code128, Code39, EAN13, EAN8
// and ITF, as symbology_data shows.
PrintObject barcodeObject(int number, int contentsKind, int contentsNr, int symbology)
{
    PrintObject o = newObject(ZtSim::Barcode, number, Active);
    o.objType = contentsKind;
    o.objNr = contentsNr;
    o.symbology = symbology;
    return o;
}

// ztsim with its clock fixed and a session logged in to it whose last status holds that
// clock, as after the window's last status poll.
struct Bench {
    // Declared before session because members are built in declaration order, and the session is
    // built over the simulator.
    Sim sim;
    SessionClient session{sim};

    // Fixes the simulator's clock, then has the session read a status so its last status carries
    // that clock.
    void clockAt(const QDateTime &when)
    {
        sim->setClock(when);
        readStatus();
    }
    void readStatus()
    {
        // Asks the session for a status and waits for the answer, so the session holds the
        // simulator's current state.
        answerOf(session, [](Devices::ControllerSession &s) { return s.status(); });
    }
    // The count of requests the simulator has had so far. Pass it to sentFrom to get only the
    // messages sent after this point.
    qsizetype mark() { return sim->requests().size(); }
    // The editor of that kind, as the window opens it, once it has read its object.
    std::unique_ptr<ObjectEdit::EditorDialog> editor(int kind, int number)
    {
        // Stays null if the read never answers, which the tests catch with QVERIFY(built).
        std::unique_ptr<ObjectEdit::EditorDialog> out;
        bool ready = false;
        // The context object for the callback, alive only for this call.
        QObject context;
        ObjectEdit::openEditor(kind, number, session, nullptr, &context,
                               [&](std::unique_ptr<ObjectEdit::EditorDialog> made) {
                                   out = std::move(made);
                                   ready = true;
                               });
        // Runs the event loop until the callback has run or 30 s pass. On timeout the test goes on
        // with a null editor.
        if (!QTest::qWaitFor([&ready] { return ready; }, 30000))
            qWarning("the editor's read got no answer");
        return out;
    }
    QStringList sentFrom(qsizetype from) { return sim.requestsFrom(from); }
};

// What a dialog run by the driver ended with.
struct Outcome {
    int result = -1;
    bool stayedOpen = false;
};

// req(2, 3) gives "tcp REQ:object data;2;3#", the read an editor sends for time object 3.
QString req(int kind, int number)
{
    return QStringLiteral("tcp REQ:object data;%1;%2#").arg(kind).arg(number);
}

// obj(2, 3, "TIM;90") gives "tcp OBJ:2;3;TIM;90#", one setting written to time object 3.
QString obj(int kind, int number, const QString &setting)
{
    return QStringLiteral("tcp OBJ:%1;%2;%3#").arg(kind).arg(number).arg(setting);
}

// Looks up a dialog's button by its object name.
QPushButton *button(QWidget *dialog, const char *name)
{
    return child<QPushButton>(*dialog, name);
}

// Presses `key` on `target` as the operator would with the focus there.
void press(QWidget *target, Qt::Key key)
{
    // The focus is set first so the key reaches the control as it would with the focus already
    // there.
    target->setFocus();
    QTest::keyClick(target, key);
}

} // namespace

// Each test with a _data partner runs once per row of that table.
class TestTimeDateBarcode : public QObject
{
    Q_OBJECT

private slots:
    void time_offsets_data();
    void time_offsets();
    void date_offsets_data();
    void date_offsets();
    void barcode_content_sends_no_activation_data();
    void barcode_content_sends_no_activation();
    void long_format_shown_whole_data();
    void long_format_shown_whole();
    void unsendable_format_refused_data();
    void unsendable_format_refused();
    void keys_data();
    void keys();
    void buddies_data();
    void buddies();
    void symbology_data();
    void symbology();
    void edit_contents_data();
    void edit_contents();
    void contents_written_when_barcode_cancelled();
    void barcode_written_after_contents_editor_data();
    void barcode_written_after_contents_editor();
    void contents_refused_by_controller();
    void contents_read_on_lost_link();
    void contents_read_fails_through_window_data();
    void contents_read_fails_through_window();
};

// ---------------------------------------------------------------------------------
// Time

void TestTimeDateBarcode::time_offsets_data()
{
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QTime>("shown");
    QTest::addColumn<QTime>("set"); // what the operator sets; invalid: nothing
    // Minutes carried by the TIM message and then kept by the simulator.
    QTest::addColumn<int>("written");

    // The written offset is the shown time minus the clock within one day, not the offset read.
    // For 23:30 + 60 the editor shows 00:30, and 00:30 − 23:30 gives −1380. For 00:10 − 30 it
    // shows 23:40, and 23:40 − 00:10 gives 1410.
    QTest::newRow("10:15 + 0") << QTime(10, 15) << 0 << QTime(10, 15) << QTime() << 0;
    QTest::newRow("10:15 + 90") << QTime(10, 15) << 90 << QTime(11, 45) << QTime() << 90;
    QTest::newRow("23:30 + 60 wraps to 00:30") << QTime(23, 30) << 60 << QTime(0, 30) << QTime() << -1380;
    QTest::newRow("00:10 - 30 wraps to 23:40") << QTime(0, 10) << -30 << QTime(23, 40) << QTime() << 1410;
    QTest::newRow("08:00 set against 10:00") << QTime(10, 0) << 0 << QTime(10, 0) << QTime(8, 0) << -120;
    QTest::newRow("09:05 - 65") << QTime(9, 5) << -65 << QTime(8, 0) << QTime() << -65;
    QTest::newRow("00:30 set against 23:30") << QTime(23, 30) << 0 << QTime(23, 30) << QTime(0, 30) << -1380;
}

void TestTimeDateBarcode::time_offsets()
{
    QFETCH(QTime, clock);
    QFETCH(int, offset);
    QFETCH(QTime, shown);
    QFETCH(QTime, set);
    QFETCH(int, written);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Time object 3 with format "HH:MM" and this row's offset.
    QVERIFY(b.sim->putObject(timeObject(3, QStringLiteral("HH:MM"), offset)));
    b.clockAt(QDateTime(QDate(2026, 3, 14), clock));

    // Marks the request count, so only the editor's own read is checked.
    const qsizetype opened = b.mark();
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Time, 3);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;
    // Opening the editor sends exactly one read of time object 3. Kind 2 is time.
    QCOMPARE(b.sentFrom(opened), QStringList{req(2, 3)});
    QVERIFY(dialog.objectRead());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("TimeEdit"));
    // The clock as plain numbers, no leading zeros.
    QCOMPARE(child<QLabel>(dialog, "ZTTimeHours")->text(), QString::number(clock.hour()));
    QCOMPARE(child<QLabel>(dialog, "ZTTimeMins")->text(), QString::number(clock.minute()));
    auto *hours = child<QSpinBox>(dialog, "TimeHours");
    auto *minutes = child<QSpinBox>(dialog, "TimeMins");
    // The spin boxes show clock plus offset, wrapped into the day.
    QCOMPARE(hours->value(), shown.hour());
    QCOMPARE(minutes->value(), shown.minute());
    QVERIFY(child<QCheckBox>(dialog, "TimeActive")->isChecked());
    QVERIFY(child<QCheckBox>(dialog, "TimeActive")->isEnabled());
    QCOMPARE(child<QLineEdit>(dialog, "TimeFormat")->text(), QStringLiteral("HH:MM"));

    // The clock moves on and the window polls while the dialog is open: the reference stays
    // the clock shown.
    b.clockAt(QDateTime(QDate(2026, 3, 14), clock.addSecs(2 * 3600 + 17 * 60)));
    // The status now holds a clock 2 h 17 min later, for example 10:15 becomes 12:32. The label
    // still shows the hour read when the editor opened.
    QCOMPARE(child<QLabel>(dialog, "ZTTimeHours")->text(), QString::number(clock.hour()));

    const qsizetype confirmed = b.mark();
    // The driver runs this action against the "TimeEdit" dialog while exec runs it modally, then
    // clicks OK.
    ModalDriver driver({ModalDriver::on(QStringLiteral("TimeEdit"), [set](QWidget *w) {
        if (set.isValid()) {
            child<QSpinBox>(*w, "TimeHours")->setValue(set.hour());
            child<QSpinBox>(*w, "TimeMins")->setValue(set.minute());
        }
        button(w, "TimeOK")->click();
    })});
    // OK sends activate, then the format, then TIM, in that order. It does so even when nothing
    // changed, as row "10:15 + 0" sends TIM;0.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(b.sentFrom(confirmed), (QStringList{obj(2, 3, QStringLiteral("activate")),
                                                 obj(2, 3, QStringLiteral("FOR;HH:MM")),
                                                 obj(2, 3, QStringLiteral("TIM;%1").arg(written))}));
    // The simulator keeps the written offset, so the send was applied and not only logged.
    QCOMPARE(b.sim->object(2, 3)->offset, written);
}

// ---------------------------------------------------------------------------------
// Date

void TestTimeDateBarcode::date_offsets_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("steps"); // up-down steps the operator takes; 0: none
    QTest::addColumn<int>("written");

    // The day up-down covers −999 to 999. A read offset beyond that is shown at the limit but
    // written back unchanged unless the operator steps it.
    QTest::newRow("0") << 0 << 0 << 0 << 0;
    QTest::newRow("-5") << -5 << -5 << 0 << -5;
    QTest::newRow("999 stops there going up") << 999 << 999 << 3 << 999;
    QTest::newRow("-999 stops there going down") << -999 << -999 << -3 << -999;
    // Five Up presses from 998 stop at 999.
    QTest::newRow("998 up to the limit") << 998 << 998 << 5 << 999;
    QTest::newRow("1500 shown at the limit, kept") << 1500 << 999 << 0 << 1500;
    QTest::newRow("-2000 shown at the limit, kept") << -2000 << -999 << 0 << -2000;
    // 1500 is shown as 999, and two Down presses give 997, which replaces 1500.
    QTest::newRow("1500 changed by the operator") << 1500 << 999 << -2 << 997;
}

void TestTimeDateBarcode::date_offsets()
{
    QFETCH(int, offset);
    QFETCH(int, shown);
    QFETCH(int, steps);
    QFETCH(int, written);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Date object 2 with format "DD.MM.YY", this row's day offset and hour offset 6.
    QVERIFY(b.sim->putObject(dateObject(2, QStringLiteral("DD.MM.YY"), offset)));
    // The clock labels show day 4, month 3 and year 2026, without leading zeros.
    b.clockAt(QDateTime(QDate(2026, 3, 4), QTime(7, 5)));

    const qsizetype opened = b.mark();
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Date, 2);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;
    // Kind 3 is date, so opening sends one read of date object 2.
    QCOMPARE(b.sentFrom(opened), QStringList{req(3, 2)});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("DateEdit"));
    QCOMPARE(child<QLabel>(dialog, "ZTDateDay")->text(), QStringLiteral("4"));
    QCOMPARE(child<QLabel>(dialog, "ZTDateMonth")->text(), QStringLiteral("3"));
    QCOMPARE(child<QLabel>(dialog, "ZTDateYear")->text(), QStringLiteral("2026"));
    QCOMPARE(child<QSpinBox>(dialog, "DateDayOffset")->value(), shown);
    QCOMPARE(child<QLineEdit>(dialog, "DateFormat")->text(), QStringLiteral("DD.MM.YY"));
    QVERIFY(child<QCheckBox>(dialog, "DateActive")->isEnabled());

    const qsizetype confirmed = b.mark();
    ModalDriver driver({ModalDriver::on(QStringLiteral("DateEdit"), [steps](QWidget *w) {
        auto *days = child<QSpinBox>(*w, "DateDayOffset");
        // Presses Up for a positive step count and Down for a negative one, qAbs(steps) times,
        // with the focus on the spin box.
        for (int i = 0; i < qAbs(steps); ++i)
            press(days, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        // The date editor's OK button is named "TimeOK" too; keys row "date: Enter on OK" uses it
        // as well.
        button(w, "TimeOK")->click();
    })});
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The hour offset is never sent: the controller keeps its own.
    QCOMPARE(b.sentFrom(confirmed), (QStringList{obj(3, 2, QStringLiteral("activate")),
                                                 obj(3, 2, QStringLiteral("FOR;DD.MM.YY")),
                                                 obj(3, 2, QStringLiteral("DAT;%1").arg(written))}));
    QCOMPARE(b.sim->object(3, 2)->offset, written);
    // Still the 6 set by dateObject.
    QCOMPARE(b.sim->object(3, 2)->hourOffset, 6);
}

// ---------------------------------------------------------------------------------
// Time and date together

void TestTimeDateBarcode::barcode_content_sends_no_activation_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("activeBox");
    QTest::addColumn<QStringList>("written");
    // A content object of either kind writes only its format and offset, with no activation
    // message.
    QTest::newRow("time") << int(ZtSim::Time) << "TimeActive"
                          << QStringList{obj(2, 4, "FOR;hh mm"), obj(2, 4, "TIM;-30")};
    QTest::newRow("date") << int(ZtSim::Date) << "DateActive"
                          << QStringList{obj(3, 4, "FOR;hh mm"), obj(3, 4, "DAT;-30")};
}

void TestTimeDateBarcode::barcode_content_sends_no_activation()
{
    QFETCH(int, kind);
    QFETCH(QString, activeBox);
    QFETCH(QStringList, written);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Active value 2 marks the object as a barcode's content.
    QVERIFY(b.sim->putObject(formatObject(kind, 4, QStringLiteral("hh mm"), -30, BarcodeContent)));
    b.clockAt(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));

    const auto dialog = b.editor(kind, 4);
    auto *active = dialog->findChild<QCheckBox *>(activeBox);
    QVERIFY(active);
    QVERIFY(active->isChecked());
    // The box is shown checked, but the operator cannot change it for a barcode's content.
    QVERIFY(!active->isEnabled());

    const qsizetype confirmed = b.mark();
    // The dialog's object name is the kind's editor name, "TimeEdit" or "DateEdit", which the
    // driver matches.
    ModalDriver driver({ModalDriver::on(dialog->objectName(), [](QWidget *w) { button(w, "TimeOK")->click(); })});
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QCOMPARE(b.sentFrom(confirmed), written);
    // The active value 2 survives OK, since no activation or deactivation was sent.
    QCOMPARE(b.sim->object(kind, 4)->active, BarcodeContent);
}

void TestTimeDateBarcode::long_format_shown_whole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("formatBox");
    QTest::newRow("time") << int(ZtSim::Time) << QStringLiteral("TimeFormat");
    QTest::newRow("date") << int(ZtSim::Date) << QStringLiteral("DateFormat");
}

void TestTimeDateBarcode::long_format_shown_whole()
{
    QFETCH(int, kind);
    QFETCH(QString, formatBox);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    const QString longFormat = QStringLiteral("HH:MM:SS; tt"); // 12 characters
    QVERIFY(b.sim->putObject(formatObject(kind, 1, longFormat, 0)));
    // A status is read without fixing the clock, as only the format box is checked here.
    b.readStatus();

    const auto shown = b.editor(kind, 1);
    auto *box = shown->findChild<QLineEdit *>(formatBox);
    QVERIFY(box);
    QCOMPARE(box->text(), longFormat);

    // The operator may shorten a long text but not lengthen it again past 10 characters.
    box->setFocus();
    // Moves the cursor to the end without selecting, so typed keys append.
    box->end(false);
    QTest::keyClicks(box, QStringLiteral("x"));
    // At 12 characters, past the 10-character limit, the typed "x" is refused.
    QCOMPARE(box->text(), longFormat);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("x"));
    // One Backspace leaves 11 characters, still over the limit, so "x" is refused again.
    QCOMPARE(box->text(), longFormat.chopped(1));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("ab"));
    // Two more Backspaces leave 9 characters. "a" fills the tenth place and "b" is refused.
    QCOMPARE(box->text(), longFormat.left(9) + u'a');
    // A short text takes typing up to the limit.
    box->clear();
    // Thirteen characters typed into an empty box keep only the first 10.
    QTest::keyClicks(box, QStringLiteral("0123456789ABC"));
    QCOMPARE(box->text(), QStringLiteral("0123456789"));

    // Untouched, the long text goes back whole.
    const auto untouched = b.editor(kind, 1);
    ModalDriver driver({ModalDriver::on(untouched->objectName(), [](QWidget *w) { button(w, "TimeOK")->click(); })});
    QCOMPARE(untouched->exec(), int(QDialog::Accepted));
    // The 12-character format is stored unchanged: the limit bounds typing only, not the text
    // read.
    QCOMPARE(b.sim->object(kind, 1)->format, longFormat);
}

void TestTimeDateBarcode::unsendable_format_refused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("formatBox");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named"); // what the message names as the cause

    const int time = ZtSim::Time;
    const int date = ZtSim::Date;
    // The "#" cause is named in quotes, while the other characters are named as they are.
    QTest::newRow("time, #") << time << "TimeFormat" << "HH#MM" << "\"#\"";
    QTest::newRow("time, euro sign") << time << "TimeFormat" << "HH\u20acMM" << "\u20ac";
    QTest::newRow("date, #") << date << "DateFormat" << "#DD" << "\"#\"";
    QTest::newRow("date, CJK") << date << "DateFormat" << "DD\u65e5" << "\u65e5";
}

void TestTimeDateBarcode::unsendable_format_refused()
{
    QFETCH(int, kind);
    QFETCH(QString, formatBox);
    QFETCH(QString, typed);
    QFETCH(QString, named);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // A harmless starting format "HH" and offset 5, so any message sent would come only from the
    // refused text.
    QVERIFY(b.sim->putObject(formatObject(kind, 1, QStringLiteral("HH"), 5)));
    b.readStatus();
    const auto dialog = b.editor(kind, 1);

    const qsizetype confirmed = b.mark();
    bool stayedOpen = false;
    bool focusBack = false;
    ModalDriver driver({ModalDriver::on(dialog->objectName(), [&](QWidget *w) {
        auto *box = w->findChild<QLineEdit *>(formatBox);
        // setText bypasses the typing limit and puts the unsendable text straight into the box.
        box->setText(typed);
        button(w, "TimeOK")->click();
        // Lets the refusal's message box, which the driver records in boxes(), be dealt with
        // before the dialog is checked.
        answered(w);
        stayedOpen = w->isVisible();
        // After the refusal, the focus goes back to the format box.
        focusBack = w->focusWidget() == box;
        // Cancel closes the dialog, so exec returns Rejected.
        button(w, "TimeCancel")->click();
    })});
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(stayedOpen);
    QVERIFY(focusBack);
    QCOMPARE(driver.boxes().size(), 1);
    QVERIFY2(driver.boxes().constFirst().text.contains(named), qPrintable(driver.boxes().constFirst().text));
    // The refusal comes before any message, including the activation.
    QCOMPARE(b.sentFrom(confirmed), QStringList{});
}

// ---------------------------------------------------------------------------------
// Keys and labels of all three

namespace {

// Open means the key left the dialog up; the action then closes it by its title bar.
enum class Ends { Accepted, Rejected, Open };

} // namespace

void TestTimeDateBarcode::keys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("ends");

    // Stores the key and Ends as ints, so the table needs no metatypes for them.
    const auto row = [](const char *name, int kind, const char *target, Qt::Key key, Ends ends) {
        QTest::newRow(name) << kind << QString::fromLatin1(target) << int(key) << int(ends);
    };
    const int time = ZtSim::Time;
    const int date = ZtSim::Date;
    const int barcode = ZtSim::Barcode;
    row("time: Enter in the format box presses OK", time, "TimeFormat", Qt::Key_Return, Ends::Accepted);
    row("time: Enter in an up-down presses OK", time, "TimeMins", Qt::Key_Enter, Ends::Accepted);
    row("time: Escape cancels", time, "TimeFormat", Qt::Key_Escape, Ends::Rejected);
    row("time: Enter on Cancel presses Cancel", time, "TimeCancel", Qt::Key_Return, Ends::Rejected);
    // The date editor ignores Enter inside its fields and ignores Escape. Only Enter on its
    // buttons closes it.
    row("date: Enter in the format box does nothing", date, "DateFormat", Qt::Key_Return, Ends::Open);
    row("date: Enter in the up-down does nothing", date, "DateDayOffset", Qt::Key_Enter, Ends::Open);
    row("date: Escape does nothing", date, "DateFormat", Qt::Key_Escape, Ends::Open);
    row("date: Enter on OK presses OK", date, "TimeOK", Qt::Key_Return, Ends::Accepted);
    row("date: Enter on Cancel presses Cancel", date, "TimeCancel", Qt::Key_Enter, Ends::Rejected);
    // Enter in the barcode's spin list confirms the dialog, as OK does.
    row("barcode: Enter in the spin list presses OK", barcode, "BarSymb", Qt::Key_Return, Ends::Accepted);
    row("barcode: Escape cancels", barcode, "BarSymb", Qt::Key_Escape, Ends::Rejected);
    row("barcode: Enter on Cancel presses Cancel", barcode, "BarcodeCancel", Qt::Key_Return, Ends::Rejected);
}

void TestTimeDateBarcode::keys()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, ends);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // No object is put: these tests use object 1, which the simulator's print file holds for each
    // kind.
    b.readStatus();
    const auto dialog = b.editor(kind, 1);

    const qsizetype opened = b.mark();
    bool stayedOpen = false;
    ModalDriver driver({ModalDriver::on(dialog->objectName(), [&](QWidget *w) {
        auto *control = w->findChild<QWidget *>(target);
        QVERIFY(control);
        press(control, Qt::Key(key));
        answered(w);
        stayedOpen = w->isVisible();
        // Closing by the title bar's button is a Cancel.
        if (stayedOpen)
            w->close();
    })});
    const int result = dialog->exec();
    // Counts only the messages sent after the editor opened.
    const int sent = int(b.sentFrom(opened).size());
    switch (Ends(ends)) {
    case Ends::Accepted:
        QCOMPARE(result, int(QDialog::Accepted));
        // Only that something went out is checked here; what OK sends is checked by the offset and
        // symbology tests.
        QVERIFY(sent > 0);
        break;
    case Ends::Rejected:
        QVERIFY(!stayedOpen);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(sent, 0);
        break;
    case Ends::Open:
        QVERIFY(stayedOpen);
        // Closing by the title bar ends like Cancel: Rejected, with nothing sent.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(sent, 0);
        break;
    }
}

void TestTimeDateBarcode::buddies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("buddy");

    // The labels' object names come from the dialogs' forms. Each row pairs a caption with the
    // field it gives focus to.
    QTest::newRow("object time") << int(ZtSim::Time) << "label2" << "Object time" << "TimeHours";
    QTest::newRow("time format") << int(ZtSim::Time) << "label5" << "Time format" << "TimeFormat";
    QTest::newRow("days offset") << int(ZtSim::Date) << "label2" << "Object days offset" << "DateDayOffset";
    QTest::newRow("date format") << int(ZtSim::Date) << "label5" << "Date format" << "DateFormat";
    QTest::newRow("symbology") << int(ZtSim::Barcode) << "label1" << "Symbology" << "BarSymb";
}

void TestTimeDateBarcode::buddies()
{
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, buddy);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Object 1 of each kind is in the print file, so no object is put and no status is read.
    const auto dialog = b.editor(kind, 1);
    auto *l = dialog->findChild<QLabel *>(label);
    QVERIFY(l);
    QCOMPARE(l->text(), caption);
    QVERIFY(l->buddy());
    // As a Qt buddy, the label's mnemonic moves the focus to this field.
    QCOMPARE(l->buddy()->objectName(), buddy);
}

// ---------------------------------------------------------------------------------
// Barcode

void TestTimeDateBarcode::symbology_data()
{
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<int>>("keys"); // Up / Down presses in the spin list
    QTest::addColumn<QString>("typed");   // then typed over the entry, and Enter pressed
    QTest::addColumn<QString>("after");   // shown after the keys, before Enter
    QTest::addColumn<int>("written");

    const QList<int> none;
    const QList<int> up{Qt::Key_Up};
    const QList<int> down{Qt::Key_Down};
    // Known numbers show their names. 0 shows an empty entry, and numbers outside 1 to 5 show as
    // digits.
    QTest::newRow("3 is EAN13") << 3 << "EAN13" << none << "" << "EAN13" << 3;
    QTest::newRow("0 is no entry") << 0 << "" << none << "" << "" << 0;
    // Up moves toward the list's start and stops there, so two presses from Code128 leave it.
    QTest::newRow("up from Code128 stays") << 1 << "Code128" << (up + up) << "" << "Code128" << 1;
    QTest::newRow("down from ITF stays") << 5 << "ITF" << down << "" << "ITF" << 5;
    QTest::newRow("down from Code39 is EAN13") << 2 << "Code39" << down << "" << "EAN13" << 3;
    QTest::newRow("up from EAN8 is EAN13") << 4 << "EAN8" << up << "" << "EAN13" << 3;
    QTest::newRow("up from no entry stays") << 0 << "" << up << "" << "" << 0;
    QTest::newRow("down from no entry is Code128") << 0 << "" << down << "" << "Code128" << 1;
    // Five Downs from Code128 stop at ITF, and one Up gives EAN8, written as 4.
    QTest::newRow("to the last and back") << 1 << "Code128" << (down + down + down + down + down + up) << ""
                                          << "EAN8" << 4;
    QTest::newRow("7 shown as it is, kept") << 7 << "7" << none << "" << "7" << 7;
    QTest::newRow("-1 shown as it is, kept") << -1 << "-1" << up << "" << "-1" << -1;
    // Any step from a number outside the list, here Down from 7, lands on Code128.
    QTest::newRow("7 changed by the operator") << 7 << "7" << down << "" << "Code128" << 1;
    // Typing matches an entry regardless of case. The typed text stays shown, and the entry's
    // number is written.
    QTest::newRow("typed ean8 is EAN8") << 3 << "EAN13" << none << "ean8" << "ean8" << 4;
    // "Code" begins two entries but names neither, so the symbology read, 3, is written.
    QTest::newRow("typed part of an entry, put back") << 3 << "EAN13" << none << "Code" << "Code" << 3;
    // "QR" begins no entry, so the typing is refused and EAN13 stays shown.
    QTest::newRow("typed no entry, refused") << 3 << "EAN13" << none << "QR" << "EAN13" << 3;
}

void TestTimeDateBarcode::symbology()
{
    QFETCH(int, read);
    QFETCH(QString, shown);
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(int, written);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // The barcode's contents are text object 1, and this row's symbology is the number read.
    QVERIFY(b.sim->putObject(barcodeObject(2, ZtSim::Text, 1, read)));
    const qsizetype opened = b.mark();
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Barcode, 2);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;
    // Kind 4 is barcode: opening sends one read of barcode object 2.
    QCOMPARE(b.sentFrom(opened), QStringList{req(4, 2)});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("BarcodeEdit"));
    auto *list = child<DomainUpDown>(dialog, "BarSymb");
    // The list order fixes the numbers: Code128 is 1 through ITF 5.
    QCOMPARE(list->items(), (QStringList{"Code128", "Code39", "EAN13", "EAN8", "ITF"}));
    QCOMPARE(list->text(), shown);
    QVERIFY(child<QCheckBox>(dialog, "BarcodeActive")->isChecked());

    const qsizetype confirmed = b.mark();
    QString afterKeys;
    ModalDriver driver({ModalDriver::on(QStringLiteral("BarcodeEdit"), [&](QWidget *w) {
        auto *spin = child<DomainUpDown>(*w, "BarSymb");
        for (const int key : keys)
            press(spin, Qt::Key(key));
        // With nothing typed, the entry reached by the keys is recorded and OK is clicked.
        if (typed.isEmpty()) {
            afterKeys = spin->text();
            button(w, "BarcodeOK")->click();
            return;
        }
        // Ctrl+A selects the whole entry, so the typed text replaces it.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, typed);
        afterKeys = spin->text();
        // Enter in the spin list confirms the dialog, so exec still returns Accepted.
        QTest::keyClick(spin, Qt::Key_Return);
    })});
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(afterKeys, after);
    QCOMPARE(b.sentFrom(confirmed),
             (QStringList{obj(4, 2, QStringLiteral("activate")), obj(4, 2, QStringLiteral("TYP;%1").arg(written))}));
    QCOMPARE(b.sim->object(4, 2)->symbology, written);
}

void TestTimeDateBarcode::edit_contents_data()
{
    QTest::addColumn<int>("contentsKind");
    QTest::addColumn<int>("contentsNr");
    QTest::addColumn<QString>("editor"); // empty: none opens

    // The simulator's print file has objects 1 and 2 of each kind.
    QTest::newRow("text") << 0 << 2 << "TextEdit";
    QTest::newRow("counter") << 1 << 1 << "CounterEdit";
    QTest::newRow("time") << 2 << 1 << "TimeEdit";
    QTest::newRow("date") << 3 << 1 << "DateEdit";
    // A barcode, a logo or an unknown kind has no contents editor: nothing opens and nothing is
    // read.
    QTest::newRow("barcode") << 4 << 1 << "";
    QTest::newRow("logo") << 5 << 1 << "";
    QTest::newRow("6") << 6 << 1 << "";
    QTest::newRow("-1") << -1 << 1 << "";
}

void TestTimeDateBarcode::edit_contents()
{
    QFETCH(int, contentsKind);
    QFETCH(int, contentsNr);
    QFETCH(QString, editor);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // The barcode's symbology is fixed at 2; only its contents kind and number vary.
    QVERIFY(b.sim->putObject(barcodeObject(3, contentsKind, contentsNr, 2)));
    b.readStatus();
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Barcode, 3);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;

    const qsizetype clicked = b.mark();
    QStringList sentWhileOpen;
    QList<ModalDriver::Action> actions{ModalDriver::on(QStringLiteral("BarcodeEdit"), [&](QWidget *w) {
        button(w, "EditContents")->click();
        answered(w); // the contents editor has come and gone
        // Taken while the barcode dialog is still open, so only the contents' read can be in it.
        sentWhileOpen = b.sentFrom(clicked);
        button(w, "BarcodeCancel")->click();
    })};
    // The contents editor is cancelled: it has read its object and writes nothing.
    if (!editor.isEmpty())
        actions << ModalDriver::on(editor, [](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    ModalDriver driver(actions);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    if (editor.isEmpty()) {
        QCOMPARE(sentWhileOpen, QStringList{});
        // Only the barcode dialog came up: no editor and no message box.
        QCOMPARE(driver.seen.size(), 1);
        return;
    }
    // The contents editor read exactly the object the barcode names.
    QCOMPARE(sentWhileOpen, QStringList{req(contentsKind, contentsNr)});
    // The barcode dialog and then the contents editor.
    QCOMPARE(driver.seen.size(), 2);
    // Opened over the barcode dialog, with its own caption.
    QCOMPARE(driver.seen.at(1).kind, editor);
    QCOMPARE(driver.seen.at(1).title, editor);
    // No message box came up.
    QVERIFY(driver.boxes().isEmpty());
}

void TestTimeDateBarcode::contents_written_when_barcode_cancelled()
{
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Time object 5, offset 15 minutes, serves as a barcode's content.
    QVERIFY(b.sim->putObject(timeObject(5, QStringLiteral("HH:MM"), 15, BarcodeContent)));
    // Barcode object 5 encodes that time object and holds symbology 3.
    QVERIFY(b.sim->putObject(barcodeObject(5, ZtSim::Time, 5, 3)));
    // Clock 06:00, so the contents editor shows 06:15.
    b.clockAt(QDateTime(QDate(2026, 3, 4), QTime(6, 0)));
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Barcode, 5);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;

    const qsizetype opened = b.mark();
    ModalDriver driver({
        ModalDriver::on(QStringLiteral("BarcodeEdit"), [](QWidget *w) {
            button(w, "EditContents")->click();
            answered(w); // the contents editor has come and gone
            press(child<DomainUpDown>(*w, "BarSymb"), Qt::Key_Down);
            // The Down press would change the symbology, but Cancel drops it.
            button(w, "BarcodeCancel")->click();
        }),
        ModalDriver::on(QStringLiteral("TimeEdit"), [](QWidget *w) {
            // Setting the hour to 7 makes 07:15 against 06:00, an offset of 75 minutes.
            child<QSpinBox>(*w, "TimeHours")->setValue(7);
            button(w, "TimeOK")->click();
        }),
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // The contents editor's OK wrote at once, with no activation since it is a content. Cancelling
    // the barcode afterwards takes none of that back.
    QCOMPARE(b.sentFrom(opened), (QStringList{req(2, 5), obj(2, 5, QStringLiteral("FOR;HH:MM")),
                                              obj(2, 5, QStringLiteral("TIM;75"))}));
    QCOMPARE(b.sim->object(2, 5)->offset, 75);
    // The barcode keeps symbology 3: its Cancel sent nothing.
    QCOMPARE(b.sim->object(4, 5)->symbology, 3);
}

void TestTimeDateBarcode::barcode_written_after_contents_editor_data()
{
    QTest::addColumn<int>("contentsKind");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("okButton");
    QTest::addColumn<int>("settings"); // the contents editor's set messages

    // The counter editor writes 7 settings; text writes 1; time and date write a format and an
    // offset each.
    QTest::newRow("text contents") << int(ZtSim::Text) << "TextEdit" << "TextOK" << 1;
    QTest::newRow("counter contents") << int(ZtSim::Counter) << "CounterEdit" << "CounterOK" << 7;
    QTest::newRow("time contents") << int(ZtSim::Time) << "TimeEdit" << "TimeOK" << 2;
    QTest::newRow("date contents") << int(ZtSim::Date) << "DateEdit" << "TimeOK" << 2;
}

void TestTimeDateBarcode::barcode_written_after_contents_editor()
{
    QFETCH(int, contentsKind);
    QFETCH(QString, editor);
    QFETCH(QString, okButton);
    QFETCH(int, settings);

    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // The contents object serves a barcode: it is written without an activation. The barcode
    // itself is not one, and its activation must go out.
    const bool formatted = contentsKind == ZtSim::Time || contentsKind == ZtSim::Date;
    QVERIFY(b.sim->putObject(formatted ? formatObject(contentsKind, 6, QStringLiteral("fmt"), 0, BarcodeContent)
                                       : newObject(contentsKind, 6, BarcodeContent)));
    // Barcode 6 encodes contents object 6 of this row's kind and holds Code39, symbology 2.
    QVERIFY(b.sim->putObject(barcodeObject(6, contentsKind, 6, 2)));
    b.clockAt(QDateTime(QDate(2026, 3, 4), QTime(6, 0)));
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Barcode, 6);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;

    const qsizetype opened = b.mark();
    qsizetype barcodeOk = 0;
    ModalDriver driver({
        ModalDriver::on(QStringLiteral("BarcodeEdit"), [&](QWidget *w) {
            button(w, "EditContents")->click();
            answered(w); // the contents editor has come and gone
            // Unchecking the box makes OK send deactivate.
            child<QCheckBox>(*w, "BarcodeActive")->setChecked(false);
            // Down from Code39 lands on EAN13, written as TYP;3.
            press(child<DomainUpDown>(*w, "BarSymb"), Qt::Key_Down);
            // Everything sent before this mark came from the contents editor.
            barcodeOk = b.mark();
            button(w, "BarcodeOK")->click();
        }),
        ModalDriver::on(editor, [okButton](QWidget *w) { button(w, qPrintable(okButton))->click(); }),
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The messages from opening the contents up to the barcode's OK: barcodeOk − opened of them.
    const QStringList contentsSent = b.sentFrom(opened).mid(0, barcodeOk - opened);
    QCOMPARE(contentsSent.value(0), req(contentsKind, 6));
    const QStringList contentsWrite = contentsSent.mid(1);
    QCOMPARE(contentsWrite.size(), settings);
    for (const QString &message : contentsWrite) {
        // obj with an empty setting ends in ";#". Dropping the "#" leaves "tcp OBJ:kind;6;", the
        // start every write to that object has.
        QVERIFY2(message.startsWith(obj(contentsKind, 6, QString()).chopped(1)), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("activate")), qPrintable(message));
    }
    QCOMPARE(b.sentFrom(barcodeOk),
             (QStringList{obj(4, 6, QStringLiteral("deactivate")), obj(4, 6, QStringLiteral("TYP;3"))}));
    // The deactivation stored active 0 on the barcode.
    QCOMPARE(b.sim->object(4, 6)->active, 0);
    QCOMPARE(b.sim->object(4, 6)->symbology, 3);
    // The contents object keeps active value 2, since none of its writes carried an activation.
    QCOMPARE(b.sim->object(contentsKind, 6)->active, BarcodeContent);
}

void TestTimeDateBarcode::contents_refused_by_controller()
{
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Its contents object is not in the file: the controller refuses the read.
    QVERIFY(b.sim->putObject(barcodeObject(7, ZtSim::Time, 99, 4)));
    b.readStatus();
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Barcode, 7);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;

    const qsizetype opened = b.mark();
    bool stayedOpen = false;
    ModalDriver driver({ModalDriver::on(QStringLiteral("BarcodeEdit"), [&](QWidget *w) {
        button(w, "EditContents")->click();
        // Lets the refusal's box be dealt with before the dialog is checked.
        answered(w);
        stayedOpen = w->isVisible();
        // The barcode dialog still works after the refusal: OK goes on to write it.
        button(w, "BarcodeOK")->click();
    })});
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(stayedOpen);
    // A box told the operator; no editor came up.
    QCOMPARE(driver.seen.size(), 2);
    QCOMPARE(driver.seen.at(1).kind, QStringLiteral("box"));
    // The box names the contents object by kind and number.
    QVERIFY2(driver.seen.at(1).text.contains(QStringLiteral("time object 99")), qPrintable(driver.seen.at(1).text));
    // The failed read of time object 99, then the barcode's activate and TYP;4.
    QCOMPARE(b.sentFrom(opened), (QStringList{req(2, 99), obj(4, 7, QStringLiteral("activate")),
                                              obj(4, 7, QStringLiteral("TYP;4"))}));
}

void TestTimeDateBarcode::contents_read_on_lost_link()
{
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Barcode 8 encodes date object 1, which exists in the print file.
    QVERIFY(b.sim->putObject(barcodeObject(8, ZtSim::Date, 1, 4)));
    // Built as the window builds it, over the object it has read.
    const auto built = b.editor(ZtSim::Barcode, 8);
    QVERIFY(built);
    ObjectEdit::EditorDialog &dialog = *built;
    // Shortens the wait for a reply to 300 ms, so the unanswered read gives up quickly.
    b.session.post([](Devices::ControllerSession &s) {
        Devices::Timeouts bounds = s.timeouts();
        bounds.reply = std::chrono::milliseconds(300);
        s.setTimeouts(bounds);
    });

    const qsizetype opened = b.mark();
    ModalDriver driver({ModalDriver::on(QStringLiteral("BarcodeEdit"), [&](QWidget *w) {
        // Set just before the click, so the contents read is the request left without an answer.
        b.sim->setFault(QStringLiteral("silent"));
        button(w, "EditContents")->click();
        answered(w); // the contents editor has come and gone
    })});
    // The barcode dialog closes by itself, so that the window can let go of the link.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Cleared, so the simulator answers again for what follows.
    b.sim->setFault(QString());
    // Only the barcode dialog appeared: no contents editor and no box from it.
    QCOMPARE(driver.seen.size(), 1);
    // The dialog reports the lost link as NoAnswer, for the window to act on.
    QVERIFY(dialog.linkFailure().has_value());
    QCOMPARE(dialog.linkFailure()->kind, Devices::LinkError::Kind::NoAnswer);
    // The read of date object 1 is the only message: nothing was written after it.
    QCOMPARE(b.sentFrom(opened), QStringList{req(3, 1)});
}

void TestTimeDateBarcode::contents_read_fails_through_window_data()
{
    QTest::addColumn<QString>("fault"); // empty: the controller refuses the read
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("told");

    // The refused read's box is titled after the edited object, "Object 4-1", and names time
    // object 99.
    QTest::newRow("refused") << "" << true << "Edit Object 4-1"
                             << "The contents of this barcode, time object 99, could not be read";
    // Losing the link gives a "Connection lost" box. Its empty expected text matches any box text.
    QTest::newRow("no reply") << "silent" << false << "Connection lost" << "";
}

// The barcode opened from the window: a refused contents read is told over the barcode
// dialog, which stays; a lost controller closes it and the window tells that once.
void TestTimeDateBarcode::contents_read_fails_through_window()
{
    QFETCH(QString, fault);
    QFETCH(bool, connected);
    QFETCH(QString, title);
    QFETCH(QString, told);

    bool stayedOpen = false;
    // The action uses s only when the driver runs it, after s is built.
    EditorTest::Session s({ModalDriver::on(QStringLiteral("BarcodeEdit"), [&](QWidget *w) {
        // Only the "no reply" row silences the simulator; the "refused" row relies on the missing
        // object.
        if (!fault.isEmpty())
            s.sim->setFault(fault);
        button(w, "EditContents")->click();
        answered(w);
        stayedOpen = w->isVisible();
        if (stayedOpen)
            button(w, "BarcodeCancel")->click();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    // With the link up, the contents are time object 99, which is not in the file, so the read is
    // refused. Otherwise they are object 1, read while the simulator is silent.
    QVERIFY(s.sim->putObject(barcodeObject(1, ZtSim::Time, connected ? 99 : 1, 2)));
    QVERIFY(s.logIn());

    // Opens the object's editor from the window by name and returns the messages it sent.
    const QStringList sent = s.edit(QStringLiteral("Object 4-1"));
    // The barcode's read, then the contents' read, and nothing written.
    QCOMPARE(sent, (QStringList{req(4, 1), req(2, connected ? 99 : 1)}));
    QCOMPARE(stayedOpen, connected);
    // Only the barcode dialog appeared: no contents editor opened in either case.
    QCOMPARE(s.dialogs().size(), 1);
    // One box either way. With a lost link, the barcode dialog adds none of its own; the window
    // tells it once.
    QCOMPARE(s.boxes().size(), 1);
    QCOMPARE(s.boxes().at(0).title, title);
    QVERIFY2(s.boxes().at(0).text.startsWith(told), qPrintable(s.boxes().at(0).text));
    // A refused read keeps the link, and a silent controller drops it.
    QCOMPARE(s.w.isConnected(), connected);
    QCOMPARE(panel(s.w, "ConnectStat"), connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
}

int main(int argc, char **argv)
{
    // Runs the test class through the shared test entry point.
    return TestSupport::run<TestTimeDateBarcode>(argc, argv);
}

#include "test_time_date_barcode.moc"
