#pragma once

#include "object_edit/editor_dialog.h"

#include <functional>
#include <memory>

namespace ObjectEdit {

// The editor of each object kind, in one place for every opener (the main window and the
// barcode editor), built over what was read of its object (see objectRead()). nullptr for a
// kind number without an editor.
std::unique_ptr<EditorDialog> makeEditor(qint32 kind, qint32 Index, Devices::SessionClient &Session, QWidget *parent,
                                         const EditorDialog::Read &read);

// Reads the object, and once the answer has come builds its editor over it and hands it to
// `then` (nullptr for a kind number without an editor, or when the read was given up). Nothing
// runs when `context` is gone by then.
using EditorReady = std::function<void(std::unique_ptr<EditorDialog>)>;
void openEditor(qint32 kind, qint32 Index, Devices::SessionClient &Session, QWidget *parent, QObject *context,
                EditorReady then);

} // namespace ObjectEdit
