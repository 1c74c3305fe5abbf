// The login dialog: what it shows, what it hands on, and which keys close it.
#include "app/password_ctrl.h"
#include "tests/common/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>

using Dravolink::PasswordCtrl;

// Each slot builds its own dialog around a local password string and checks what it holds after
// the dialog closes.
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
// Finds the password field by its object name.
QLineEdit *box(PasswordCtrl &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("PasswordIn"));
}
QPushButton *button(PasswordCtrl &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Runs the dialog modally; `act` drives it once it is up. The result, or -1 when the
// dialog was not the active modal window.
int runModal(PasswordCtrl &dialog, const std::function<void()> &act)
{
    // Becomes true only if the dialog was the active modal widget when the queued call ran.
    bool reached = false;
    // A zero-delay timer fires only once exec has started its event loop, so act runs while the
    // dialog is modal.
    QTimer::singleShot(0, &dialog, [&] {
        reached = QApplication::activeModalWidget() == &dialog;
        act();
        // Whatever `act` left open must not hang the test.
        if (dialog.isVisible())
            QTimer::singleShot(0, &dialog, [&] { dialog.done(-2); });
    });
    // exec blocks until the dialog closes and returns Accepted, Rejected or -2 from the fallback
    // above.
    const int result = dialog.exec();
    // -1 makes every comparison with Accepted or Rejected fail when the dialog never became modal.
    return reached ? result : -1;
}
} // namespace

void TestPasswordCtrl::initialState()
{
    // A password is set beforehand, so the test can show that it is neither shown in the box nor
    // changed.
    QString password = QStringLiteral("earlier");
    PasswordCtrl dialog(QStringLiteral("Password error"), password);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("ZT Login"));
    QCOMPARE(dialog.statusText(), QStringLiteral("Password error"));
    QVERIFY(dialog.findChild<QStatusBar *>(QStringLiteral("PasswordStatus"))->isSizeGripEnabled() == false);
    QCOMPARE(box(dialog)->text(), QString());
    QCOMPARE(box(dialog)->echoMode(), QLineEdit::Password);
    // Focus arrives through events after showing, so the check retries until it holds.
    QTRY_COMPARE(QApplication::focusWidget(), box(dialog));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label1"))->text(), QStringLiteral("Password:"));
    // The buddy makes the label's shortcut move focus to the field.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label1"))->buddy(), box(dialog));
    QCOMPARE(button(dialog, "PasswordOk")->text(), QStringLiteral("Ok"));
    QCOMPARE(button(dialog, "PasswordCancel")->text(), QStringLiteral("Cancel"));
    QVERIFY(!button(dialog, "PasswordOk")->isDefault());
    QVERIFY(!button(dialog, "PasswordCancel")->isDefault());
    // A new dialog never shows an earlier password.
    QCOMPARE(password, QStringLiteral("earlier"));
}

void TestPasswordCtrl::confirm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    // Ok and Enter must both accept and hand on the typed text.
    QTest::newRow("Ok") << "zt" << false;
    QTest::newRow("Enter") << "zt" << true;
    // An empty entry is accepted too, and it replaces the earlier password.
    QTest::newRow("empty by Ok") << "" << false;
    QTest::newRow("empty by Enter") << "" << true;
}

void TestPasswordCtrl::confirm()
{
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QString password = QStringLiteral("earlier");
    PasswordCtrl dialog(QStringLiteral("..."), password);
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(box(dialog), typed);
        if (byEnter)
            QTest::keyClick(box(dialog), Qt::Key_Return);
        else
            button(dialog, "PasswordOk")->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // The string passed in receives the typed text on acceptance, including an empty one.
    QCOMPARE(password, typed);
}

void TestPasswordCtrl::cancelKeepsEarlierPassword_data()
{
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestPasswordCtrl::cancelKeepsEarlierPassword()
{
    QFETCH(bool, byCloseBox);
    QString password = QStringLiteral("earlier");
    PasswordCtrl dialog(QStringLiteral("..."), password);
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(box(dialog), QStringLiteral("other"));
        if (byCloseBox)
            dialog.close();
        else
            button(dialog, "PasswordCancel")->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // Text typed before a rejection is not handed on.
    QCOMPARE(password, QStringLiteral("earlier"));
}

void TestPasswordCtrl::escapeDoesNothing()
{
    QString password;
    PasswordCtrl dialog(QStringLiteral("..."), password);
    bool stillOpen = false;
    const int result = runModal(dialog, [&] {
        QTest::keyClicks(box(dialog), QStringLiteral("zt"));
        // Escape is pressed on the field and then on the dialog itself; neither closes it.
        QTest::keyClick(box(dialog), Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        stillOpen = dialog.isVisible();
        // Ok then ends the modal run, which shows that the dialog was still usable after Escape.
        button(dialog, "PasswordOk")->click();
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(password, QStringLiteral("zt"));
}

void TestPasswordCtrl::reshownDialogKeepsText()
{
    QString password;
    PasswordCtrl dialog(QStringLiteral("..."), password);
    // The same dialog object is run twice, to check what it keeps between runs.
    QCOMPARE(runModal(dialog, [&] {
                 QTest::keyClicks(box(dialog), QStringLiteral("typed once"));
                 button(dialog, "PasswordOk")->click();
             }),
             int(QDialog::Accepted));
    QString shownAgain;
    QCOMPARE(runModal(dialog, [&] {
                 // The field still holds the text typed in the first run.
                 shownAgain = box(dialog)->text();
                 button(dialog, "PasswordCancel")->click();
             }),
             int(QDialog::Rejected));
    QCOMPARE(shownAgain, QStringLiteral("typed once"));
    // The status text given at construction is still shown.
    QCOMPARE(dialog.statusText(), QStringLiteral("..."));
    // Cancelling the second run leaves the password accepted in the first run.
    QCOMPARE(password, QStringLiteral("typed once"));

    dialog.grab().save(QStringLiteral("/tmp/dravolink_login.png"));
}

int main(int argc, char **argv)
{
    // TestSupport::run creates the application and runs the slots above.
    return TestSupport::run<TestPasswordCtrl>(argc, argv);
}

#include "test_password_ctrl.moc"
