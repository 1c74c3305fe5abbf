#pragma once

#include "object_edit/editor_dialog.h"

namespace ObjectEdit {

// The editor of a date object.
class DateEdit : public EditorDialog
{
    Q_OBJECT

public:
    DateEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent = nullptr);
};

} // namespace ObjectEdit
