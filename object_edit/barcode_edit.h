#pragma once

#include "object_edit/editor_dialog.h"

namespace ObjectEdit {

// The editor of a barcode object.
class BarcodeEdit : public EditorDialog
{
    Q_OBJECT

public:
    BarcodeEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent = nullptr);
};

} // namespace ObjectEdit
