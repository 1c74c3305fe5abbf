#pragma once

#include "object_edit/editor_dialog.h"

namespace ObjectEdit {

// The editor of a counter object.
class CounterEdit : public EditorDialog
{
    Q_OBJECT

public:
    CounterEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent = nullptr);
};

} // namespace ObjectEdit
