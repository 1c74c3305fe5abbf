// The object list and the editors it opens, through the main window against ztsim: which
// editor opens with what, what OK writes and in which order, what Cancel, Escape and the
// close box leave alone, refused entries, failed reads, a controller lost around an editor,
// and the status polls that go on while an editor is open.
#include "app/main_window/dravolink1.h"
#include "tests/object_edit/editor_fixture.h"
#include "tests/common/test_main.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

using namespace EditorTest;

namespace {

// Looks up a named child of a dialog that the driver hands over as a pointer. It dereferences the
// pointer, so the dialog must not be null.
template <typename W>
W *in(QWidget *dialog, const char *name)
{
    return child<W>(*dialog, name);
}

// The QString form goes through qPrintable. The temporary byte array lives to the end of the full
// expression, and the nested call finishes inside it.
template <typename W>
W *in(QWidget *dialog, const QString &name)
{
    return in<W>(dialog, qPrintable(name));
}

// Objects the simulator's DEMO file does not hold, added before the window lists them.
ZtSim::PrintObject simObject(int kind, int number, const QString &name, int active)
{
    // Only kind, number, name and active are set; every other field keeps PrintObject's defaults.
    // addObjects passes active 2 for exactly the two objects the rows call "barcode contents",
    // "Code text" and "Seal".
    ZtSim::PrintObject o;
    o.kind = kind;
    o.number = number;
    o.name = name;
    o.active = active;
    return o;
}

// Adds five objects to ztsim: text 3, counter 3, logos 2 and 3, and one of kind 9, which no editor
// handles. Tests call it after Session is built and before logIn(), so the window lists these
// objects beside DEMO's.
void addObjects(Sim &sim)
{
    // With active 2, textOk's "barcode contents" row expects the Active box ticked but disabled,
    // and OK then sends only the TEX message.
    ZtSim::PrintObject code = simObject(ZtSim::Text, 3, QStringLiteral("Code text"), 2);
    code.text = QStringLiteral("4006381333931");
    // A counter chosen to show negative numbers, counting down, zeros and inactive.
    // counterShowsObject expects "-40", "100", "-50", "2", "3" with Down and Zeros checked and the
    // Active box unticked.
    ZtSim::PrintObject offset = simObject(ZtSim::Counter, 3, QStringLiteral("Offset"), 0);
    offset.counter = -40;
    offset.direction = 0;
    offset.leadin = 0;
    offset.maxcount = 100;
    offset.mincount = -50;
    offset.decimals = 2;
    offset.repeats = 3;
    // The braced list holds copies of the five objects, and each one is put into the simulator in
    // turn.
    for (const ZtSim::PrintObject &o :
         {code, offset, simObject(ZtSim::Logo, 2, QStringLiteral("Seal"), 2),
          simObject(ZtSim::Logo, 3, QStringLiteral("Stamp"), 0), simObject(9, 1, QStringLiteral("Mystery"), 1)})
        sim->putObject(o);
}

// `object` is already "kind;number". For example, setMessage("1;2", "DIR;-") gives "tcp
// OBJ:1;2;DIR;-#".
QString setMessage(const QString &object, const QString &setting)
{
    return QStringLiteral("tcp OBJ:%1;%2#").arg(object, setting);
}

// Keeps the order of `settings`, so a comparison with what was sent also checks the order of the
// writes.
QStringList setMessages(const QString &object, const QStringList &settings)
{
    QStringList out;
    for (const QString &s : settings)
        out << setMessage(object, s);
    return out;
}

// The counter messages of DEMO's "Batch" (counter 2) as read, after `activation`.
QStringList batchMessages(const QString &activation = QStringLiteral("activate"))
{
    // Eight messages in a fixed order: activation, DIG, CUR, DIR, LDN, MAX, MIN, REP.
    // counterOk_data swaps entries by position (3 is DIR, 4 is LDN), so this order must hold. The
    // values are Batch as read: 7 within 0..99999, 3 digits, 1 repeat, counting up, with Blanks
    // (LDN;1).
    return setMessages(QStringLiteral("1;2"), {activation, "DIG;3", "CUR;7", "DIR;+", "LDN;1", "MAX;99999", "MIN;0",
                                               "REP;1"});
}

// Applies edits to a dialog: "Box=text" replaces a line edit's text, "click Name" clicks a
// check box or radio button.
void applyEdits(QWidget *dialog, const QStringList &edits)
{
    // Edits are applied in list order. A "click" entry toggles the named button, so listing it
    // twice would leave it as it was.
    for (const QString &edit : edits) {
        if (edit.startsWith(QLatin1String("click "))) {
            in<QAbstractButton>(dialog, edit.mid(6))->click();
        } else {
            // Splits at the first '='. Everything after it, blanks and further '=' included,
            // replaces the line edit's text in one setText rather than being typed. This is how
            // counterOk's " +12 " keeps its blanks.
            const qsizetype eq = edit.indexOf(u'=');
            in<QLineEdit>(dialog, edit.left(eq))->setText(edit.mid(eq + 1));
        }
    }
}

// The read that pressing "Edit object" sends for Product (text 0, number 1). When the editor sends
// nothing, this is all that s.edit returns.
const QString TextRead = objectRequest(0, 1);

} // namespace

// Slots are declared here and defined below. Every test builds its own Session, so each one starts
// with a fresh ztsim and window; data slots feed their test one row at a time.
class TestObjectEditors : public QObject
{
    Q_OBJECT

private slots:
    void selectingSendsDataRequest_data();
    void selectingSendsDataRequest();
    void editorOfEachKind_data();
    void editorOfEachKind();
    void unknownKindOpensNothing();
    void textOk_data();
    void textOk();
    void textRefused_data();
    void textRefused();
    void okWhileSlowWritesOnce();
    void counterShowsObject_data();
    void counterShowsObject();
    void counterOk_data();
    void counterOk();
    void counterRefused_data();
    void counterRefused();
    void logoOk_data();
    void logoOk();
    void closedWithoutSending_data();
    void closedWithoutSending();
    void readFails_data();
    void readFails();
    void controllerLostOnOk();
    void controllerLostWhileOpen();
    void pollsBetweenExchangesOnly();
    void formsAndKeyboard_data();
    void formsAndKeyboard();
    void enterKey_data();
    void enterKey();
};

// "Mystery" is listed only after addObjects, which selectingSendsDataRequest calls for every row.
void TestObjectEditors::selectingSendsDataRequest_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("request");
    QTest::newRow("text") << "Lot" << objectRequest(0, 2);
    QTest::newRow("counter") << "Batch" << objectRequest(1, 2);
    QTest::newRow("logo") << "Logo" << objectRequest(5, 1);
    QTest::newRow("unknown kind") << "Mystery" << objectRequest(9, 1);
}

// Selecting an object sends exactly its one data request, with polls filtered out by select. It
// leaves the list as it was, opens nothing, and keeps polling on.
void TestObjectEditors::selectingSendsDataRequest()
{
    QFETCH(QString, object);
    QFETCH(QString, request);
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    addObjects(s.sim);
    QVERIFY(s.logIn());
    // Captured after login so the later comparison shows that selecting neither rebuilds nor
    // reorders the list.
    const QStringList listed = entries(s.objects());

    QCOMPARE(s.select(object), QStringList{request});
    QCOMPARE(s.objects()->currentText(), object);
    QCOMPARE(entries(s.objects()), listed);
    QVERIFY(s.dialogs().isEmpty());
    QVERIFY(s.boxes().isEmpty());
    QVERIFY(s.w.pollingActive());
}

// Maps DEMO's objects to the editor each kind opens. The kind numbers 0 to 5 and each object's
// number within its kind form the expected read.
void TestObjectEditors::editorOfEachKind_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("editor");
    QTest::newRow("text") << "Lot" << 0 << 2 << "TextEdit";
    QTest::newRow("counter") << "Batch" << 1 << 2 << "CounterEdit";
    QTest::newRow("time") << "Clock" << 2 << 1 << "TimeEdit";
    QTest::newRow("date") << "Best before" << 3 << 1 << "DateEdit";
    QTest::newRow("barcode") << "Serial code" << 4 << 1 << "BarcodeEdit";
    QTest::newRow("logo") << "Logo" << 5 << 1 << "LogoEdit";
}

// The driver records the dialog's class and closes it at once. Pressing Edit must then send one
// read and meet exactly one dialog: of the row's kind, titled "Edit <object>" and of class
// ObjectEdit::<editor>.
void TestObjectEditors::editorOfEachKind()
{
    QFETCH(QString, object);
    QFETCH(int, kind);
    QFETCH(int, number);
    QFETCH(QString, editor);
    QString className;
    // className is captured by reference because the lambda runs later, while the modal editor is
    // open during s.edit, and the checks read it afterwards.
    Session s({ModalDriver::on(editor, [&className](QWidget *dialog) {
        className = QLatin1String(dialog->metaObject()->className());
        dialog->close();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    // s.edit selects the object first when needed and leaves that read out, so this single request
    // is the one sent on the press itself; closing sent nothing more.
    QCOMPARE(s.edit(object), QStringList{objectRequest(kind, number)});
    QCOMPARE(s.dialogs().size(), 1);
    QCOMPARE(s.dialogs().at(0).kind, editor);
    QCOMPARE(s.dialogs().at(0).title, "Edit " + object);
    QCOMPARE(className, "ObjectEdit::" + editor);
    QVERIFY(s.boxes().isEmpty());
    QVERIFY(s.w.pollingActive());
}

// Kind 9 has no editor. Selecting first makes s.edit skip its own select, so the empty list shows
// that the press sent nothing, not even the read a known kind sends again. qWait gives a late
// dialog or box time to show before the checks.
void TestObjectEditors::unknownKindOpensNothing()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    addObjects(s.sim);
    QVERIFY(s.logIn());
    QCOMPARE(s.select(QStringLiteral("Mystery")), QStringList{objectRequest(9, 1)});

    QCOMPARE(s.edit(QStringLiteral("Mystery")), QStringList());
    QTest::qWait(100);
    QVERIFY(s.dialogs().isEmpty());
    QVERIFY(s.boxes().isEmpty());
    QVERIFY(s.w.pollingActive());
}

// "shown" is the text the editor opens with, "sent" the writes after the read, and "stored" what
// ztsim holds afterwards. In the Latin-1 row the letter goes out escaped as "\xc4" while ztsim
// stores the letter itself; in the first row ';' and ':' in the text go out unchanged after
// "TEX;".
void TestObjectEditors::textOk_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("activeEnabled");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("confirm"); // "click", or the key typed in the text box
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("stored");
    // Kind and number of Product as they appear in its OBJ messages.
    const QString product = QStringLiteral("0;1");
    QTest::newRow("separators go out unchanged")
        << "Lot" << "Lot: 7; Line: 2" << true << QStringList{"TextValue=Best; before: 12"} << "click"
        << setMessages("0;2", {"activate", "TEX;Best; before: 12"}) << "Best; before: 12";
    QTest::newRow("deactivated") << "Product" << "Apples" << true << QStringList{"click TextActive"} << "click"
                                 << setMessages(product, {"deactivate", "TEX;Apples"}) << "Apples";
    QTest::newRow("empty text") << "Product" << "Apples" << true << QStringList{"TextValue="} << "click"
                                << setMessages(product, {"activate", "TEX;"}) << "";
    QTest::newRow("Latin-1 letters") << "Product" << "Apples" << true << QStringList{"TextValue=\u00c4pfel"}
                                     << "click" << setMessages(product, {"activate", "TEX;\\xc4pfel"})
                                     << "\u00c4pfel";
    QTest::newRow("Enter in the text box") << "Product" << "Apples" << true << QStringList{"TextValue=Pears"}
                                           << "return" << setMessages(product, {"activate", "TEX;Pears"}) << "Pears";
    QTest::newRow("keypad Enter in the text box")
        << "Product" << "Apples" << true << QStringList{"TextValue=Plums"} << "enter"
        << setMessages(product, {"activate", "TEX;Plums"}) << "Plums";
    // The barcode-contents text sends no activate or deactivate message, only TEX, matching its
    // disabled Active box.
    QTest::newRow("barcode contents") << "Code text" << "4006381333931" << false
                                      << QStringList{"TextValue=4006381333948"} << "click"
                                      << QStringList{setMessage("0;3", "TEX;4006381333948")} << "4006381333948";
}

// Opens the text editor, records what it shows, edits it, and confirms by button or key. It then
// checks the writes, their order, and the text ztsim stores.
void TestObjectEditors::textOk()
{
    QFETCH(QString, object);
    QFETCH(QString, shown);
    QFETCH(bool, activeEnabled);
    QFETCH(QStringList, edits);
    QFETCH(QString, confirm);
    QFETCH(QStringList, sent);
    QFETCH(QString, stored);
    QString shownText;
    bool ticked = false;
    bool enabled = false;
    bool closed = false;
    // TextValue is a QPlainTextEdit, so its edits go through setPlainText; applyEdits only knows
    // line edits and buttons and handles the rest.
    Session s({ModalDriver::on(QStringLiteral("TextEdit"), [&](QWidget *dialog) {
        auto *value = in<QPlainTextEdit>(dialog, "TextValue");
        shownText = value->toPlainText();
        ticked = in<QCheckBox>(dialog, "TextActive")->isChecked();
        enabled = in<QCheckBox>(dialog, "TextActive")->isEnabled();
        for (const QString &edit : edits) {
            if (edit.startsWith(QLatin1String("TextValue=")))
                value->setPlainText(edit.mid(10));
            else
                applyEdits(dialog, {edit});
        }
        // Return and keypad Enter are typed into the text box itself. The rows expect them to
        // accept the dialog and to put no line break into the text sent.
        if (confirm == QLatin1String("click"))
            in<QPushButton>(dialog, "TextOK")->click();
        else
            QTest::keyClick(value, confirm == QLatin1String("return") ? Qt::Key_Return : Qt::Key_Enter);
        // When closes reports the dialog still open, it is closed here so the test does not stay
        // in it; `closed` keeps the failure for the check below.
        closed = closes(dialog);
        if (!closed)
            dialog->close();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    addObjects(s.sim);
    QVERIFY(s.logIn());

    const QStringList requests = s.edit(object);
    QCOMPARE(shownText, shown);
    QVERIFY(ticked);
    QCOMPARE(enabled, activeEnabled);
    QVERIFY(closed);
    // requests[0] is the read sent on the press, and the writes must follow it exactly and in
    // order.
    QCOMPARE(requests.mid(1), sent);
    QCOMPARE(requests.size(), sent.size() + 1);
    // The object number is the second ';' field of the first write. For "tcp
    // OBJ:0;3;TEX;4006381333948#", section 1 is "3", so object (0, 3) is checked.
    const int number = sent.constFirst().section(u';', 1, 1).toInt();
    QCOMPARE(s.sim->object(0, number)->text, stored);
    QVERIFY(s.boxes().isEmpty());
    QVERIFY(s.w.isConnected());
}

// OK pressed twice while the controller is slow to answer: the dialog stays up with its
// buttons disabled until the answer, takes no second OK, and the object is written once.
void TestObjectEditors::okWhileSlowWritesOnce()
{
    QStringList sent;
    bool closed = false;
    // Both flags start at the value that fails, so the checks also fail if the driver never
    // reached the dialog.
    bool okTakenWhileWaiting = true;
    bool openWhileWaiting = false;
    Session s({ModalDriver::on(QStringLiteral("TextEdit"), [&](QWidget *dialog) {
        in<QPlainTextEdit>(dialog, "TextValue")->setPlainText(QStringLiteral("Pears"));
        auto *ok = in<QPushButton>(dialog, "TextOK");
        // The delay is set only now, so the read that opened the editor was not slowed. It is
        // cleared again before the lambda returns, so later polls and settle run normally.
        s.sim->setFault(QStringLiteral("delay:300"));
        // Counting from here leaves only what the two presses of OK sent.
        const qsizetype before = s.sim->requests().size();
        // A real mouse click is used so that the second press meets a disabled button as a user's
        // would, where click() would not show whether the button takes input.
        QTest::mouseClick(ok, Qt::LeftButton);
        openWhileWaiting = dialog->isVisible();
        okTakenWhileWaiting = ok->isEnabled();
        QTest::mouseClick(ok, Qt::LeftButton);
        closed = closes(dialog);
        s.sim->setFault(QString());
        sent = withoutPolls(s.sim.requestsFrom(before));
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    s.edit(QStringLiteral("Product"));
    QVERIFY(openWhileWaiting);
    QVERIFY(!okTakenWhileWaiting);
    QVERIFY(closed);
    QCOMPARE(sent, setMessages(QStringLiteral("0;1"), {"activate", "TEX;Pears"}));
    QCOMPARE(s.sim->object(0, 1)->text, QStringLiteral("Pears"));
    QVERIFY(s.boxes().isEmpty());
}

// "told" is a part the box text must contain: the reason for '#', or the refused character itself.
// The last row's character lies beyond the basic plane, so it takes two UTF-16 units in the
// QString.
void TestObjectEditors::textRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::newRow("hash") << "Lot #4" << "\"#\" ends a message";
    QTest::newRow("beyond Latin-1") << "Lot \u20ac4" << "\u20ac";
    QTest::newRow("beyond the basic plane") << "Lot \U0001F34E" << "\U0001F34E";
}

// OK with text the link cannot carry shows one box titled "Edit Product" that names the problem
// and says nothing was sent. The editor stays open with the text and focus kept; only the read
// went out, and ztsim still holds "Apples".
void TestObjectEditors::textRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, told);
    QString kept;
    bool open = false;
    bool focused = false;
    Session s({ModalDriver::on(QStringLiteral("TextEdit"), [&](QWidget *dialog) {
        auto *value = in<QPlainTextEdit>(dialog, "TextValue");
        value->setPlainText(typed);
        in<QPushButton>(dialog, "TextOK")->click(); // the driver answers the box over the dialog
        open = dialog->isVisible();
        kept = value->toPlainText();
        // Focus back in the text box lets the operator correct the entry without clicking.
        focused = dialog->focusWidget() == value;
        in<QPushButton>(dialog, "TextCancel")->click();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    QCOMPARE(s.edit(QStringLiteral("Product")), QStringList{TextRead});
    QVERIFY(open);
    QCOMPARE(kept, typed);
    QVERIFY(focused);
    QCOMPARE(s.boxes().size(), 1);
    QCOMPARE(s.boxes().at(0).title, QStringLiteral("Edit Product"));
    QVERIFY2(s.boxes().at(0).text.contains(told), qPrintable(s.boxes().at(0).text));
    QVERIFY(s.boxes().at(0).text.contains(QStringLiteral("Nothing was sent")));
    QCOMPARE(s.sim->object(0, 1)->text, QStringLiteral("Apples"));
    QVERIFY(s.w.isConnected());
}

// "Serial" is DEMO's barcode counter (object 1;1 in counterOk). Its Active box shows ticked but
// cannot be changed.
void TestObjectEditors::counterShowsObject_data()
{
    QTest::addColumn<QString>("object");
    // Value, Max, Min, Digits, Repeats as shown
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("blanks");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("activeEnabled");
    QTest::newRow("blanks, counting up") << "Batch" << QStringList{"7", "99999", "0", "3", "1"} << true << true
                                         << true << true;
    QTest::newRow("negative, down, inactive")
        << "Offset" << QStringList{"-40", "100", "-50", "2", "3"} << false << false << false << true;
    QTest::newRow("barcode contents") << "Serial" << QStringList{"120", "99999", "0", "6", "1"} << true << false
                                      << true << false;
}

// Reads every box and option of the counter editor as it opens, then closes it without OK.
void TestObjectEditors::counterShowsObject()
{
    QFETCH(QStringList, numbers);
    QFETCH(QString, object);
    QFETCH(bool, up);
    QFETCH(bool, blanks);
    QFETCH(bool, active);
    QFETCH(bool, activeEnabled);
    QStringList shown;
    bool shownUp = false, shownDown = false, shownBlanks = false, shownZeros = false;
    bool ticked = false, enabled = false;
    Session s({ModalDriver::on(QStringLiteral("CounterEdit"), [&](QWidget *dialog) {
        // Read in the same order as the "numbers" column: Value, Max, Min, Digits, Repeats.
        for (const char *box : {"CounterValue", "CounterMax", "CounterMin", "CounterDigits", "CounterRepeats"})
            shown << in<QLineEdit>(dialog, box)->text();
        shownUp = in<QRadioButton>(dialog, "CounterUp")->isChecked();
        shownDown = in<QRadioButton>(dialog, "CounterDown")->isChecked();
        shownBlanks = in<QRadioButton>(dialog, "CounterBlanks")->isChecked();
        shownZeros = in<QRadioButton>(dialog, "CounterZeros")->isChecked();
        ticked = in<QCheckBox>(dialog, "ActiveBox")->isChecked();
        enabled = in<QCheckBox>(dialog, "ActiveBox")->isEnabled();
        dialog->close();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    addObjects(s.sim);
    QVERIFY(s.logIn());

    // One request, the read: looking and closing sends no writes.
    QCOMPARE(s.edit(object).size(), 1);
    QCOMPARE(shown, numbers);
    QCOMPARE(shownUp, up);
    // Each pair is checked both ways, so exactly one button of each group is on.
    QCOMPARE(shownDown, !up);
    QCOMPARE(shownBlanks, blanks);
    QCOMPARE(shownZeros, !blanks);
    QCOMPARE(ticked, active);
    QCOMPARE(enabled, activeEnabled);
}

// Rows start from batchMessages and replace single messages by position. "not checked against each
// other" shows value 500 above max 10 and min 20 above max still go out as typed. The
// barcode-contents row sends seven messages with no activation, and clicking Blanks on Serial,
// which showed Zeros, turns LDN into 1.
void TestObjectEditors::counterOk_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("unchanged") << "Batch" << QStringList() << batchMessages();
    QTest::newRow("inactive") << "Batch" << QStringList{"click ActiveBox"} << batchMessages("deactivate");
    QStringList down = batchMessages();
    down[3] = setMessage("1;2", "DIR;-");
    QTest::newRow("down") << "Batch" << QStringList{"click CounterDown"} << down;
    QStringList zeros = batchMessages();
    zeros[4] = setMessage("1;2", "LDN;0");
    QTest::newRow("zeros") << "Batch" << QStringList{"click CounterZeros"} << zeros;
    QTest::newRow("negative numbers")
        << "Batch" << QStringList{"CounterValue=-5", "CounterMin=-100", "CounterMax=-1"}
        << setMessages("1;2", {"activate", "DIG;3", "CUR;-5", "DIR;+", "LDN;1", "MAX;-1", "MIN;-100", "REP;1"});
    QTest::newRow("not checked against each other")
        << "Batch" << QStringList{"CounterValue=500", "CounterMax=10", "CounterMin=20", "CounterDigits=0",
                                  "CounterRepeats=0"}
        << setMessages("1;2", {"activate", "DIG;0", "CUR;500", "DIR;+", "LDN;1", "MAX;10", "MIN;20", "REP;0"});
    QTest::newRow("sign and blanks around the number")
        << "Batch" << QStringList{"CounterValue= +12 ", "CounterMax=2147483647", "CounterMin=-2147483648"}
        << setMessages("1;2", {"activate", "DIG;3", "CUR;12", "DIR;+", "LDN;1", "MAX;2147483647",
                               "MIN;-2147483648", "REP;1"});
    QTest::newRow("blanks, barcode contents")
        << "Serial" << QStringList{"click CounterBlanks"}
        << setMessages("1;1", {"DIG;6", "CUR;120", "DIR;+", "LDN;1", "MAX;99999", "MIN;0", "REP;1"});
}

// The first request is the read on the press. Everything after it must equal the row's messages
// exactly, with no box and the link kept.
void TestObjectEditors::counterOk()
{
    QFETCH(QString, object);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, sent);
    bool closed = false;
    Session s({ModalDriver::on(QStringLiteral("CounterEdit"), [&](QWidget *dialog) {
        applyEdits(dialog, edits);
        in<QPushButton>(dialog, "CounterOK")->click();
        closed = closes(dialog);
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    const QStringList requests = s.edit(object);
    QVERIFY(closed);
    QCOMPARE(requests.mid(1), sent);
    QVERIFY(s.boxes().isEmpty());
    QVERIFY(s.w.isConnected());
}

// Entries that are not a 32-bit integer: empty, letters, eleven digits, 2147483648 (one above the
// largest int), -2147483649 (one below the smallest), digits grouped with a blank, and a lone
// sign. "boxName" is the word the box text must open with, in quotes.
void TestObjectEditors::counterRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("entry");
    QTest::newRow("empty value") << "CounterValue" << "Value" << "";
    QTest::newRow("letters in max") << "CounterMax" << "Max" << "12a";
    QTest::newRow("min past 32 bits") << "CounterMin" << "Min" << "99999999999";
    QTest::newRow("digits one past the top") << "CounterDigits" << "Digits" << "2147483648";
    QTest::newRow("repeats one past the bottom") << "CounterRepeats" << "Repeats" << "-2147483649";
    QTest::newRow("grouped digits") << "CounterValue" << "Value" << "1 000";
    QTest::newRow("sign alone") << "CounterMin" << "Min" << "-";
}

// OK with one bad box shows one box naming that box. The editor stays open with the entry kept and
// focus on it, and nothing is written.
void TestObjectEditors::counterRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, boxName);
    QFETCH(QString, entry);
    bool open = false;
    bool focused = false;
    QString kept;
    // The good "9" goes into Repeats, or into Value when Repeats is the box under test, so the two
    // entries never land in the same box.
    Session s({ModalDriver::on(QStringLiteral("CounterEdit"), [&](QWidget *dialog) {
        // A good entry in another box must not reach the controller either.
        in<QLineEdit>(dialog, box == QLatin1String("CounterRepeats") ? "CounterValue" : "CounterRepeats")
            ->setText(QStringLiteral("9"));
        auto *field = in<QLineEdit>(dialog, box);
        field->setText(entry);
        in<QPushButton>(dialog, "CounterOK")->click(); // the driver answers the box over the dialog
        open = dialog->isVisible();
        kept = field->text();
        focused = dialog->focusWidget() == field;
        in<QPushButton>(dialog, "CounterCancel")->click();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    QCOMPARE(s.edit(QStringLiteral("Batch")), QStringList{objectRequest(1, 2)});
    QVERIFY(open);
    QCOMPARE(kept, entry);
    QVERIFY(focused);
    QCOMPARE(s.boxes().size(), 1);
    QCOMPARE(s.boxes().at(0).title, QStringLiteral("Edit Batch"));
    const QString text = s.boxes().at(0).text;
    QVERIFY2(text.startsWith('"' + boxName + '"'), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Nothing was sent")));
    // 7 and 1 are Batch's counter and repeats as read (CUR;7, REP;1), so neither the bad entry nor
    // the good 9 reached ztsim.
    QCOMPARE(s.sim->object(1, 2)->counter, 7);
    QCOMPARE(s.sim->object(1, 2)->repeats, 1);
}

// The unchanged logo still sends "activate"; "Seal", with active 2, sends nothing after its read.
void TestObjectEditors::logoOk_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("unchanged") << "Logo" << true << false << QStringList{setMessage("5;1", "activate")};
    QTest::newRow("unticked") << "Logo" << true << true << QStringList{setMessage("5;1", "deactivate")};
    QTest::newRow("ticked") << "Stamp" << false << true << QStringList{setMessage("5;3", "activate")};
    QTest::newRow("barcode contents") << "Seal" << true << false << QStringList();
}

// Records whether the Active box showed ticked, toggles it when the row asks, and presses OK. The
// writes after the read must match the row.
void TestObjectEditors::logoOk()
{
    QFETCH(QString, object);
    QFETCH(bool, ticked);
    QFETCH(bool, toggle);
    QFETCH(QStringList, sent);
    bool shown = false;
    bool closed = false;
    Session s({ModalDriver::on(QStringLiteral("LogoEdit"), [&](QWidget *dialog) {
        auto *active = in<QCheckBox>(dialog, "LogoActive");
        shown = active->isChecked();
        if (toggle)
            active->click();
        in<QPushButton>(dialog, "LogoOK")->click();
        closed = closes(dialog);
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    addObjects(s.sim);
    QVERIFY(s.logIn());

    const QStringList requests = s.edit(object);
    QCOMPARE(shown, ticked);
    QVERIFY(closed);
    QCOMPARE(requests.mid(1), sent);
    QVERIFY(s.boxes().isEmpty());
}

// Nine rows, each editor paired with each way of closing, named for example "TextEdit, Escape".
void TestObjectEditors::closedWithoutSending_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("edit");   // a check box clicked, or a text field changed
    QTest::addColumn<QString>("way");
    const QList<std::array<QString, 3>> editors{{"Product", "TextEdit", "TextValue"},
                                                {"Batch", "CounterEdit", "CounterValue"},
                                                {"Logo", "LogoEdit", "LogoActive"}};
    for (const auto &e : editors) {
        // The braced list holds C strings, and each converts to a QString for `way`.
        for (const QString way : {"Cancel", "Escape", "close box"}) {
            QTest::addRow("%s, %s", qPrintable(e[1]), qPrintable(way)) << e[0] << e[1] << e[2] << way;
        }
    }
}

// A field is changed first so that any write on closing would show. After closing by Cancel,
// Escape or the close box, the dialog must report Rejected and no object may change.
void TestObjectEditors::closedWithoutSending()
{
    QFETCH(QString, object);
    QFETCH(QString, editor);
    QFETCH(QString, edit);
    QFETCH(QString, way);
    bool closed = false;
    int result = -1;
    Session s({ModalDriver::on(editor, [&](QWidget *dialog) {
        QWidget *field = in<QWidget>(dialog, edit);
        if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            text->setPlainText(QStringLiteral("Changed"));
        else if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setText(QStringLiteral("55"));
        else
            qobject_cast<QAbstractButton *>(field)->click();
        // The Cancel button's name is the editor's name without its last four characters plus
        // "Cancel": "CounterEdit" becomes "CounterCancel".
        if (way == QLatin1String("Cancel"))
            in<QPushButton>(dialog, qPrintable(editor.chopped(4) + "Cancel"))->click();
        else if (way == QLatin1String("Escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        else
            dialog->close();
        closed = closes(dialog);
        // The dialog is cast to QDialog to read its result; every editor the rows name is used as
        // a QDialog here.
        result = qobject_cast<QDialog *>(dialog)->result();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    QCOMPARE(s.edit(object).size(), 1);
    QCOMPARE(s.dialogs().size(), 1);
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Rejected));
    // All three objects are checked in every row against DEMO's values as read: Product "Apples",
    // Batch counter 7, Logo active 1.
    QCOMPARE(s.sim->object(0, 1)->text, QStringLiteral("Apples"));
    QCOMPARE(s.sim->object(1, 2)->counter, 7);
    QCOMPARE(s.sim->object(5, 1)->active, 1);
    QVERIFY(s.boxes().isEmpty());
}

// A refused read keeps the link, and the box is titled after the editor. Without a reply, or with
// a reply lacking a result code, the box is titled "Connection lost" and the window disconnects;
// those rows leave "told" empty, so only the title is checked.
void TestObjectEditors::readFails_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("connected");
    QTest::newRow("refused") << "refused" << "Edit Lot" << "The object \"Lot\" could not be read from the controller"
                             << true;
    QTest::newRow("no reply") << "silent" << "Connection lost" << "" << false;
    QTest::newRow("no result code") << "noresult" << "Connection lost" << "" << false;
}

// An editor opened after a failed read would show the object read before and write it over
// this one: it is not opened, and the operator is told once.
void TestObjectEditors::readFails()
{
    QFETCH(QString, failure);
    QFETCH(QString, title);
    QFETCH(QString, told);
    QFETCH(bool, connected);
    Session s({ModalDriver::on(QStringLiteral("TextEdit"), [](QWidget *dialog) { dialog->close(); })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    QCOMPARE(s.edit(QStringLiteral("Product")).size(), 1);
    // After the editor closed, its TextValue is still found among the window's children with
    // Product's text, the object read before.
    QCOMPARE(s.w.findChild<QPlainTextEdit *>(QStringLiteral("TextValue"))->toPlainText(), QStringLiteral("Apples"));
    // Lot is selected here so its read succeeds; the read that fails is the one sent on the press.
    s.select(QStringLiteral("Lot"));

    if (failure == QLatin1String("refused")) {
        // The controller now uses a file without that object.
        SideLink side(s.sim);
        QCOMPARE(side.send(QStringLiteral("CMD:F;LABEL#")), 0);
    }
    // Set and pressed without a poll in between.
    if (failure != QLatin1String("refused"))
        s.sim->setFault(failure);
    const qsizetype before = s.sim->requests().size();
    child<QPushButton>(s.w, "ObjectEdit")->click();
    QVERIFY(settle(s.w));

    // One read for Lot, with no retry after the failure.
    QCOMPARE(withoutPolls(s.sim.requestsFrom(before)), QStringList{objectRequest(0, 2)});
    // That one dialog is Product's editor from the first press.
    QCOMPARE(s.dialogs().size(), 1); // the first editor only
    QCOMPARE(s.boxes().size(), 1);
    QCOMPARE(s.boxes().at(0).title, title);
    QVERIFY2(s.boxes().at(0).text.startsWith(told), qPrintable(s.boxes().at(0).text));
    QCOMPARE(s.w.isConnected(), connected);
    QCOMPARE(s.w.pollingActive(), connected);
    QCOMPARE(panel(s.w, "ConnectStat"), connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    // Waits and counts again so that a later poll, or the loss being handled twice, cannot add a
    // second box unseen.
    QTest::qWait(100);
    QCOMPARE(s.boxes().size(), 1);
}

void TestObjectEditors::controllerLostOnOk()
{
    // s is captured by reference inside its own initializer. The lambda runs only when the counter
    // editor opens, after s is fully built.
    Session s({ModalDriver::on(QStringLiteral("CounterEdit"), [&s](QWidget *dialog) {
        s.sim->setFault(QStringLiteral("silent"));
        in<QPushButton>(dialog, "CounterOK")->click();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    // The first message finds no controller; the others are not tried.
    QCOMPARE(s.edit(QStringLiteral("Batch")), (QStringList{objectRequest(1, 2), batchMessages().constFirst()}));
    // Exactly one box for the loss, polling stopped, and the status panel showing the link down.
    QCOMPARE(s.boxes().size(), 1);
    QCOMPARE(s.boxes().at(0).title, QStringLiteral("Connection lost"));
    QVERIFY(!s.w.isConnected());
    QVERIFY(!s.w.pollingActive());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Disconnected"));
}

// A poll that finds the controller gone while an editor is open: the editor closes with
// the window's link, and nothing more is sent.
void TestObjectEditors::controllerLostWhileOpen()
{
    bool closedByLoss = false;
    Session s({ModalDriver::on(QStringLiteral("CounterEdit"), [&](QWidget *dialog) {
        // A changed value is typed so that any write before or after the loss would show.
        in<QLineEdit>(dialog, "CounterValue")->setText(QStringLiteral("55"));
        s.sim->setFault(QStringLiteral("close"));
        // Waits up to 10000 ms for a poll to find the controller gone. The dialog's visibility is
        // then read while the driver is still inside it.
        QTRY_VERIFY_WITH_TIMEOUT(!s.w.isConnected(), 10000);
        closedByLoss = !dialog->isVisible();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    // Only the read went out: the loss closed the editor without the typed 55 being written.
    QCOMPARE(s.edit(QStringLiteral("Batch")), QStringList{objectRequest(1, 2)});
    QVERIFY(closedByLoss);
    QCOMPARE(s.boxes().size(), 1);
    QCOMPARE(s.boxes().at(0).title, QStringLiteral("Connection lost"));
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Disconnected"));
    QVERIFY(!s.w.pollingActive());
}

// Every reply comes late, so that a tick would have every chance to fall inside an exchange:
// the polls go on while the dialog is open, and none falls between a request and its reply
// nor among the messages of one OK.
void TestObjectEditors::pollsBetweenExchangesOnly()
{
    int pollsWhileOpen = 0;
    Session s({ModalDriver::on(QStringLiteral("CounterEdit"), [&](QWidget *dialog) {
        // Polls are counted from the moment the editor opened, so only those sent while it is open
        // count.
        const qsizetype opened = s.sim->requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(s.sim.requestsFrom(opened).count(Poll) >= 3, 10000);
        pollsWhileOpen = int(s.sim.requestsFrom(opened).count(Poll));
        in<QPushButton>(dialog, "CounterOK")->click();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    s.select(QStringLiteral("Batch"));
    // The delay is set after the select and before the press, so the read and every write come
    // late.
    s.sim->setFault(QStringLiteral("delay:40"));

    const qsizetype before = s.sim->requests().size();
    child<QPushButton>(s.w, "ObjectEdit")->click();
    QVERIFY(settle(s.w));
    // Polls are kept here because their position among the exchanges is what is checked.
    const QStringList requests = s.sim.requestsFrom(before);

    // The read comes first, with no poll between the press and it.
    QCOMPARE(requests.value(0), objectRequest(1, 2));
    const qsizetype firstSet = requests.indexOf(batchMessages().constFirst());
    QVERIFY(firstSet > 0);
    // The eight writes of OK come together, with no poll among them.
    QCOMPARE(requests.mid(firstSet, 8), batchMessages());
    QVERIFY(pollsWhileOpen >= 3);
    // Everything between the read and the first write is polls only. For example, firstSet 5 needs
    // requests 1 to 4 to be four polls.
    QCOMPARE(requests.mid(1, firstSet - 1), QStringList(firstSet - 1, Poll));
    QVERIFY(s.boxes().isEmpty());
    QVERIFY(s.w.isConnected());
    QVERIFY(s.w.pollingActive());
    // OK wrote Batch's values unchanged, so the counter is still 7.
    QCOMPARE(s.sim->object(1, 2)->counter, 7);
}

// "buddies" pairs each label with the input its shortcut focuses. "captions" gives each control's
// visible text. "tabOrder" is the order of the named controls in the focus chain; the logo editor
// has no labels.
void TestObjectEditors::formsAndKeyboard_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("buddies"); // "label=input"
    QTest::addColumn<QStringList>("captions"); // "control=caption"
    QTest::addColumn<QStringList>("tabOrder");
    QTest::newRow("text") << "Product" << "TextEdit" << QStringList{"label1=TextValue"}
                          << QStringList{"TextActive=Object active", "label1=Text :", "TextCancel=Cancel",
                                         "TextOK=OK"}
                          << QStringList{"TextActive", "TextValue", "TextCancel", "TextOK"};
    QTest::newRow("counter")
        << "Batch" << "CounterEdit"
        << QStringList{"label1=CounterValue", "label2=CounterMax", "label3=CounterMin", "label4=CounterDigits",
                       "label5=CounterRepeats"}
        << QStringList{"ActiveBox=Object active", "label1=Value :", "label2=Max :", "label3=Min :",
                       "label4=Digits :", "label5=Repeats:", "DirectionBox=Direction", "CounterUp=Up",
                       "CounterDown=Down", "groupBox2=Lead in", "CounterBlanks=Blanks", "CounterZeros=Zeros",
                       "CounterCancel=Cancel", "CounterOK=OK"}
        << QStringList{"ActiveBox",     "CounterValue", "CounterMax",    "CounterMin",
                       "CounterDigits", "CounterRepeats", "CounterUp",   "CounterDown",
                       "CounterBlanks", "CounterZeros",  "CounterCancel", "CounterOK"};
    QTest::newRow("logo") << "Logo" << "LogoEdit" << QStringList()
                          << QStringList{"LogoActive=Object active", "LogoCancel=Cancel", "LogoOK=OK"}
                          << QStringList{"LogoActive", "LogoCancel", "LogoOK"};
}

// Checks labels, captions, tab order, a fixed size with no maximize or minimize button, OK as the
// default button, and the Active box at the left with its caption before it.
void TestObjectEditors::formsAndKeyboard()
{
    QFETCH(QString, object);
    QFETCH(QString, editor);
    QFETCH(QStringList, buddies);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, tabOrder);
    QStringList seenBuddies, seenCaptions, seenOrder;
    bool fixed = false, noMaxMin = false, okDefault = false, cancelDefault = true, captionLeft = false;
    bool activeAtLeft = false;
    bool groupsSkipped = true;
    Session s({ModalDriver::on(editor, [&](QWidget *dialog) {
        for (const QString &b : buddies) {
            const QString label = b.section(u'=', 0, 0);
            // A label without a buddy gives "label=", so the comparison names it.
            const QWidget *buddy = in<QLabel>(dialog, label)->buddy();
            seenBuddies << label + u'=' + (buddy ? buddy->objectName() : QString());
        }
        for (const QString &c : captions) {
            const QString name = c.section(u'=', 0, 0);
            QWidget *control = in<QWidget>(dialog, name);
            QString text;
            if (auto *label = qobject_cast<QLabel *>(control))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(control))
                text = button->text();
            else if (auto *group = qobject_cast<QGroupBox *>(control)) {
                text = group->title();
                // Every group box met must take no focus, so Tab passes through it; one that takes
                // focus clears the flag for good.
                groupsSkipped = groupsSkipped && group->focusPolicy() == Qt::NoFocus;
            }
            seenCaptions << name + u'=' + text;
        }
        // The focus chain from the first control, keeping the named ones.
        QWidget *first = in<QWidget>(dialog, tabOrder.constFirst());
        QWidget *w = first;
        do {
            // Unlisted widgets are skipped and each name is kept once, so only the relative order
            // of the named controls is compared.
            if (tabOrder.contains(w->objectName()) && !seenOrder.contains(w->objectName()))
                seenOrder << w->objectName();
            w = w->nextInFocusChain();
        } while (w && w != first);
        // A fixed size means equal minimum and maximum, and not an empty one.
        fixed = dialog->minimumSize() == dialog->maximumSize() && !dialog->minimumSize().isEmpty();
        noMaxMin = !(dialog->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
        const QString prefix = editor.chopped(4);
        // "prefix" is the editor name without "Edit", so "TextEdit" gives "TextOK" and
        // "TextCancel".
        okDefault = in<QPushButton>(dialog, qPrintable(prefix + "OK"))->isDefault();
        cancelDefault = in<QPushButton>(dialog, qPrintable(prefix + "Cancel"))->isDefault();
        // In every row the first control in tab order is the Active check box: TextActive,
        // ActiveBox or LogoActive.
        auto *active = in<QCheckBox>(dialog, tabOrder.constFirst());
        // A right-to-left direction on the check box puts its caption to the left of the box.
        captionLeft = active->layoutDirection() == Qt::RightToLeft;
        // The box's right edge must lie in the left half of the dialog.
        activeAtLeft = active->geometry().right() < dialog->width() / 2;
        dialog->close();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    QCOMPARE(s.edit(object).size(), 1);

    QCOMPARE(seenBuddies, buddies);
    QCOMPARE(seenCaptions, captions);
    QCOMPARE(seenOrder, tabOrder);
    QVERIFY(groupsSkipped);
    QVERIFY(fixed);
    QVERIFY(noMaxMin);
    QVERIFY(okDefault);
    QVERIFY(!cancelDefault);
    QVERIFY(captionLeft);
    QVERIFY(activeAtLeft);
}

// Return in a number box, on a radio button or on the check box acts as OK. On Cancel it cancels,
// and on OK it writes.
void TestObjectEditors::enterKey_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("written");
    QTest::newRow("in a number box: OK") << "Batch" << "CounterEdit" << "CounterMax" << true;
    QTest::newRow("on a radio button: OK") << "Batch" << "CounterEdit" << "CounterDown" << true;
    QTest::newRow("on the check box: OK") << "Logo" << "LogoEdit" << "LogoActive" << true;
    QTest::newRow("on Cancel: Cancel") << "Batch" << "CounterEdit" << "CounterCancel" << false;
    QTest::newRow("on the text's Cancel: Cancel") << "Product" << "TextEdit" << "TextCancel" << false;
    QTest::newRow("on OK: OK") << "Product" << "TextEdit" << "TextOK" << true;
}

// Focuses the row's control and presses Return on it. The dialog must close, and anything beyond
// the read counts as written.
void TestObjectEditors::enterKey()
{
    QFETCH(QString, object);
    QFETCH(QString, editor);
    QFETCH(QString, target);
    QFETCH(bool, written);
    bool closed = false;
    Session s({ModalDriver::on(editor, [&](QWidget *dialog) {
        QWidget *control = in<QWidget>(dialog, target);
        control->setFocus();
        // The key goes to the focused control, so the control, not the dialog, decides first what
        // Return does.
        QTest::keyClick(control, Qt::Key_Return);
        closed = closes(dialog);
        if (!closed)
            dialog->close();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    const QStringList requests = s.edit(object);
    QVERIFY(closed);
    QCOMPARE(requests.size() > 1, written);
    QVERIFY(s.boxes().isEmpty());
}

// Runs every slot of TestObjectEditors through the shared test main and returns its exit code.
int main(int argc, char **argv)
{
    return TestSupport::run<TestObjectEditors>(argc, argv);
}

#include "test_object_editors.moc"
