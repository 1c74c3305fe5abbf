#pragma once

#include "object_edit/editor_dialog.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ObjectEdit {

// The editor of a text object: the printed text and whether the object is active.
class TextEdit : public EditorDialog
{
    Q_OBJECT

public:
    TextEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TextOK_Click();

    QCheckBox *TextActive = nullptr;
    QLabel *label1 = nullptr;
    QPlainTextEdit *TextValue = nullptr;
    QPushButton *TextCancel = nullptr;
    QPushButton *TextOK = nullptr;
};

} // namespace ObjectEdit
