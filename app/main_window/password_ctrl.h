#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace Dravolink {

// The login dialog: collects the controller password, checks nothing and sends nothing.
// The password it hands on lives with its owner (one per program), so that a later
// dialog can leave the last confirmed password in place when it is cancelled.
class PasswordCtrl : public QDialog
{
    Q_OBJECT

public:
    PasswordCtrl(const QString &status, QString &ZTPassword, QWidget *parent = nullptr);

    QString statusText() const;

protected:
    // Escape must not close the login: only Ok, Cancel and the close box do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void PasswordOk_Click();
    void PasswordIn_KeyPress();

    QString &ZTPassword;
    QLabel *label1 = nullptr;
    QLineEdit *PasswordIn = nullptr;
    QPushButton *PasswordOk = nullptr;
    QPushButton *PasswordCancel = nullptr;
    QStatusBar *PasswordStatus = nullptr;
    QLabel *statusLabel = nullptr;
};

} // namespace Dravolink
