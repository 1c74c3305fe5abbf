#include "app/main_window/password_ctrl.h"

#include "app/widgets/enter_presses_button.h"
#include "object_edit/value_label.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>

namespace Dravolink {

PasswordCtrl::PasswordCtrl(const QString &status, QString &password, QWidget *parent)
    : QDialog(parent)
    , ZTPassword(password)
{
    setObjectName(QStringLiteral("PasswordCtrl"));
    setWindowTitle(tr("ZT Login"));

    label1 = new QLabel(tr("Password:"), this);
    label1->setObjectName(QStringLiteral("label1"));
    PasswordIn = new QLineEdit(this);
    PasswordIn->setObjectName(QStringLiteral("PasswordIn"));
    PasswordIn->setAccessibleName(tr("Password"));
    // Whoever stands behind the operator must not read the password off the screen.
    PasswordIn->setEchoMode(QLineEdit::Password);
    label1->setBuddy(PasswordIn);

    PasswordOk = new QPushButton(tr("Ok"), this);
    PasswordOk->setObjectName(QStringLiteral("PasswordOk"));
    PasswordCancel = new QPushButton(tr("Cancel"), this);
    PasswordCancel->setObjectName(QStringLiteral("PasswordCancel"));
    // No default button: Enter in the password box means Ok, on a focused button that button.
    for (QPushButton *button : {PasswordOk, PasswordCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    PasswordStatus = new QStatusBar(this);
    PasswordStatus->setObjectName(QStringLiteral("PasswordStatus"));
    PasswordStatus->setSizeGripEnabled(false);
    statusLabel = new QLabel(status, PasswordStatus);
    ObjectEdit::makeValueLabel(statusLabel, tr("Login status"));
    PasswordStatus->addWidget(statusLabel, 1);

    // Room for a typical password without scrolling, whatever the font.
    PasswordIn->setMinimumWidth(fontMetrics().averageCharWidth() * 28);

    // Some styles (and the offscreen platform) report next to no margin; a dialog still
    // wants air around its controls, scaled with the font.
    const int unit = fontMetrics().height();
    const int margin = qMax(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), unit);
    const int spacing = qMax(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing), unit / 2);

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(spacing);
    form->addRow(label1, PasswordIn);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(spacing);
    buttons->addStretch(1);
    buttons->addWidget(PasswordOk);
    buttons->addWidget(PasswordCancel);
    auto *body = new QVBoxLayout;
    body->setSpacing(unit);
    body->addLayout(form);
    body->addStretch(1);
    body->addLayout(buttons);
    body->setContentsMargins(margin, margin, margin, margin);
    // The status bar spans the dialog's foot, as in a main window.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(PasswordStatus);
    statusLabel->setContentsMargins(spacing / 2, 0, 0, 0);

    connect(PasswordOk, &QPushButton::clicked, this, &PasswordCtrl::PasswordOk_Click);
    connect(PasswordCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(PasswordIn, &QLineEdit::returnPressed, this, &PasswordCtrl::PasswordIn_KeyPress);
    EnterPressesButton::install(this);

    PasswordIn->setFocus();
}

QString PasswordCtrl::statusText() const
{
    return statusLabel->text();
}

void PasswordCtrl::PasswordOk_Click()
{
    ZTPassword = PasswordIn->text();
    accept();
}

void PasswordCtrl::PasswordIn_KeyPress()
{
    PasswordOk->click();
}

void PasswordCtrl::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace Dravolink
