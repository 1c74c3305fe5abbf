#pragma once

#include "object_edit/editor_dialog.h"

namespace ObjectEdit {

// The editor of a time object.
class TimeEdit : public EditorDialog
{
    Q_OBJECT

public:
    TimeEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent = nullptr);
};

} // namespace ObjectEdit
