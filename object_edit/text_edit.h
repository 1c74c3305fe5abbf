#pragma once

#include "object_edit/editor_dialog.h"

namespace ObjectEdit {

// The editor of a text object.
class TextEdit : public EditorDialog
{
    Q_OBJECT

public:
    TextEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent = nullptr);
};

} // namespace ObjectEdit
