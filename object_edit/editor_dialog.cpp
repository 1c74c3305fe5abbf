/*
 * The shared base of the object editors. An editor's constructor takes an object already read
 * through a pointer set by Handing, so the Handing must live across that construction; once it is
 * destroyed readObject finds nothing. OK handlers check fields with sendable and int32Field, which
 * tell the operator and return false or nullopt, and only then call writeObject, which sends the
 * record through the session and closes the dialog when the answer comes.
 */
#include "object_edit/editor_dialog.h"

#include "object_edit/form_parts.h"

#include "devices/decimal.h"
#include "devices/protocol.h"

#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <limits>
#include <memory>

namespace ObjectEdit {

namespace {
// What the opener read for the editor that is being built.
const EditorDialog::Read *handed = nullptr;
} // namespace

EditorDialog::Handing::Handing(const Read &read)
{
    // The pointer refers to the caller's Read, which must outlive the construction; a second
    // Handing would replace it, and either destructor clears it.
    handed = &read;
}

EditorDialog::Handing::~Handing()
{
    handed = nullptr;
}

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
    // With no Handing alive readOk is false and nothing is kept; on a failed read the error goes
    // to keepIfLost and the record keeps its earlier contents.
    readOk = handed && handed->ok();
    if (readOk)
        record = handed->value();
    else if (handed)
        keepIfLost(handed->error());
    return readOk;
}

Devices::systime_type EditorDialog::controllerClock() const
{
    const auto status = session.session()->known().status;
    // Before any status has been polled this is a default-constructed clock.
    return status ? status->sysTime : Devices::systime_type();
}

void EditorDialog::writeObject()
{
    const std::optional<QString> reason = reasonForChange();
    if (!reason)
        return;
    // Copied into locals so the sent lambda holds no pointer to the dialog; the record is taken by
    // value as it stands at OK.
    const qint32 kind = Devices::kindNumber(objectKind);
    const qint32 number = ObjectNumber;
    // No second OK while the first waits: the buttons stay disabled until the answer.
    auto busy = std::make_shared<BusyDialog>(this);
    session.call(
        this,
        givingReason(*reason,
                     [kind, number, object = record](Devices::ControllerSession &s) {
                         return s.writeObject(kind, number, object);
                     }),
        [this, busy](const std::optional<Devices::Outcome<void>> &answer) mutable {
            // Drops the answer's hold on the busy state before any warning box is shown.
            busy.reset();
            // Nothing when given up: the window has let go of the controller.
            if (answer && !*answer && !keepIfLost(answer->error())) {
                QMessageBox box(QMessageBox::Warning, tr("Object not written"), Devices::describe(answer->error()),
                                QMessageBox::Ok, this);
                box.exec();
            }
            accept();
        });
}

void EditorDialog::takeFailure(const EditorDialog &inner)
{
    if (inner.linkFailure())
        keepIfLost(*inner.linkFailure());
}

void EditorDialog::fixSize()
{
    // A dialog without a layout is left resizable.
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
    // Surrounding spaces are trimmed first; any text parseInt32 rejects is refused with a message
    // naming the full qint32 range, -2147483648 to 2147483647.
    if (const std::optional<qint32> value = Devices::parseInt32(box->text().trimmed()))
        return value;
    refuse(box, tr("\"%1\" must be a whole number from %2 to %3. Nothing was sent.")
                    .arg(boxName)
                    .arg(std::numeric_limits<qint32>::min())
                    .arg(std::numeric_limits<qint32>::max()));
    return std::nullopt;
}

} // namespace ObjectEdit
