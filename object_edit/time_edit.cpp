#include "object_edit/time_edit.h"

namespace ObjectEdit {

TimeEdit::TimeEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Time, Index, ZT_Device, "TimeEdit", parent)
{
    readObject();
    fixSize();
}

} // namespace ObjectEdit
