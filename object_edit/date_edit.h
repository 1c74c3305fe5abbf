#pragma once

#include "object_edit/editor_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace ObjectEdit {

class LimitedLineEdit;

// The editor of a date object: the operator enters the shift in days from the
// controller's date, which is shown for reference. Enter and Escape do not close it.
class DateEdit : public EditorDialog
{
    Q_OBJECT

public:
    DateEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TimeOK_Click();

    QCheckBox *DateActive;
    QLabel *ZTDateDay;
    QLabel *ZTDateMonth;
    QLabel *ZTDateYear;
    QSpinBox *DateDayOffset;
    LimitedLineEdit *DateFormat;
    QPushButton *TimeCancel;
    QPushButton *TimeOK;

    qint32 DayOffset = 0;
    // The operator stepped or typed the day offset; until then OK keeps the controller's
    // own value, which may lie outside what the up-down can show.
    bool dayOffsetChanged = false;
};

} // namespace ObjectEdit
