#pragma once

#include "object_edit/editor_dialog.h"

class QCheckBox;
class QPushButton;

namespace ObjectEdit {

// The editor of a logo object: whether it is active, its only setting here.
class LogoEdit : public EditorDialog
{
    Q_OBJECT

public:
    LogoEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent = nullptr);

private:
    void LogoOK_Click();

    QCheckBox *LogoActive = nullptr;
    QPushButton *LogoCancel = nullptr;
    QPushButton *LogoOK = nullptr;
};

} // namespace ObjectEdit
