#pragma once

#include "object_edit/editor_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace ObjectEdit {

class LimitedLineEdit;

// The editor of a time object. The controller keeps the object's time as an offset in
// minutes from its own clock; the operator sets a time of day against the clock shown.
class TimeEdit : public EditorDialog
{
    Q_OBJECT

public:
    TimeEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent = nullptr);

private:
    void TimeOK_Click();

    QCheckBox *TimeActive;
    QLabel *ZTTimeHours;
    QLabel *ZTTimeMins;
    QSpinBox *TimeHours;
    QSpinBox *TimeMins;
    LimitedLineEdit *TimeFormat;
    QPushButton *TimeCancel;
    QPushButton *TimeOK;

    qint32 ObjHour = 0;
    qint32 ObjMin = 0;
    qint32 HourOffset = 0;
    qint32 MinOffset = 0;
    // The controller clock as shown when the dialog opened: the reference for the offset.
    qint32 shownHour = 0;
    qint32 shownMinute = 0;
};

} // namespace ObjectEdit
