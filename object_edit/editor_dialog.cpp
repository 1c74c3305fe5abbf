#include "object_edit/editor_dialog.h"

#include "object_edit/form_parts.h"

#include "devices/decimal.h"
#include "devices/protocol.h"

#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>

#include <limits>

namespace ObjectEdit {

EditorDialog::EditorDialog(Devices::ObjectKind kind, qint32 Index, Devices::ControllerSession &Session, const char *formName,
                           QWidget *parent)
    : QDialog(parent, Form::FixedDialog)
    , ObjectNumber(Index)
    , session(Session)
    , ZT_Device_p(Session.link())
    , objectKind(kind)
{
    setObjectName(QLatin1String(formName));
    setWindowTitle(QLatin1String(formName));
    setModal(true);
    setSizeGripEnabled(false);
}

bool EditorDialog::readObject()
{
    const auto read = session.readObject(Devices::kindNumber(objectKind), ObjectNumber);
    readOk = read.ok();
    if (!read)
        keepIfLost(read.error());
    return readOk;
}

void EditorDialog::writeObject()
{
    const Devices::Outcome<void> written =
        session.writeObject(Devices::kindNumber(objectKind), ObjectNumber, ZT_Device_p.ObjectData);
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
