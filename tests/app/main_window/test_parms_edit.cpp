// The print parameters dialog against ztsim: what it shows of the controller's values, in
// the operator's number format, what OK writes back (and what it leaves alone), the ways
// of closing it without writing, text it refuses, values outside its ranges, a read that
// fails, and the dialog opened from the main window.
#include "app/main_window/dravolink1.h"
#include "app/main_window/parms_edit.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

using namespace WindowTest;
using Dravolink::ParmsEdit;
using Params = ZtSim::Parameters;

namespace {

const QString Poll = QStringLiteral("tcp REQ:status#");
const QString Read = QStringLiteral("tcp REQ:parameters#");

// The six messages of a write, as the controller receives them.
QStringList written(qint32 start, bool edge, bool endless, bool position, qint32 encoder, qint32 velocity)
{
    // Each flag goes out as "+" when set and "-" when clear.
    const auto sign = [](bool on) { return on ? QStringLiteral("+") : QStringLiteral("-"); };
    // The six writes in the order the tests expect them. Every write test compares the whole list
    // in order, so any change in the dialog's write order fails them all. The mode goes out as
    // "pos" or "vel", never as a number.
    return {QStringLiteral("tcp PAR:start;%1#").arg(start), QStringLiteral("tcp PAR:edge;%1#").arg(sign(edge)),
            QStringLiteral("tcp PAR:endless;%1#").arg(sign(endless)),
            QStringLiteral("tcp PAR:mode;%1#").arg(position ? QStringLiteral("pos") : QStringLiteral("vel")),
            QStringLiteral("tcp PAR:encoder;%1#").arg(encoder), QStringLiteral("tcp PAR:velocity;%1#").arg(velocity)};
}

// Maps what ztsim holds to what an unchanged OK writes. Any nonzero edge, endless or mode counts
// as set, so a mode of 2 or -1 expects "pos". The direction has no part in the write.
QStringList written(const Params &p)
{
    return written(p.startDelay, p.startEdge != 0, p.endless != 0, p.fireMode != 0, p.position, p.velocity);
}

// Takes the list by value and removes every poll wherever it falls. Window tests can then compare
// only the dialog's traffic while polling goes on.
QStringList withoutPolls(QStringList requests)
{
    requests.removeAll(Poll);
    return requests;
}

// Types `text` over what an up-down shows, as the operator would.
void retype(QAbstractSpinBox *box, const QString &text)
{
    // Selecting first makes the keystrokes replace the whole text rather than insert at the
    // cursor. Without it, typing "3" over "12.50" would mix with the old digits.
    box->selectAll();
    QTest::keyClicks(box, text);
}

// ztsim holding `params`, a session on its own thread logged in to it on which the dialog
// is built, and a driver that answers the message boxes the dialog may show.
struct Bench {
    // Parameters are set only when ztsim started. Otherwise each test stops at its sim.ok() check
    // and reports the sim's error.
    explicit Bench(const Params &params = Params())
    {
        if (sim.ok())
            sim->setParameters(params);
        client = std::make_unique<SessionClient>(sim);
    }
    // Builds the dialog and waits for its read; `before` is where its requests start in the
    // transcript.
    ParmsEdit &open()
    {
        // Taken before the dialog exists, because building it sends the read. sent() therefore
        // begins with that read.
        before = sim->requests().size();
        // No parent widget: the Bench alone owns the dialog.
        dialog = std::make_unique<ParmsEdit>(*client, nullptr);
        // On a timeout this only warns, so the test's own checks report what is wrong.
        if (!QTest::qWaitFor([this] { return !dialog->reading(); }, 30000))
            qWarning("the dialog's read got no answer");
        return *dialog;
    }
    // The transcript from the dialog's first request onward.
    QStringList sent() { return sim.requestsFrom(before); }
    // What OK sent has been answered (the dialog closes then).
    bool settled() { return QTest::qWaitFor([this] { return !client->busy(); }, 30000); }
    // Finds a named child of the dialog; it is only valid after open().
    template <typename W>
    W *control(const char *name) { return child<W>(*dialog, name); }

    // Members are destroyed in reverse order, so the dialog goes before the client it refers to,
    // and the client before the ztsim it talks to.
    Sim sim;
    std::unique_ptr<SessionClient> client;
    std::unique_ptr<ParmsEdit> dialog;
    ModalDriver driver;
    qsizetype before = 0;
};

// These nine parameters are never shown by the dialog. A write must leave each as ztsim held it.
void compareHidden(const Params &got, const Params &want)
{
    QCOMPARE(got.direction, want.direction);
    QCOMPARE(got.upsideDown, want.upsideDown);
    QCOMPARE(got.otherSide, want.otherSide);
    QCOMPARE(got.spitDelay, want.spitDelay);
    QCOMPARE(got.spitLength, want.spitLength);
    QCOMPARE(got.tickle, want.tickle);
    QCOMPARE(got.repeatNr, want.repeatNr);
    QCOMPARE(got.repeatDis, want.repeatDis);
    QCOMPARE(got.quadrature, want.quadrature);
}

// English is the default set before each test; German uses "," for decimals and "." for grouping.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

class TestParmsEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void form_data();
    void form();
    void layout();
    void shownAndWrittenBack_data();
    void shownAndWrittenBack();
    void typed_data();
    void typed();
    void regionalFormat_data();
    void regionalFormat();
    void directionAndHiddenUntouched();
    void keysAndButtons_data();
    void keysAndButtons();
    void encoderRefused_data();
    void encoderRefused();
    void outsideRange_data();
    void outsideRange();
    void readFails_data();
    void readFails();
    void fromTheWindow();
    void windowReadRefused();
    void windowReadLost();
    void linkLostWhileOpen();

private:
    // The default locale as init() found it. Tests that switch to German change the process-wide
    // default, and cleanup() puts this back so the next test starts in English.
    QLocale saved;
};

void TestParmsEdit::init()
{
    saved = QLocale();
    QLocale::setDefault(English);
}

void TestParmsEdit::cleanup()
{
    QLocale::setDefault(saved);
}

void TestParmsEdit::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Object name paired with the text the operator should see: a label's text, a button's text or
    // a group box's title.
    const char *const texts[][2] = {
        {"label1", "Start delay"}, {"label4", "mm"}, {"label3", "Velocity"}, {"label5", "m/min"},
        {"label2", "Encoder"}, {"label6", "mm/puls"}, {"DirectionGroup", "Print dir"}, {"DirLeft", "Left"},
        {"DirRight", "Right"}, {"SensorEdgeGroup", "Sensor edge"}, {"EdgePos", "Positive"},
        {"EdgeNeg", "Negative"}, {"EndlessGroup", "Endless Print"}, {"EndlessOn", "On"}, {"EndlessOff", "Off"},
        {"PrintModeGroup", "Print Mode"}, {"PrintVel", "Velocity"}, {"PrintPos", "Position"},
        {"ParmsCancel", "Cancel"}, {"ParmsOK", "OK"},
    };
    for (const auto &t : texts)
        QTest::newRow(t[0]) << QString::fromLatin1(t[0]) << QString::fromLatin1(t[1]);
}

void TestParmsEdit::form()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();
    QCOMPARE(d.objectName(), QStringLiteral("ParmsEdit"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Parameters"));

    // Looked up by object name, so a renamed control fails here before its text is checked.
    QObject *control = d.findChild<QObject *>(name);
    QVERIFY(control);
    // Radio and push buttons both go through QAbstractButton; any other kind of control fails the
    // row.
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), text);
    else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        QCOMPARE(group->title(), text);
        // Group boxes are no tab stops; only the print direction is out of reach.
        QCOMPARE(group->focusPolicy(), Qt::NoFocus);
        QCOMPARE(group->isEnabled(), name != QLatin1String("DirectionGroup"));
    } else
        QFAIL("unexpected kind of control");
}

void TestParmsEdit::layout()
{
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();
    // Shown so the layout has placed the children before their positions are compared.
    d.show();

    // The start delay is edited in mm with two decimals, from 0 to 999. The controller's
    // hundredths of a mm are scaled into this.
    auto *start = b.control<QDoubleSpinBox>("Startmm");
    QCOMPARE(start->minimum(), 0.0);
    QCOMPARE(start->maximum(), 999.0);
    QCOMPARE(start->decimals(), 2);
    QCOMPARE(start->singleStep(), 1.0);
    auto *velocity = b.control<QSpinBox>("Velocity");
    QCOMPARE(velocity->minimum(), 0);
    QCOMPARE(velocity->maximum(), 306);
    QCOMPARE(velocity->singleStep(), 1);
    // Buddies let each label's mnemonic move focus to its field.
    QCOMPARE(b.control<QLabel>("label1")->buddy(), start);
    QCOMPARE(b.control<QLabel>("label3")->buddy(), velocity);
    QCOMPARE(b.control<QLabel>("label2")->buddy(), b.control<QLineEdit>("Encoder"));
    // Being the default button is what lets Enter in a field or on a choice write (see
    // keysAndButtons).
    QVERIFY(b.control<QPushButton>("ParmsOK")->isDefault());

    // Fixed size, no maximise or minimise box.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QVERIFY(!(d.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));

    // Maps each widget into the dialog's coordinates, so controls inside different group boxes are
    // compared in one frame.
    const auto at = [&d](const char *name) {
        auto *w = child<QWidget>(d, name);
        return QRect(w->mapTo(&d, QPoint(0, 0)), w->size());
    };
    // Rows from top to bottom, the direction beside the start delay.
    QVERIFY(at("Startmm").bottom() < at("Velocity").top());
    QVERIFY(at("Velocity").bottom() < at("Encoder").top());
    QVERIFY(at("label4").right() < at("DirectionGroup").left());
    QVERIFY(at("DirectionGroup").top() <= at("Startmm").top());
    QVERIFY(at("Encoder").bottom() < at("SensorEdgeGroup").top());
    // Three groups side by side, the first-named choice above the second.
    QVERIFY(at("SensorEdgeGroup").right() < at("EndlessGroup").left());
    QVERIFY(at("EndlessGroup").right() < at("PrintModeGroup").left());
    // The QVERIFY2 message names the pair whose order failed.
    for (const auto &[first, second] : {std::pair{"EdgePos", "EdgeNeg"}, std::pair{"EndlessOn", "EndlessOff"},
                                        std::pair{"PrintVel", "PrintPos"}, std::pair{"DirLeft", "DirRight"}})
        QVERIFY2(at(first).bottom() < at(second).top(), first);
    // Cancel on the left, OK on the right, under everything else.
    QVERIFY(at("ParmsCancel").right() < at("ParmsOK").left());
    QVERIFY(at("PrintModeGroup").bottom() < at("ParmsOK").top());
}

void TestParmsEdit::shownAndWrittenBack_data()
{
    // Raw controller units. The start delay is in hundredths of a mm, the encoder in 1e-5 mm per
    // pulse, and the velocity in m/min.
    QTest::addColumn<int>("startDelay");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("velocity");
    QTest::addColumn<int>("fireMode");
    QTest::addColumn<bool>("flags"); // edge, endless and direction alike
    QTest::addColumn<QString>("startShown");
    QTest::addColumn<QString>("encoderShown");
    QTest::addColumn<QStringList>("checked");

    // One flag value sets edge, endless and direction together, so these three choices are checked
    // as a block.
    const QStringList on{"EdgePos", "EndlessOn", "DirRight"};
    const QStringList off{"EdgeNeg", "EndlessOff", "DirLeft"};
    // 1250 / 100 shows "12.50", and 2500 / 100000 shows "0.025".
    QTest::newRow("12.50 mm, 0.025 mm/puls") << 1250 << 2500 << 30 << 0 << true << "12.50" << "0.025"
                                             << on + QStringList{"PrintVel"};
    // Encoder 1 shows as "0.00001". Mode 2 is neither 0 nor 1, yet it checks Position.
    QTest::newRow("0.05 mm, mode 2") << 5 << 1 << 0 << 2 << false << "0.05" << "0.00001"
                                     << off + QStringList{"PrintPos"};
    // 99900 / 100 = 999.00, the spin box's maximum. INT_MAX / 100000 = 21474.83647.
    QTest::newRow("upper limits") << 99900 << 2147483647 << 306 << 1 << true << "999.00" << "21474.83647"
                                  << on + QStringList{"PrintPos"};
    // INT_MIN is written as -2147483647 - 1 because 2147483648 is not an int literal. Mode -1 is
    // nonzero, so Position is checked.
    QTest::newRow("negative encoder") << 0 << -2147483647 - 1 << 1 << -1 << false << "0.00" << "-21474.83648"
                                      << off + QStringList{"PrintPos"};
    // 100000 shows as "1": the encoder text drops trailing zeros and the decimal point.
    QTest::newRow("whole mm per pulse") << 1 << 100000 << 7 << 0 << true << "0.01" << "1"
                                        << on + QStringList{"PrintVel"};
}

void TestParmsEdit::shownAndWrittenBack()
{
    QFETCH(int, startDelay);
    QFETCH(int, position);
    QFETCH(int, velocity);
    QFETCH(int, fireMode);
    QFETCH(bool, flags);
    Params p;
    p.startDelay = startDelay;
    p.position = position;
    p.velocity = velocity;
    p.fireMode = fireMode;
    p.startEdge = p.endless = p.direction = flags ? 1 : 0;
    Bench b(p);
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();

    QVERIFY(d.parametersRead());
    QTEST(b.control<QDoubleSpinBox>("Startmm")->text(), "startShown");
    QTEST(b.control<QLineEdit>("Encoder")->text(), "encoderShown");
    QCOMPARE(b.control<QSpinBox>("Velocity")->text(), QString::number(velocity));
    QFETCH(QStringList, checked);
    QStringList shown;
    // The names of every checked radio, sorted on both sides so the order of findChildren does not
    // matter. Equality proves one choice per group and no stray ones.
    for (QRadioButton *r : d.findChildren<QRadioButton *>()) {
        if (r->isChecked())
            shown << r->objectName();
    }
    shown.sort();
    checked.sort();
    QCOMPARE(shown, checked);
    // isVisibleTo because the dialog is never shown here; the note stays hidden when every value
    // is in range.
    QVERIFY(!b.control<QLabel>("RangeNote")->isVisibleTo(&d));

    // OK without changes writes what was read; any mode but 0 goes back as 1.
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The read, then the six writes and nothing more: no second read follows a write.
    QCOMPARE(b.sent(), QStringList{Read} + written(p));
    // parameters() keeps the mode as 0 or 1, which is why 2 and -1 come back as 1.
    QCOMPARE(d.parameters().FireMode, fireMode == 0 ? 0 : 1);
    QCOMPARE(b.sim->parameters().startDelay, startDelay);
    QCOMPARE(b.sim->parameters().position, position);
    QVERIFY(b.driver.boxes().isEmpty());
}

void TestParmsEdit::typed_data()
{
    // Expected writes are in raw units. Encoder text is multiplied by 100000 and rounded half to
    // even.
    QTest::addColumn<QString>("start");    // "" = left as shown
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("velocity");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("expected");

    const Params p; // 12.50 mm, positive edge, endless off, velocity mode, 0.025 mm/puls, 30 m/min
    // 0.29 mm must write 29. A product that lands just under 29 must not become 28.
    QTest::newRow("0.29 mm rounds, not truncates") << "0.29" << "" << "" << QStringList()
                                                   << written(29, true, false, false, 2500, 30);
    QTest::newRow("start 12.5") << "12.5" << "" << "" << QStringList() << written(p);
    QTest::newRow("start 999") << "999" << "" << "" << QStringList() << written(99900, true, false, false, 2500, 30);
    // 0.000025 gives 2.5, which goes down to 2; 0.000035 gives 3.5, which goes up to 4.
    QTest::newRow("half goes down to even") << "" << "0.000025" << "" << QStringList()
                                            << written(1250, true, false, false, 2, 30);
    QTest::newRow("half goes up to even, exactly") << "" << "0.000035" << "" << QStringList()
                                                   << written(1250, true, false, false, 4, 30);
    QTest::newRow("negative half to even") << "" << "-0.000025" << "" << QStringList()
                                           << written(1250, true, false, false, -2, 30);
    QTest::newRow("just above half") << "" << "0.0000250000001" << "" << QStringList()
                                     << written(1250, true, false, false, 3, 30);
    QTest::newRow("just below half") << "" << "0.0000249999999" << "" << QStringList()
                                     << written(1250, true, false, false, 2, 30);
    QTest::newRow("largest") << "" << "21474.83647" << "" << QStringList()
                             << written(1250, true, false, false, 2147483647, 30);
    QTest::newRow("smallest") << "" << "-21474.83648" << "" << QStringList()
                              << written(1250, true, false, false, -2147483647 - 1, 30);
    // -21474.836485 gives -2147483648.5; half to even gives -2147483648, which still fits in 32
    // bits.
    QTest::newRow("half below the smallest goes to even") << "" << "-21474.836485" << "" << QStringList()
                                                          << written(1250, true, false, false, -2147483647 - 1, 30);
    QTest::newRow("whole number") << "" << "3" << "" << QStringList() << written(1250, true, false, false, 300000, 30);
    // Spaces around the text are ignored, and ".5" reads as 0.5, giving 50000.
    QTest::newRow("no leading zero, spaces") << "" << " .5 " << "" << QStringList()
                                             << written(1250, true, false, false, 50000, 30);
    QTest::newRow("velocity") << "" << "" << "120" << QStringList() << written(1250, true, false, false, 2500, 120);
    // Clicking these turns the edge negative, endless on and the mode to position. The numbers
    // stay as read.
    QTest::newRow("choices") << "" << "" << "" << QStringList{"EdgeNeg", "EndlessOn", "PrintPos"}
                             << written(1250, false, true, true, 2500, 30);
}

void TestParmsEdit::typed()
{
    QFETCH(QString, start);
    QFETCH(QString, encoder);
    QFETCH(QString, velocity);
    QFETCH(QStringList, clicks);
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();

    if (!start.isEmpty())
        retype(b.control<QDoubleSpinBox>("Startmm"), start);
    // The encoder is a plain line edit, so its text is set directly instead of typed.
    if (!encoder.isEmpty())
        b.control<QLineEdit>("Encoder")->setText(encoder);
    if (!velocity.isEmpty())
        retype(b.control<QSpinBox>("Velocity"), velocity);
    for (const QString &name : clicks)
        child<QRadioButton>(d, qPrintable(name))->click();
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());

    QFETCH(QStringList, expected);
    QCOMPARE(b.sent(), QStringList{Read} + expected);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(b.driver.boxes().isEmpty());
}

void TestParmsEdit::regionalFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("startShown");
    QTest::addColumn<QString>("encoderShown");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("encoder");

    QTest::newRow("German") << German << "12,50" << "0,025" << "0,29" << "1,5";
    QTest::newRow("English") << English << "12.50" << "0.025" << "0.29" << "1.5";
}

void TestParmsEdit::regionalFormat()
{
    QFETCH(QLocale, locale);
    // Set before the Bench is built, so the dialog is created under this locale.
    QLocale::setDefault(locale);
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();

    QTEST(b.control<QDoubleSpinBox>("Startmm")->text(), "startShown");
    QTEST(b.control<QLineEdit>("Encoder")->text(), "encoderShown");

    QFETCH(QString, start);
    QFETCH(QString, encoder);
    retype(b.control<QDoubleSpinBox>("Startmm"), start);
    b.control<QLineEdit>("Encoder")->setText(encoder);
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // "0,29" in German and "0.29" in English both write 29; "1,5" and "1.5" both write 150000.
    QCOMPARE(b.sent(), QStringList{Read} + written(29, true, false, false, 150000, 30));
}

void TestParmsEdit::directionAndHiddenUntouched()
{
    Params p;
    p.direction = 0;
    // In the record below, this all-ones 32-bit value reads back as -1.
    p.upsideDown = 4294967295;
    p.otherSide = -1;
    p.spitDelay = 17;
    p.spitLength = 230;
    p.tickle = 1;
    p.repeatNr = 4;
    p.repeatDis = 1500;
    p.quadrature = 1;
    Bench b(p);
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    b.open().show();

    QVERIFY(b.control<QRadioButton>("DirLeft")->isChecked());
    QVERIFY(!b.control<QRadioButton>("DirRight")->isChecked());
    QVERIFY(!b.control<QGroupBox>("DirectionGroup")->isEnabled());
    // A click on a disabled choice changes nothing.
    QTest::mouseClick(b.control<QRadioButton>("DirRight"), Qt::LeftButton);
    // Typed as "3", giving 300 hundredths of a mm, so the write is known to carry the dialog's
    // values.
    retype(b.control<QDoubleSpinBox>("Startmm"), QStringLiteral("3"));
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());

    // Exactly the six messages: no direction, none of the parameters the dialog does not show.
    QCOMPARE(b.sent(), QStringList{Read} + written(300, true, false, false, 2500, 30));
    // The record handed out after OK still carries the hidden values from the read.
    const Devices::parms_type &record = b.dialog->parameters();
    QCOMPARE(record.Direction, false);
    QCOMPARE(record.UpsideDown, -1);
    QCOMPARE(record.SpitLength, 230);
    // ztsim still holds every hidden value exactly as set above.
    compareHidden(b.sim->parameters(), p);
}

void TestParmsEdit::keysAndButtons_data()
{
    QTest::addColumn<QString>("how");
    // Whether this way of closing the dialog should send the six writes.
    QTest::addColumn<bool>("writes");
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("Enter on Cancel") << "enter on cancel" << false;
    QTest::newRow("Enter in the encoder") << "enter in encoder" << true;
    QTest::newRow("Enter in the start delay") << "enter in start" << true;
    QTest::newRow("Enter on a choice") << "enter on choice" << true;
}

void TestParmsEdit::keysAndButtons()
{
    QFETCH(QString, how);
    QFETCH(bool, writes);
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();
    // Shown so key events, Escape and close() act on a visible window.
    d.show();
    // The start delay becomes 300 instead of 1250, so a write can be told apart from no write.
    retype(b.control<QDoubleSpinBox>("Startmm"), QStringLiteral("3"));

    if (how == QLatin1String("cancel"))
        b.control<QPushButton>("ParmsCancel")->click();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&d, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        d.close();
    else if (how == QLatin1String("enter on cancel"))
        QTest::keyClick(b.control<QPushButton>("ParmsCancel"), Qt::Key_Return);
    else if (how == QLatin1String("enter in encoder"))
        QTest::keyClick(b.control<QLineEdit>("Encoder"), Qt::Key_Return);
    else if (how == QLatin1String("enter in start"))
        QTest::keyClick(b.control<QDoubleSpinBox>("Startmm"), Qt::Key_Enter);
    else
        QTest::keyClick(b.control<QRadioButton>("EdgeNeg"), Qt::Key_Return);
    // For the closing ways that send nothing, the client is simply idle at once.
    QVERIFY(b.settled());

    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(writes ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(b.sent(), QStringList{Read} + (writes ? written(300, true, false, false, 2500, 30) : QStringList()));
    // ztsim keeps 1250 whenever the dialog closes without writing.
    QCOMPARE(b.sim->parameters().startDelay, writes ? 300 : 1250);
}

void TestParmsEdit::encoderRefused_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");

    const QString notNumber = QStringLiteral("is not a decimal number");
    // Refused text gives one of these two messages, checked by substring.
    const QString tooLarge = QStringLiteral("is out of range: the controller takes -21474.83648 to 21474.83647");
    QTest::newRow("letters") << English << "abc" << notNumber;
    QTest::newRow("empty") << English << "" << notNumber;
    QTest::newRow("exponent") << English << "2.5e-2" << notNumber;
    QTest::newRow("two separators") << English << "0.0.25" << notNumber;
    QTest::newRow("comma in English") << English << "0,025" << notNumber;
    // In German "." groups thousands: the text is no 0.025, and no 25 either.
    QTest::newRow("point in German") << German << "0.025" << notNumber;
    QTest::newRow("sign alone") << English << "-" << notNumber;
    QTest::newRow("above 32 bits") << English << "21474.83648" << tooLarge;
    // 21474.836475 gives 2147483647.5; half to even makes 2147483648, one above INT_MAX, so it is
    // refused. This differs from the smallest case in typed_data, which rounds back into range.
    QTest::newRow("half above 32 bits goes up to even") << English << "21474.836475" << tooLarge;
    QTest::newRow("below 32 bits") << English << "-21474.83649" << tooLarge;
    QTest::newRow("far above") << English << "123456789012345678901234" << tooLarge;
}

void TestParmsEdit::encoderRefused()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();
    d.show();
    b.control<QLineEdit>("Encoder")->setText(text);
    // The start delay is also changed, so the check proves the whole write is held back, not just
    // the encoder.
    retype(b.control<QDoubleSpinBox>("Startmm"), locale.toString(3));
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());

    // One message over the dialog, which stays open; nothing is sent or changed.
    QCOMPARE(b.driver.boxes().size(), 1);
    QCOMPARE(b.driver.boxes().at(0).title, QStringLiteral("Parameters"));
    QFETCH(QString, says);
    QVERIFY2(b.driver.boxes().at(0).text.contains(says), qPrintable(b.driver.boxes().at(0).text));
    QVERIFY(b.driver.boxes().at(0).text.contains(QStringLiteral("Nothing was sent.")));
    QVERIFY(d.isVisible());
    // Still Rejected, QDialog's initial result, because the dialog was never accepted.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(b.sent(), QStringList{Read});
    // A refusal does not update the record.
    QCOMPARE(d.parameters().StartDelay, 1250);

    // Mended, the same dialog writes.
    b.control<QLineEdit>("Encoder")->setText(locale.toString(0.5));
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(b.sent(), QStringList{Read} + written(300, true, false, false, 50000, 30));
}

void TestParmsEdit::outsideRange_data()
{
    QTest::addColumn<int>("startDelay");
    QTest::addColumn<int>("velocity");
    QTest::addColumn<QString>("start");    // typed by the operator; "" = left alone
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("startShown");
    QTest::addColumn<QString>("velocityShown");
    // The note is checked by substring, and an empty note always matches, so those rows check only
    // that the note is hidden.
    QTest::addColumn<QString>("note");     // "" = none shown
    QTest::addColumn<int>("startWritten");
    QTest::addColumn<int>("velocityWritten");

    // A value outside a spin box's range is shown clamped (-5 shows as 0.00) with a note. Unless
    // the operator changes it, OK writes the controller's own value back, here -5.
    QTest::newRow("start below") << -5 << 30 << "" << "" << "0.00" << "30"
                                 << "The controller's start delay is -0.05 mm, outside 0.00 to 999.00 mm" << -5 << 30;
    QTest::newRow("start above") << 150000 << 30 << "" << "" << "999.00" << "30"
                                 << "The controller's start delay is 1500.00 mm" << 150000 << 30;
    QTest::newRow("velocity above") << 1250 << 400 << "" << "" << "12.50" << "306"
                                    << "The controller's velocity is 400 m/min, outside 0 to 306 m/min" << 1250 << 400;
    QTest::newRow("velocity below") << 1250 << -1 << "" << "" << "12.50" << "0"
                                    << "The controller's velocity is -1 m/min" << 1250 << -1;
    // Once typed, the new value (10 mm, written as 1000) replaces the held one.
    QTest::newRow("start changed") << 150000 << 30 << "10" << "" << "999.00" << "30"
                                   << "The controller's start delay is 1500.00 mm" << 1000 << 30;
    QTest::newRow("velocity changed") << 1250 << 400 << "" << "100" << "12.50" << "306"
                                      << "The controller's velocity is 400 m/min" << 1250 << 100;
    // Typing the limits themselves, 0 and 306, still counts as a change: 0 and 306 are written,
    // not -5 and 999.
    QTest::newRow("changed to the limit") << -5 << 999 << "0" << "306" << "0.00" << "306"
                                          << "The controller's velocity is 999 m/min" << 0 << 306;
    // Values exactly at the limits are in range: no note, and they go back unchanged.
    QTest::newRow("limits themselves") << 99900 << 306 << "" << "" << "999.00" << "306" << "" << 99900 << 306;
}

void TestParmsEdit::outsideRange()
{
    QFETCH(int, startDelay);
    QFETCH(int, velocity);
    Params p;
    p.startDelay = startDelay;
    p.velocity = velocity;
    Bench b(p);
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    ParmsEdit &d = b.open();

    QTEST(b.control<QDoubleSpinBox>("Startmm")->text(), "startShown");
    QTEST(b.control<QSpinBox>("Velocity")->text(), "velocityShown");
    QFETCH(QString, note);
    auto *shown = b.control<QLabel>("RangeNote");
    QCOMPARE(shown->isVisibleTo(&d), !note.isEmpty());
    QVERIFY2(shown->text().contains(note), qPrintable(shown->text()));

    QFETCH(QString, start);
    QFETCH(QString, speed);
    // Stepping away and back counts as a change too.
    if (!start.isEmpty()) {
        retype(b.control<QDoubleSpinBox>("Startmm"), QStringLiteral("5"));
        retype(b.control<QDoubleSpinBox>("Startmm"), start);
    }
    if (!speed.isEmpty()) {
        retype(b.control<QSpinBox>("Velocity"), QStringLiteral("5"));
        retype(b.control<QSpinBox>("Velocity"), speed);
    }
    b.control<QPushButton>("ParmsOK")->click();
    QVERIFY(b.settled());
    QFETCH(int, startWritten);
    QFETCH(int, velocityWritten);
    QCOMPARE(b.sent(), QStringList{Read} + written(startWritten, true, false, false, 2500, velocityWritten));
}

void TestParmsEdit::readFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("refused") << "refused";
    QTest::newRow("no reply") << "silent";
    QTest::newRow("no result") << "noresult";
}

void TestParmsEdit::readFails()
{
    QFETCH(QString, how);
    Bench b;
    QVERIFY2(b.sim.ok(), qPrintable(b.sim.error()));
    // Sent on the Bench's own session before the dialog exists, so the dialog's read is refused.
    if (how == QLatin1String("refused"))
        b.client->send(QStringLiteral("CMD:D#")); // logged out: every request is refused
    else
        b.sim->setFault(how);
    ParmsEdit &d = b.open();

    QVERIFY(!d.parametersRead());
    QCOMPARE(b.sent(), QStringList{Read});
    // With no successful read, the record is left at zero.
    QCOMPARE(d.parameters().StartDelay, 0); // nothing read, nothing held
    QCOMPARE(b.control<QLineEdit>("Encoder")->text(), QString());
    for (QRadioButton *r : d.findChildren<QRadioButton *>())
        QVERIFY2(!r->isChecked(), qPrintable(r->objectName()));
    // OK is disabled, so no write can carry values that were never read.
    QVERIFY(!b.control<QPushButton>("ParmsOK")->isEnabled());

    // Should it be shown all the same, OK writes nothing.
    b.sim->setFault(QString());
    d.show();
    // Return in the encoder would press the default button, but it is disabled.
    QTest::keyClick(b.control<QLineEdit>("Encoder"), Qt::Key_Return);
    QVERIFY(b.settled());
    QCOMPARE(b.sent(), QStringList{Read});
}

namespace {
// The main window logged in to ztsim; modal windows after the login are answered by `after`.
struct Window {
    // The window uses ztsim's settings, or loopback settings if ztsim failed. w's initializer
    // reads sim, which works because sim is declared first. The driver answers the login as "zt"
    // before anything in `after`.
    explicit Window(const QList<ModalDriver::Action> &after = {})
        : w(sim.ok() ? sim.settings() : loopbackSettings()), driver(QList{ModalDriver::login("zt")} + after)
    {
        settle(w); // the search at start
    }
    bool logIn()
    {
        // Settles before and after the Connect click, so the driver has answered the login before
        // the connection is checked.
        settle(w);
        child<QPushButton>(w, "Connect")->click();
        return settle(w) && w.isConnected();
    }
    // Every ParmsEdit window the driver saw; other modal windows are left out.
    QList<Seen> dialogs() const
    {
        QList<Seen> out;
        for (const Seen &s : driver.seen) {
            if (s.kind == QLatin1String("ParmsEdit"))
                out << s;
        }
        return out;
    }
    Sim sim;
    Dravolink::Dravolink1 w;
    ModalDriver driver;
};
} // namespace

void TestParmsEdit::fromTheWindow()
{
    bool centred = false;
    // Runs while the dialog is open modally. It measures centring over the window within 2 pixels,
    // sets the start to 0.29 (written as 29) and chooses Position, then presses OK.
    Window s({ModalDriver::on(QStringLiteral("ParmsEdit"), [&](QWidget *d) {
        const QPoint offset = d->frameGeometry().center() - d->parentWidget()->frameGeometry().center();
        centred = offset.manhattanLength() <= 2;
        retype(child<QDoubleSpinBox>(*d, "Startmm"), QStringLiteral("0.29"));
        child<QRadioButton>(*d, "PrintPos")->click();
        child<QPushButton>(*d, "ParmsOK")->click();
    })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    auto *button = child<QPushButton>(s.w, "ParmsBut");
    QCOMPARE(button->text(), QStringLiteral("Set Parameters"));

    // Polls go on during the dialog, so the comparison below drops them.
    const qsizetype before = s.sim->requests().size();
    button->click();
    QVERIFY(settle(s.w));

    QCOMPARE(s.dialogs().size(), 1);
    QCOMPARE(s.dialogs().at(0).title, QStringLiteral("Parameters"));
    QVERIFY(centred);
    QCOMPARE(withoutPolls(s.sim.requestsFrom(before)), QStringList{Read} + written(29, true, false, true, 2500, 30));
    QCOMPARE(s.sim->parameters().startDelay, 29);
    QCOMPARE(s.sim->parameters().fireMode, 1);
    QVERIFY(s.driver.boxes().isEmpty());
    QVERIFY(s.w.isConnected());
    // Opening and closing the dialog leaves the link up and polling running.
    QVERIFY(s.w.pollingActive());
}

void TestParmsEdit::windowReadRefused()
{
    Window s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    // A logout sent through the command table: from then on the controller refuses every request.
    child<QComboBox>(s.w, "CmdListBox")->setItemText(4, QStringLiteral("CMD:D#"));
    child<QComboBox>(s.w, "CmdBox")->setCurrentIndex(4);
    QVERIFY(settle(s.w)); // the logout is answered before the read goes out
    QVERIFY(s.driver.boxes().isEmpty());

    const qsizetype before = s.sim->requests().size();
    child<QPushButton>(s.w, "ParmsBut")->click();
    QVERIFY(settle(s.w));

    // Only the read goes out. With it refused, the window shows its own message and no dialog
    // opens.
    QCOMPARE(withoutPolls(s.sim.requestsFrom(before)), QStringList{Read});
    QVERIFY(s.dialogs().isEmpty());
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("Parameters"));
    QCOMPARE(s.driver.boxes().at(0).text, QStringLiteral("The controller did not give its print parameters."));
    // A refusal is still an answer, so the link stays up.
    QVERIFY(s.w.isConnected());
}

void TestParmsEdit::windowReadLost()
{
    Window s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    // With no reply to the read, the window treats the link as lost: it disconnects and shows no
    // dialog.
    s.sim->setFault(QStringLiteral("silent"));
    const qsizetype before = s.sim->requests().size();
    child<QPushButton>(s.w, "ParmsBut")->click();
    QVERIFY(settle(s.w));

    QCOMPARE(withoutPolls(s.sim.requestsFrom(before)), QStringList{Read});
    QVERIFY(s.dialogs().isEmpty());
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("Connection lost"));
    QVERIFY(!s.w.isConnected());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Disconnected"));
}

void TestParmsEdit::linkLostWhileOpen()
{
    // The handler needs the Window, which does not exist yet when the handler is built. The
    // pointer is set right after construction, before any dialog can open.
    Window *session = nullptr;
    bool closedByWindow = false;
    Window s({ModalDriver::on(QStringLiteral("ParmsEdit"), [&](QWidget *d) {
        retype(child<QDoubleSpinBox>(*d, "Startmm"), QStringLiteral("3"));
        // The status poll, which goes on while the dialog is open, finds the controller gone;
        // the driver answers the box it shows over the dialog.
        session->sim->setFault(QStringLiteral("close"));
        // Waits at most 10 s, in 10 ms steps, for the poll to find ztsim gone.
        QDeadlineTimer bound(10000);
        while (session->w.isConnected() && !bound.hasExpired())
            QTest::qWait(10);
        // Read inside the handler, while the dialog would otherwise still be up.
        closedByWindow = !d->isVisible();
    })});
    session = &s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());

    const qsizetype before = s.sim->requests().size();
    child<QPushButton>(s.w, "ParmsBut")->click();
    QVERIFY(settle(s.w));

    QCOMPARE(s.dialogs().size(), 1);
    QVERIFY(!s.w.isConnected());
    // A dialog on a closed link could only fail: the window closes it as it disconnects.
    QVERIFY(closedByWindow);
    const QList<Seen> boxes = s.driver.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Connection lost"));
    // Polls up to the one that found it gone, then nothing.
    QCOMPARE(withoutPolls(s.sim.requestsFrom(before)), QStringList{Read});
    // The 3 mm typed in the dialog was never written.
    QCOMPARE(s.sim->parameters().startDelay, 1250);
}

int main(int argc, char **argv)
{
    // TestSupport::run runs the TestParmsEdit slots with the program's arguments.
    return TestSupport::run<TestParmsEdit>(argc, argv);
}

#include "test_parms_edit.moc"
