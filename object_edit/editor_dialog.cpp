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

EditorDialog::EditorDialog(Devices::ObjectKind kind, qint32 Index, Devices::SessionClient &Session, const char *formName,
                           QWidget *parent)
    : ControllerDialog(Session, formName, parent)
    , ObjectNumber(Index)
    , objectKind(kind)
{
    setWindowTitle(QLatin1String(formName));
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

Devices::systime_type EditorDialog::controllerClock() const
{
    const auto status = session.session()->known().status;
    return status ? status->sysTime : Devices::systime_type();
}

bool EditorDialog::writeObject()
{
    const std::optional<QString> reason = reasonForChange();
    if (!reason)
        return false;
    const qint32 kind = Devices::kindNumber(objectKind);
    const qint32 number = ObjectNumber;
    std::optional<Devices::Outcome<void>> answer;
    {
        const BusyDialog busy(this);
        answer = session.await(givingReason(*reason, [kind, number, object = record](Devices::ControllerSession &s) {
            return s.writeObject(kind, number, object);
        }));
    }
    if (!answer)
        return true; // given up: the window has let go of the controller
    const Devices::Outcome<void> &written = *answer;
    if (!written && !keepIfLost(written.error())) {
        QMessageBox box(QMessageBox::Warning, tr("Object not written"), Devices::describe(written.error()),
                        QMessageBox::Ok, this);
        box.exec();
    }
    return true;
}

void EditorDialog::takeFailure(const EditorDialog &inner)
{
    if (inner.linkFailure())
        keepIfLost(*inner.linkFailure());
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
