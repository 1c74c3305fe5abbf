#include "object_edit/text_edit.h"

namespace ObjectEdit {

TextEdit::TextEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Text, Index, ZT_Device, "TextEdit", parent)
{
    readObject();
    fixSize();
}

} // namespace ObjectEdit
