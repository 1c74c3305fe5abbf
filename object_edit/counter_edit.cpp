#include "object_edit/counter_edit.h"

namespace ObjectEdit {

CounterEdit::CounterEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Counter, Index, ZT_Device, "CounterEdit", parent)
{
    readObject();
    fixSize();
}

} // namespace ObjectEdit
