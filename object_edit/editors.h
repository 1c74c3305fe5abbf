#pragma once

#include "object_edit/editor_dialog.h"

#include <memory>

namespace ObjectEdit {

// The editor of each object kind, in one place for every opener (the main window and the
// barcode editor). The editor has read its object when this returns; see objectRead().
// nullptr for a kind number without an editor.
std::unique_ptr<EditorDialog> makeEditor(qint32 kind, qint32 Index, Devices::SessionClient &Session, QWidget *parent);

} // namespace ObjectEdit
