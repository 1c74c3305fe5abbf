#include "object_edit/editor_dialog.h"

#include "object_edit/form_parts.h"

#include "devices/decimal.h"
#include "devices/protocol.h"

#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <limits>

namespace ObjectEdit {

BusyDialog::BusyDialog(QDialog *dialog) : d(dialog)
{
    d->setCursor(Qt::BusyCursor);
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

EditorDialog::EditorDialog(Devices::ObjectKind kind, qint32 Index, Devices::SessionClient &Session, const char *formName,
                           QWidget *parent)
    : QDialog(parent, Form::FixedDialog)
    , ObjectNumber(Index)
    , session(Session)
    , objectKind(kind)
{
    setObjectName(QLatin1String(formName));
    setWindowTitle(QLatin1String(formName));
    setModal(true);
    setSizeGripEnabled(false);
}

bool EditorDialog::readObject()
{
    const qint32 kind = Devices::kindNumber(objectKind);
    const qint32 number = ObjectNumber;
    const auto read = session.await([kind, number](Devices::ControllerSession &s) { return s.readObject(kind, number); });
    readOk = read && read->ok();
    if (readOk)
        record = read->value();
    else if (read)
        keepIfLost(read->error());
    return readOk;
}

Devices::ZT::systime_type EditorDialog::controllerClock() const
{
    const auto status = session.session()->known().status;
    return status ? status->sysTime : Devices::ZT::systime_type();
}

void EditorDialog::writeObject()
{
    const qint32 kind = Devices::kindNumber(objectKind);
    const qint32 number = ObjectNumber;
    std::optional<Devices::Outcome<void>> answer;
    {
        const BusyDialog busy(this);
        answer = session.await([kind, number, object = record](Devices::ControllerSession &s) {
            return s.writeObject(kind, number, object);
        });
    }
    if (!answer)
        return; // given up: the window has let go of the controller
    const Devices::Outcome<void> &written = *answer;
    if (!written && !keepIfLost(written.error())) {
        QMessageBox box(QMessageBox::Warning, tr("Object not written"), Devices::describe(written.error()),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

bool EditorDialog::keepIfLost(const Devices::LinkError &error)
{
    if (!error.linkLost())
        return false;
    if (!lost)
        lost = error;
    return true;
}

void EditorDialog::takeFailure(const EditorDialog &inner)
{
    if (inner.lost)
        keepIfLost(*inner.lost);
}

void EditorDialog::fixSize()
{
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool EditorDialog::sendable(QWidget *field, const QString &fieldName, const QString &text)
{
    const QString problem = Devices::Protocol::unsendableText(text);
    if (problem.isEmpty())
        return true;
    refuse(field, tr("The %1 cannot be sent as typed. %2 Nothing was sent.").arg(fieldName, problem));
    return false;
}

Form::Buttons EditorDialog::acceptCancel(const char *cancelName, const char *okName)
{
    const Form::Buttons buttons = Form::cancelOkRow(this, cancelName, okName);
    buttons.ok->setDefault(true);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

void EditorDialog::refuse(QWidget *field, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
    if (field)
        field->setFocus();
}

std::optional<qint32> EditorDialog::int32Field(QLineEdit *box, const QString &boxName)
{
    if (const std::optional<qint32> value = Devices::parseInt32(box->text().trimmed()))
        return value;
    refuse(box, tr("\"%1\" must be a whole number from %2 to %3. Nothing was sent.")
                    .arg(boxName)
                    .arg(std::numeric_limits<qint32>::min())
                    .arg(std::numeric_limits<qint32>::max()));
    return std::nullopt;
}

} // namespace ObjectEdit
