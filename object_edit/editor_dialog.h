#pragma once

#include "devices/object_kinds.h"
#include "object_edit/controller_dialog.h"
#include "object_edit/form_parts.h"

#include <optional>

class QLineEdit;

namespace ObjectEdit {

// What the six object editors share: a fixed-size modal dialog without maximise and
// minimise boxes, centred on the window that opens it, that reads its object while it is
// built and tells its opener whether that worked.
class EditorDialog : public ControllerDialog
{
    Q_OBJECT

public:
    using Read = Devices::Outcome<Devices::ControllerSession::Object>;
    // Hands what the opener read to the editor built while this lives, which takes it as
    // its object (see readObject()).
    class Handing
    {
    public:
        explicit Handing(const Read &read);
        ~Handing();
        Handing(const Handing &) = delete;
        Handing &operator=(const Handing &) = delete;
    };

    // False when the object could not be read: the dialog must not be shown, since its
    // controls would hold the values of the object read before, and OK would write them
    // onto this one.
    bool objectRead() const { return readOk; }
    Devices::ObjectKind kind() const { return objectKind; }
    qint32 objectNumber() const { return ObjectNumber; }

protected:
    EditorDialog(Devices::ObjectKind kind, qint32 Index, Devices::SessionClient &Session, const char *formName,
                 QWidget *parent);

    // Takes the object the opener read for this editor into its record; sets objectRead().
    // The opener reads before it builds the editor, so the dialog is never shown before the
    // answer has come.
    bool readObject();
    // Writes the record back as this editor's object, with a busy cursor on the dialog and
    // its buttons disabled until the answer has come; then the dialog closes. A refusal is
    // told over the dialog first; a failed link is kept for the opener. Nothing is sent when
    // the operator cancelled the reason asked first, and the editor stays.
    void writeObject();
    // Takes over the link failure of an editor this one opened.
    void takeFailure(const EditorDialog &inner);
    // Ends construction: the dialog takes the size its layout asks for and keeps it.
    void fixSize();
    // A text that cannot reach the controller as typed is refused: the operator is told in
    // a box over the dialog, which names the field, and the field gets the focus. True
    // when the text may go out.
    bool sendable(QWidget *field, const QString &fieldName, const QString &text);

    const qint32 ObjectNumber;
    // This editor's own copy of its object: as read, then as the operator changes it.
    Devices::ControllerSession::Object record;
    // The controller's clock as the last status poll read it.
    Devices::systime_type controllerClock() const;

    // The form's bottom row with its keys: Enter presses OK unless another push button has the
    // focus, Cancel and Escape reject. The editor connects OK to its handler.
    Form::Buttons acceptCancel(const char *cancelName, const char *okName);
    // The box's text as a signed 32-bit decimal number; otherwise refused, naming the box.
    std::optional<qint32> int32Field(QLineEdit *box, const QString &boxName);

private:
    const Devices::ObjectKind objectKind;
    bool readOk = false;
};

} // namespace ObjectEdit
