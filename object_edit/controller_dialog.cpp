/*
 * Shared parts of the controller dialogs: construction as a fixed modal dialog, keeping the first
 * link-ending failure, refusing an entry with a warning box, and asking a change's reason.
 * BusyDialog disables a dialog's buttons for the span of one exchange.
 */
#include "object_edit/controller_dialog.h"

#include "object_edit/form_parts.h"

#include <QLineEdit>
#include <QMessageBox>

namespace ObjectEdit {

ControllerDialog::ControllerDialog(Devices::SessionClient &Session, const char *formName, QWidget *parent)
    : QDialog(parent, Form::FixedDialog), session(Session)
{
    setObjectName(QLatin1String(formName));
    setModal(true);
    setSizeGripEnabled(false);
}

bool ControllerDialog::keepIfLost(const Devices::LinkError &error)
{
    if (!error.linkLost())
        return false;
    // Only the first failure that ends the link is kept; later ones do not replace it.
    if (!lost)
        lost = error;
    return true;
}

void ControllerDialog::refuse(QWidget *field, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
    if (field)
        field->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}

std::optional<QString> ControllerDialog::reasonForChange()
{
    // Without an asker the reason is "", not none, so the change goes ahead.
    return askReason ? askReason(this) : QString();
}

BusyDialog::BusyDialog(QDialog *dialog) : d(dialog)
{
    d->setCursor(Qt::BusyCursor);
    // Only buttons enabled now are disabled and listed, so already disabled ones stay disabled
    // afterwards.
    for (QPushButton *button : d->findChildren<QPushButton *>()) {
        if (button->isEnabled()) {
            button->setEnabled(false);
            disabled.append(button);
        }
    }
}

BusyDialog::~BusyDialog()
{
    for (const QPointer<QPushButton> &button : std::as_const(disabled)) {
        if (button)
            button->setEnabled(true);
    }
    if (d)
        d->unsetCursor();
}

} // namespace ObjectEdit
