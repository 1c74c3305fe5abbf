/*
 * Edits one date object: its active flag, day offset and format text, and shows the controller's
 * clock date for reference. The offset read from the controller is kept in DayOffset and written
 * back unchanged unless the operator moves the spin box, because the box can only hold values
 * within ±999. Enter presses only the focused button and Escape is swallowed, so neither key
 * closes the dialog by accident.
 */
#include "object_edit/date_edit.h"

#include "object_edit/limited_line_edit.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ObjectEdit {

namespace {

constexpr int MaxDayOffset = 999;
// This is passed to LimitedLineEdit as the typing limit of the format box.
constexpr int FormatTypedLimit = 10;

} // namespace

DateEdit::DateEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Date, Index, Session, "DateEdit", parent)
    , DateActive(Form::activeBox(this, "DateActive"))
    , ZTDateDay(Form::named(new QLabel(QStringLiteral("00"), this), "ZTDateDay"))
    , ZTDateMonth(Form::named(new QLabel(QStringLiteral("00"), this), "ZTDateMonth"))
    , ZTDateYear(Form::named(new QLabel(QStringLiteral("0000"), this), "ZTDateYear"))
    , DateDayOffset(Form::named(new QSpinBox(this), "DateDayOffset"))
    , DateFormat(Form::named(new LimitedLineEdit(FormatTypedLimit, this), "DateFormat"))
{
    auto *label1 = Form::named(new QLabel(tr("Local date"), this), "label1");
    auto *label3 = Form::named(new QLabel(QStringLiteral("-"), this), "label3");
    auto *label6 = Form::named(new QLabel(QStringLiteral("-"), this), "label6");
    auto *label2 = Form::named(new QLabel(tr("Object days offset"), this), "label2");
    auto *label5 = Form::named(new QLabel(tr("Date format"), this), "label5");
    label2->setBuddy(DateDayOffset);
    label5->setBuddy(DateFormat);
    DateDayOffset->setRange(-MaxDayOffset, MaxDayOffset);
    DateDayOffset->setValue(1);

    const Form::Buttons buttons = Form::cancelOkRow(this, "TimeCancel", "TimeOK");
    TimeCancel = buttons.cancel;
    TimeOK = buttons.ok;
    // No button is pressed by Enter elsewhere in the form: neither is a default button,
    // and keyPressEvent presses only the one that has the focus.
    TimeCancel->setAutoDefault(false);
    TimeOK->setAutoDefault(false);
    // Cancel closes through reject directly; only OK goes through a handler.
    connect(TimeCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TimeOK, &QPushButton::clicked, this, &DateEdit::TimeOK_Click);

    auto *date = new QHBoxLayout;
    date->addWidget(ZTDateDay);
    date->addWidget(label3);
    date->addWidget(ZTDateMonth);
    date->addWidget(label6);
    date->addWidget(ZTDateYear);
    date->addStretch();
    auto *rows = new QGridLayout;
    rows->addWidget(label1, 0, 0);
    rows->addLayout(date, 0, 1);
    rows->addWidget(label2, 1, 0);
    rows->addWidget(DateDayOffset, 1, 1);
    rows->addWidget(label5, 2, 0);
    rows->addWidget(DateFormat, 2, 1);
    auto *form = new QVBoxLayout(this);
    form->addWidget(DateActive, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    form->addLayout(rows);
    form->addLayout(buttons.row);

    readObject();
    const Devices::object_type &object = record;
    DateActive->setChecked(object.Active);
    DateFormat->showStored(object.Format);
    // A controller value beyond the up-down's range shows at the nearer limit.
    DayOffset = object.Offset;
    DateDayOffset->setValue(DayOffset);
    // This is connected after the value is set from the record, so only the operator's changes
    // mark it. For example, an offset of 1500 shows as 999 but is still written as 1500 if the box
    // is left alone.
    connect(DateDayOffset, &QSpinBox::valueChanged, this, [this] { dayOffsetChanged = true; });

    const Devices::systime_type &clock = controllerClock();
    // QString::number does not pad, so day 5 shows "5" in place of the placeholder "00".
    ZTDateDay->setText(QString::number(clock.day));
    ZTDateMonth->setText(QString::number(clock.month));
    ZTDateYear->setText(QString::number(clock.year));

    DateActive->setEnabled(!object.Barcode);
    fixSize();
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    // QDialog would reject on Escape; accepting the key here keeps the dialog open.
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        EditorDialog::keyPressEvent(event);
    }
}

void DateEdit::TimeOK_Click()
{
    // When sendable refuses the format text, nothing is taken from the form and nothing is
    // written.
    if (!sendable(DateFormat, tr("date format"), DateFormat->text()))
        return;
    Devices::object_type &object = record;
    object.Active = DateActive->isChecked();
    object.Format = DateFormat->text();
    if (dayOffsetChanged)
        DayOffset = DateDayOffset->value();
    // The offset is written every time: the operator's value when the box was changed, otherwise
    // the controller's value as read.
    object.Offset = DayOffset;
    writeObject();
}

} // namespace ObjectEdit
