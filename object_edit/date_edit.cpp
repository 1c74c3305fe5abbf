#include "object_edit/date_edit.h"

namespace ObjectEdit {

DateEdit::DateEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Date, Index, ZT_Device, "DateEdit", parent)
{
    readObject();
    fixSize();
}

} // namespace ObjectEdit
