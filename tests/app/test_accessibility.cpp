// The main window as a screen reader and a keyboard user meet it: what its accessible tree
// says of the values it shows and of its buttons, what Enter on a focused button does, and
// that a value written again unchanged costs no repaint.
#include "app/main_window/dravolink1.h"
#include "object_edit/value_label.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

using namespace WindowTest;
using Dravolink::Dravolink1;

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }
    void valuesAreHeard();
    void emptyValuesHaveNames();
    void commandBoxHasItsOwnName();
    void buttonsAreKnownByTheirCaption();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void unchangedValueIsNotWritten();
    void pollsRepaintOnlyWhatChanged();
};

namespace {

// A controller clock that stands still, at a minute other than 0.
const QDateTime StillClock(QDate(2024, 5, 6), QTime(7, 8, 9));

QString accessible(QWidget *w, QAccessible::Text what)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(what) : QStringLiteral("<no accessible interface>");
}

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

Dravolink::Settings stillClock(Sim &sim)
{
    sim->setClock(StillClock);
    return sim.settings();
}

// A window shown and connected over TCP to `sim`, whose clock stands still.
struct Connected {
    Dravolink1 w;
    ModalDriver driver{{ModalDriver::login(QStringLiteral("zt"))}};
    explicit Connected(Sim &sim) : w(stillClock(sim))
    {
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return;
        settle(w);
        child<QPushButton>(w, "Connect")->click();
        settle(w);
    }
    // Connected, and the first poll has filled the status panels.
    bool ok()
    {
        return w.isConnected() && QTest::qWaitFor([this] {
            return panel(w, "PrinterStatus") == QLatin1String("printer inactive") && !panel(w, "SysTime").isEmpty();
        });
    }
};

} // namespace

void TestAccessibility::valuesAreHeard()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Connected c(sim);
    QVERIFY(c.ok());
    Dravolink1 &w = c.w;

    // Start printing from a second link so that the print count shows.
    SideLink side(sim);
    QCOMPARE(side.send(QStringLiteral("CMD:R#")), 0);
    QTRY_VERIFY(!panel(w, "PrintCounter").isEmpty());

    const auto &version = w.controller().session()->known().identity.value_or(Devices::ControllerSession::Identity()).version;
    const struct {
        const char *name;
        QString meaning;
        QString shown; // what the controller gave, where the test knows it
    } values[] = {
        {"ReleaseLabel", QStringLiteral("Release"), version.release},
        {"uPVersionLabel", QStringLiteral("uP version"), version.uPVersion},
        {"FPGAVersionLabel", QStringLiteral("FPGA version"), version.FPGAVersion},
        {"EnetVersionLabel", QStringLiteral("Enet version"), version.enetVersion},
        {"ConnectStat", QStringLiteral("Connection state"), QStringLiteral("Connected")},
        {"PrinterStatus", QStringLiteral("Printer state"), QStringLiteral("printer active")},
        {"PrintCounter", QStringLiteral("Print count"), QString()},
        {"SysTime", QStringLiteral("Controller time"), QString()},
    };
    for (const auto &v : values) {
        auto *label = child<QLabel>(w, v.name);
        if (!v.shown.isEmpty())
            QTRY_COMPARE(label->text(), v.shown);
        // Read at once: what a screen reader hears is what the label shows at that moment.
        const QString shown = label->text();
        QVERIFY2(!shown.isEmpty(), v.name);
        QCOMPARE(accessible(label, QAccessible::Name), shown);
        QCOMPARE(accessible(label, QAccessible::Description), v.meaning);
    }

    // A value that changes is heard as it is now.
    auto *counter = child<QLabel>(w, "PrintCounter");
    const QString before = counter->text();
    QTRY_VERIFY(counter->text() != before && !counter->text().isEmpty());
    const QString now = counter->text();
    QCOMPARE(accessible(counter, QAccessible::Name), now);

    // Controller texts are shown as they stand, never taken for markup.
    for (const char *name : {"ReleaseLabel", "ConnectStat", "PrintCounter"})
        QCOMPARE(child<QLabel>(w, name)->textFormat(), Qt::PlainText);
}

// Before a connection the version labels are empty: each is known by its meaning, not by its
// group's title.
void TestAccessibility::emptyValuesHaveNames()
{
    Dravolink1 w(WindowTest::loopbackSettings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char *name;
        QString meaning;
    } empty[] = {{"ReleaseLabel", QStringLiteral("Release")},
                 {"uPVersionLabel", QStringLiteral("uP version")},
                 {"FPGAVersionLabel", QStringLiteral("FPGA version")},
                 {"EnetVersionLabel", QStringLiteral("Enet version")},
                 {"PrinterStatus", QStringLiteral("Printer state")},
                 {"PrintCounter", QStringLiteral("Print count")},
                 {"SysTime", QStringLiteral("Controller time")}};
    for (const auto &e : empty) {
        auto *label = child<QLabel>(w, e.name);
        QCOMPARE(label->text(), QString());
        QCOMPARE(accessible(label, QAccessible::Name), e.meaning);
    }
    // Once it holds a value, the value is its name; emptied, its meaning again.
    auto *release = child<QLabel>(w, "ReleaseLabel");
    ObjectEdit::showValue(release, QStringLiteral("2.1"));
    QCOMPARE(accessible(release, QAccessible::Name), QStringLiteral("2.1"));
    ObjectEdit::showValue(release, QString());
    QCOMPARE(accessible(release, QAccessible::Name), QStringLiteral("Release"));
}

// No label stands beside the command box: it is heard by its own name, its entry as its value,
// and its list and line edit stay reachable as on any combo box.
void TestAccessibility::commandBoxHasItsOwnName()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Connected c(sim);
    QVERIFY(c.ok());
    auto *box = child<QComboBox>(c.w, "CmdBox");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Command"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Select command..."));
    QVERIFY(iface->state().editable);
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(0)->object(), box->view());
    QCOMPARE(iface->child(1)->role(), QAccessible::EditableText);
    QCOMPARE(iface->indexOfChild(iface->child(1)), 1);

    // Its popup opens and closes by its action, as a screen reader works it.
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(iface->state().expanded);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(!box->view()->isVisible());

    // Typed over: the name stays, the value is what the box shows.
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Sto"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Command"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Sto"));
    // Other boxes keep Qt's own interface: their entry is their name.
    auto *files = child<QComboBox>(c.w, "PrintFiles");
    QCOMPARE(accessible(files, QAccessible::Name), files->currentText());
}

void TestAccessibility::buttonsAreKnownByTheirCaption()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Connected c(sim);
    QVERIFY(c.ok());
    auto *connectBut = child<QPushButton>(c.w, "Connect");
    QCOMPARE(connectBut->text(), QStringLiteral("Disconnect"));
    QCOMPARE(accessible(connectBut, QAccessible::Name), QStringLiteral("Disconnect"));
    for (const char *name : {"ObjectEdit", "ParmsBut", "RunExample"}) {
        auto *button = child<QPushButton>(c.w, name);
        QCOMPARE(accessible(button, QAccessible::Name), button->text());
    }

    connectBut->click();
    QVERIFY(settle(c.w));
    QVERIFY(!c.w.isConnected());
    QCOMPARE(accessible(connectBut, QAccessible::Name), QStringLiteral("Connect"));
    QCOMPARE(accessible(child<QLabel>(c.w, "ConnectStat"), QAccessible::Name), QStringLiteral("Disconnected"));
}

void TestAccessibility::enterPressesFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void TestAccessibility::enterPressesFocusedButton()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Dravolink1 w(sim.settings());
    QVERIFY(settle(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *connectBut = child<QPushButton>(w, "Connect");
    ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});

    // Enter on "Connect": the login comes up and the window connects.
    connectBut->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), connectBut);
    QTest::keyClick(connectBut, Qt::Key(key), modifiers);
    QVERIFY(settle(w));
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen.first().kind, QStringLiteral("login"));
    QVERIFY(w.isConnected());

    // Enter on "Disconnect": the logout goes out and the window lets go.
    // The login dialog has gone; the window is the active one again.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    connectBut->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), connectBut);
    const qsizetype before = sim->requests().size();
    QTest::keyClick(connectBut, Qt::Key(key), modifiers);
    QVERIFY(settle(w));
    QVERIFY(!w.isConnected());
    QVERIFY2(sim.requestsFrom(before).contains(QStringLiteral("tcp CMD:D#")),
             qPrintable(sim.requestsFrom(before).join(u' ')));
    QCOMPARE(connectBut->text(), QStringLiteral("Connect"));

    // Enter with Ctrl is no press: nothing comes up.
    connectBut->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), connectBut);
    QTest::keyClick(connectBut, Qt::Key(key), modifiers | Qt::ControlModifier);
    QVERIFY(settle(w));
    QCOMPARE(driver.seen.size(), 1);
    QVERIFY(!w.isConnected());
}

void TestAccessibility::unchangedValueIsNotWritten()
{
    QWidget window;
    auto *label = new QLabel(&window);
    ObjectEdit::makeValueLabel(label, QStringLiteral("Print count"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter(label);
    const auto paintsAfter = [&](const QString &text, bool changes) {
        QCOMPARE(ObjectEdit::showValue(label, text), changes);
        QCoreApplication::processEvents();
    };

    // Each change is painted once all pending events ran; a write of the same text, or the
    // clearing of an empty label, is not.
    int painted = counter.paints;
    paintsAfter(QStringLiteral("17"), true);
    QCOMPARE(counter.paints, painted + 1);
    QCOMPARE(accessible(label, QAccessible::Name), QStringLiteral("17"));
    QCOMPARE(accessible(label, QAccessible::Description), QStringLiteral("Print count"));

    painted = counter.paints;
    paintsAfter(QStringLiteral("17"), false);
    QCOMPARE(counter.paints, painted);

    paintsAfter(QString(), true);
    QCOMPARE(counter.paints, painted + 1);
    painted = counter.paints;
    paintsAfter(QString(), false);
    QCOMPARE(counter.paints, painted);
    QCOMPARE(label->text(), QString());
}

void TestAccessibility::pollsRepaintOnlyWhatChanged()
{
    Sim sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    // The clock stands still: the time panel has no reason to change either.
    Connected c(sim);
    QVERIFY(c.ok());
    Dravolink1 &w = c.w;
    QCoreApplication::processEvents();

    PaintCounter printerStatus(child<QLabel>(w, "PrinterStatus"));
    PaintCounter printCounter(child<QLabel>(w, "PrintCounter"));
    PaintCounter sysTime(child<QLabel>(w, "SysTime"));
    // Several polls, each with the same answer.
    const auto polls = [&] { return sim->requests().count(QStringLiteral("tcp REQ:status#")); };
    const qsizetype start = polls();
    QTRY_VERIFY(polls() >= start + 5);
    QCoreApplication::processEvents();
    QCOMPARE(printerStatus.paints, 0);
    QCOMPARE(printCounter.paints, 0);
    QCOMPARE(sysTime.paints, 0);

    // Printing: the state changes once, the count with each print.
    SideLink side(sim);
    QCOMPARE(side.send(QStringLiteral("CMD:R#")), 0);
    QTRY_COMPARE(panel(w, "PrinterStatus"), QStringLiteral("printer active"));
    QTRY_VERIFY(printCounter.paints > 0);
    const int printingPolls = int(polls());
    QTRY_VERIFY(polls() >= printingPolls + 5);
    QCoreApplication::processEvents();
    QCOMPARE(printerStatus.paints, 1);
    QCOMPARE(sysTime.paints, 0);
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestAccessibility>(argc, argv);
}

#include "test_accessibility.moc"
