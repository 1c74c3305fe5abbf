#pragma once

#include "object_edit/editor_dialog.h"

namespace ObjectEdit {

// The editor of a logo object.
class LogoEdit : public EditorDialog
{
    Q_OBJECT

public:
    LogoEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent = nullptr);
};

} // namespace ObjectEdit
