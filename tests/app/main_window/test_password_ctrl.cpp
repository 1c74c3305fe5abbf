// The login dialog: what it shows, what it hands on, and which keys close it.
#include "app/main_window/password_ctrl.h"
#include "tests/common/test_main.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>

using Dravolink::PasswordCtrl;

// Each slot builds its own PasswordCtrl over a local QString. The slots with a _data partner run
// once per row that the partner adds.
class TestPasswordCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void confirm_data();
    void confirm();
    void cancelKeepsEarlierPassword_data();
    void cancelKeepsEarlierPassword();
    void escapeDoesNothing();
    void reshownDialogKeepsText();
};

namespace {
// Looks the password field up by its object name, so every test depends on the dialog naming it
// PasswordIn.
QLineEdit *box(PasswordCtrl &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("PasswordIn"));
}
// Takes a plain C string so callers can pass "PasswordOk" or "PasswordCancel" directly.
QPushButton *button(PasswordCtrl &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Runs the dialog modally; `act` drives it once it is up. The result, or -1 when the
// dialog was not the active modal window.
int runModal(PasswordCtrl &dialog, const std::function<void()> &act)
{
    // Set inside the timer, so -1 from runModal means the dialog was not the active modal window
    // when `act` ran.
    bool reached = false;
    // A zero-delay timer fires only once exec() below has started its event loop, so `act` runs
    // while the dialog is modal. With the dialog as context, the call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, [&] {
        reached = QApplication::activeModalWidget() == &dialog;
        act();
        // Whatever `act` left open must not hang the test.
        if (dialog.isVisible())
            QTimer::singleShot(0, &dialog, [&] { dialog.done(-2); });
    });
    // Blocks until something calls accept, reject or done. If `act` leaves the dialog open, the
    // follow-up timer ends it with -2.
    const int result = dialog.exec();
    return reached ? result : -1;
}

// Ends the dialog as the operator would: "click Ok", "click Cancel", "close box", or a key
// ("Return" or keypad "Enter") on a focused control ("in box", "on Ok", "on Cancel").
void press(PasswordCtrl &dialog, const QString &how)
{
    // Mouse-style endings come first. Every other string is read as a key name followed by a
    // target.
    if (how == QLatin1String("click Ok"))
        return button(dialog, "PasswordOk")->click();
    if (how == QLatin1String("click Cancel"))
        return button(dialog, "PasswordCancel")->click();
    if (how == QLatin1String("close box")) {
        dialog.close();
        return;
    }
    // Strings starting with "Enter" mean the keypad key; "Return..." means the main key.
    const bool keypad = how.startsWith(u"Enter");
    // "in box" matches neither suffix below, so it keeps the password field as its target.
    QWidget *target = box(dialog);
    if (how.endsWith(u"on Ok"))
        target = button(dialog, "PasswordOk");
    else if (how.endsWith(u"on Cancel"))
        target = button(dialog, "PasswordCancel");
    // Focus is moved first so the key arrives at a focused control, as it would from the operator.
    target->setFocus();
    // For example, "Enter on Cancel" sends Key_Enter with KeypadModifier to the Cancel button.
    QTest::keyClick(target, keypad ? Qt::Key_Enter : Qt::Key_Return,
                    keypad ? Qt::KeypadModifier : Qt::NoModifier);
}
} // namespace

void TestPasswordCtrl::initialState()
{
    QString password = QStringLiteral("earlier");
    // The dialog gets the status text to show and a reference to the caller's password. The
    // reference is written only on acceptance.
    PasswordCtrl dialog(QStringLiteral("Password error"), password);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZT Login"));
    QCOMPARE(dialog.statusText(), QStringLiteral("Password error"));
    QVERIFY(dialog.findChild<QStatusBar *>(QStringLiteral("PasswordStatus"))->isSizeGripEnabled() == false);
    QCOMPARE(box(dialog)->text(), QString());
    QCOMPARE(box(dialog)->echoMode(), QLineEdit::Password);
    // QTRY retries because focus settles only after the show has been processed by the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), box(dialog));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label1"))->text(), QStringLiteral("Password:"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label1"))->buddy(), box(dialog));
    QCOMPARE(button(dialog, "PasswordOk")->text(), QStringLiteral("Ok"));
    QCOMPARE(button(dialog, "PasswordCancel")->text(), QStringLiteral("Cancel"));
    // Neither button is the default, yet confirm still expects Return in the field to accept.
    QVERIFY(!button(dialog, "PasswordOk")->isDefault());
    QVERIFY(!button(dialog, "PasswordCancel")->isDefault());
    // A screen reader hears why the login is asked, not a fixed name in its place.
    auto *status = dialog.findChild<QStatusBar *>(QStringLiteral("PasswordStatus"))->findChild<QLabel *>();
    // The label inside the status bar is asked for its accessible name and description.
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(status);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Password error"));
    QCOMPARE(heard->text(QAccessible::Description), QStringLiteral("Login status"));
    QCOMPARE(QAccessible::queryAccessibleInterface(button(dialog, "PasswordOk"))->text(QAccessible::Name),
             QStringLiteral("Ok"));
    // A new dialog never shows an earlier password.
    QCOMPARE(password, QStringLiteral("earlier"));
}

// The empty rows prove that accepting with nothing typed still overwrites the earlier value with
// an empty string.
void TestPasswordCtrl::confirm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::newRow("Ok") << "zt" << "click Ok";
    QTest::newRow("Enter") << "zt" << "Return in box";
    QTest::newRow("keypad Enter") << "zt" << "Enter in box";
    QTest::newRow("Enter on Ok") << "zt" << "Return on Ok";
    QTest::newRow("empty by Ok") << "" << "click Ok";
    QTest::newRow("empty by Enter") << "" << "Return in box";
}

void TestPasswordCtrl::confirm()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    // Starting from "earlier" makes any overwrite visible, including the one by an empty string.
    QString password = QStringLiteral("earlier");
    PasswordCtrl dialog(QStringLiteral("..."), password);
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(box(dialog), typed);
        press(dialog, how);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(password, typed);
}

void TestPasswordCtrl::cancelKeepsEarlierPassword_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "click Cancel";
    QTest::newRow("Enter on Cancel") << "Return on Cancel";
    QTest::newRow("keypad Enter on Cancel") << "Enter on Cancel";
    QTest::newRow("close box") << "close box";
}

// "other" is typed before each way of cancelling. The caller's string must still read "earlier"
// afterwards.
void TestPasswordCtrl::cancelKeepsEarlierPassword()
{
    QFETCH(QString, how);
    QString password = QStringLiteral("earlier");
    PasswordCtrl dialog(QStringLiteral("..."), password);
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(box(dialog), QStringLiteral("other"));
        press(dialog, how);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(password, QStringLiteral("earlier"));
}

// Escape is sent both to the field and to the dialog. The dialog must stay open, and Ok afterwards
// still hands on "zt".
void TestPasswordCtrl::escapeDoesNothing()
{
    QString password;
    PasswordCtrl dialog(QStringLiteral("..."), password);
    bool stillOpen = false;
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(box(dialog), QStringLiteral("zt"));
        QTest::keyClick(box(dialog), Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Sampled before Ok is clicked, since the click closes the dialog.
        stillOpen = dialog.isVisible();
        button(dialog, "PasswordOk")->click();
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(password, QStringLiteral("zt"));
}

// The same dialog object is executed twice. The second run starts with the text accepted by the
// first.
void TestPasswordCtrl::reshownDialogKeepsText()
{
    QString password;
    PasswordCtrl dialog(QStringLiteral("..."), password);
    QCOMPARE(runModal(dialog, [&] {
                 QTest::keyClicks(box(dialog), QStringLiteral("typed once"));
                 button(dialog, "PasswordOk")->click();
             }),
             int(QDialog::Accepted));
    QString shownAgain;
    // The second run only reads the field and cancels. The password therefore keeps "typed once",
    // and the status text is unchanged.
    QCOMPARE(runModal(dialog, [&] {
                 shownAgain = box(dialog)->text();
                 button(dialog, "PasswordCancel")->click();
             }),
             int(QDialog::Rejected));
    QCOMPARE(shownAgain, QStringLiteral("typed once"));
    QCOMPARE(dialog.statusText(), QStringLiteral("..."));
    QCOMPARE(password, QStringLiteral("typed once"));

    // Saves an image of the dialog after both runs, at the path TestSupport gives for this name.
    dialog.grab().save(TestSupport::screenshotPath(QStringLiteral("dravolink_login.png")));
}

// TestSupport::run creates and runs TestPasswordCtrl with the command-line arguments.
int main(int argc, char **argv)
{
    return TestSupport::run<TestPasswordCtrl>(argc, argv);
}

#include "test_password_ctrl.moc"
