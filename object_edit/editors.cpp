/*
 * Opening an editor takes two steps: openEditor reads the object through the session, and when the
 * answer comes makeEditor builds the dialog of the matching kind over that read. makeEditor keeps
 * a Handing alive through its whole body, which is how each editor's constructor reaches the read
 * through readObject.
 */
#include "object_edit/editors.h"

#include "object_edit/barcode_edit.h"
#include "object_edit/counter_edit.h"
#include "object_edit/date_edit.h"
#include "object_edit/logo_edit.h"
#include "object_edit/text_edit.h"
#include "object_edit/time_edit.h"

#include <QPointer>

namespace ObjectEdit {

std::unique_ptr<EditorDialog> makeEditor(qint32 kind, qint32 Index, Devices::SessionClient &Session, QWidget *parent,
                                         const EditorDialog::Read &read)
{
    // Made before the kind check so it lives while any constructor below runs; it clears the
    // handed pointer when makeEditor returns.
    const EditorDialog::Handing handing(read);
    const std::optional<Devices::ObjectKind> known = Devices::objectKindFrom(kind);
    if (!known)
        return nullptr;
    switch (*known) {
    case Devices::ObjectKind::Text:
        return std::make_unique<TextEdit>(Index, Session, parent);
    case Devices::ObjectKind::Counter:
        return std::make_unique<CounterEdit>(Index, Session, parent);
    case Devices::ObjectKind::Time:
        return std::make_unique<TimeEdit>(Index, Session, parent);
    case Devices::ObjectKind::Date:
        return std::make_unique<DateEdit>(Index, Session, parent);
    case Devices::ObjectKind::Barcode:
        return std::make_unique<BarcodeEdit>(Index, Session, parent);
    case Devices::ObjectKind::Logo:
        return std::make_unique<LogoEdit>(Index, Session, parent);
    }
    return nullptr;
}

void openEditor(qint32 kind, qint32 Index, Devices::SessionClient &Session, QWidget *parent, QObject *context,
                EditorReady then)
{
    // An unknown kind number is answered at once with nullptr, without a read.
    if (!Devices::objectKindFrom(kind)) {
        then(nullptr);
        return;
    }
    Session.call(
        context, [kind, Index](Devices::ControllerSession &s) { return s.readObject(kind, Index); },
        [kind, Index, session = &Session, parent = QPointer<QWidget>(parent),
         then = std::move(then)](const std::optional<EditorDialog::Read> &read) {
            // A given-up read yields nullptr; a failed read still builds the editor, whose
            // objectRead() is then false.
            then(read ? makeEditor(kind, Index, *session, parent, *read) : nullptr);
        });
}

} // namespace ObjectEdit
