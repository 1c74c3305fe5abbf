/*
 * The time editor shows the controller's clock as last polled next to the object's time, which the
 * controller stores as an offset in minutes from its clock. When built, the offset is added to the
 * shown clock and wrapped into one day to fill the hour and minute spin boxes. At OK the chosen
 * hour and minute are set against the same shown clock to give the new offset, and the record is
 * written with the format and the active flag.
 */
#include "object_edit/time_edit.h"

#include "object_edit/limited_line_edit.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace ObjectEdit {

namespace {

constexpr qint64 MinutesPerDay = 24 * 60;
// The operator may type up to ten characters; a longer format from the controller is still shown
// whole.
constexpr int FormatTypedLimit = 10;

} // namespace

TimeEdit::TimeEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Time, Index, Session, "TimeEdit", parent)
    , TimeActive(Form::activeBox(this, "TimeActive"))
    , ZTTimeHours(Form::named(new QLabel(QStringLiteral("00"), this), "ZTTimeHours"))
    , ZTTimeMins(Form::named(new QLabel(QStringLiteral("00"), this), "ZTTimeMins"))
    , TimeHours(Form::named(new QSpinBox(this), "TimeHours"))
    , TimeMins(Form::named(new QSpinBox(this), "TimeMins"))
    , TimeFormat(Form::named(new LimitedLineEdit(FormatTypedLimit, this), "TimeFormat"))
{
    auto *label1 = Form::named(new QLabel(tr("Local time"), this), "label1");
    auto *label3 = Form::named(new QLabel(QStringLiteral(":"), this), "label3");
    auto *label2 = Form::named(new QLabel(tr("Object time"), this), "label2");
    auto *label4 = Form::named(new QLabel(QStringLiteral(":"), this), "label4");
    auto *label5 = Form::named(new QLabel(tr("Time format"), this), "label5");
    label2->setBuddy(TimeHours);
    label5->setBuddy(TimeFormat);
    // The spin boxes span exactly one day, so any offset read lands on a value they can show once
    // wrapped.
    TimeHours->setRange(0, 23);
    TimeMins->setRange(0, 59);
    TimeMins->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The object time is set hour and minute, as the clock above it is read.
    TimeHours->setAccessibleName(tr("Object time, hour"));
    TimeMins->setAccessibleName(tr("Object time, minute"));

    const Form::Buttons buttons = acceptCancel("TimeCancel", "TimeOK");
    TimeCancel = buttons.cancel;
    TimeOK = buttons.ok;
    connect(TimeOK, &QPushButton::clicked, this, &TimeEdit::TimeOK_Click);

    auto *rows = new QGridLayout;
    rows->addWidget(label1, 0, 0);
    rows->addWidget(ZTTimeHours, 0, 1);
    rows->addWidget(label3, 0, 2);
    rows->addWidget(ZTTimeMins, 0, 3);
    rows->addWidget(label2, 1, 0);
    rows->addWidget(TimeHours, 1, 1);
    rows->addWidget(label4, 1, 2);
    rows->addWidget(TimeMins, 1, 3);
    rows->addWidget(label5, 2, 0);
    rows->addWidget(TimeFormat, 2, 1, 1, 3);
    auto *form = new QVBoxLayout(this);
    form->addWidget(TimeActive, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    form->addLayout(rows);
    form->addLayout(buttons.row);

    // Unlike the other editors the result is not checked: after a failed read the controls are
    // filled from the record as it stood.
    readObject();
    const Devices::object_type &object = record;
    TimeActive->setChecked(object.Active);
    TimeFormat->showStored(object.Format);

    // The clock of the last status request, taken once: the dialog computes against what
    // it shows, however the clock moves on while it is open.
    const Devices::systime_type &clock = controllerClock();
    shownHour = clock.hour;
    shownMinute = clock.minute;
    const qint64 sum = qint64(shownHour) * 60 + shownMinute + object.Offset;
    // Adding a day before the second remainder turns a negative sum into 0..1439: clock 00:10 with
    // offset -30 gives sum -20, -20 % 1440 = -20, then (-20 + 1440) % 1440 = 1420, shown as 23:40.
    const qint64 ofDay = (sum % MinutesPerDay + MinutesPerDay) % MinutesPerDay;
    ObjHour = qint32(ofDay / 60);
    ObjMin = qint32(ofDay % 60);
    TimeMins->setValue(ObjMin);
    TimeHours->setValue(ObjHour);
    // QString::number adds no leading zero, so nine minutes shows as "9"; the "00" set at
    // construction lasts only until here.
    ZTTimeHours->setText(QString::number(shownHour));
    ZTTimeMins->setText(QString::number(shownMinute));

    TimeActive->setEnabled(!object.Barcode);
    fixSize();
}

void TimeEdit::TimeOK_Click()
{
    if (!sendable(TimeFormat, tr("time format"), TimeFormat->text()))
        return;
    Devices::object_type &object = record;
    object.Active = TimeActive->isChecked();
    object.Format = TimeFormat->text();
    // Against the clock shown, without wrapping: the same time of day either way.
    MinOffset = TimeMins->value() - shownMinute;
    HourOffset = TimeHours->value() - shownHour;
    // Worked in 64 bits and clamped into qint32, so an extreme clock value cannot overflow the
    // stored offset.
    const qint64 offset = MinOffset + 60 * qint64(HourOffset);
    object.Offset = qint32(std::clamp<qint64>(offset, std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max()));
    writeObject();
}

} // namespace ObjectEdit
