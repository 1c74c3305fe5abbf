#include "object_edit/logo_edit.h"

namespace ObjectEdit {

LogoEdit::LogoEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Logo, Index, ZT_Device, "LogoEdit", parent)
{
    readObject();
    fixSize();
}

} // namespace ObjectEdit
