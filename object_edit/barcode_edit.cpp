#include "object_edit/barcode_edit.h"

namespace ObjectEdit {

BarcodeEdit::BarcodeEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Barcode, Index, ZT_Device, "BarcodeEdit", parent)
{
    readObject();
    fixSize();
}

} // namespace ObjectEdit
