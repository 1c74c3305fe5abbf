#include "object_edit/counter_edit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <array>

namespace ObjectEdit {

namespace {
// Two radio buttons stacked in a group box, the first above the second.
QGroupBox *choice(QGroupBox *group, QRadioButton *first, QRadioButton *second)
{
    auto *column = new QVBoxLayout(group);
    column->addWidget(first);
    column->addWidget(second);
    return group;
}
} // namespace

CounterEdit::CounterEdit(qint32 Index, Devices::ZT &ZT_Device, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Counter, Index, ZT_Device, "CounterEdit", parent)
{
    ActiveBox = activeBox("ActiveBox");
    auto *numbers = new QFormLayout;
    const auto numberRow = [this, numbers](QLabel *&label, const char *labelName, const QString &caption,
                                           QLineEdit *&box, const char *boxName) {
        label = named(new QLabel(caption, this), labelName);
        box = named(new QLineEdit(this), boxName);
        label->setBuddy(box);
        numbers->addRow(label, box);
    };
    numberRow(label1, "label1", QStringLiteral("Value :"), CounterValue, "CounterValue");
    numberRow(label2, "label2", QStringLiteral("Max :"), CounterMax, "CounterMax");
    numberRow(label3, "label3", QStringLiteral("Min :"), CounterMin, "CounterMin");
    numberRow(label4, "label4", QStringLiteral("Digits :"), CounterDigits, "CounterDigits");
    numberRow(label5, "label5", QStringLiteral("Repeats:"), CounterRepeats, "CounterRepeats");

    CounterUp = named(new QRadioButton(QStringLiteral("Up"), this), "CounterUp");
    CounterDown = named(new QRadioButton(QStringLiteral("Down"), this), "CounterDown");
    DirectionBox = choice(named(new QGroupBox(QStringLiteral("Direction"), this), "DirectionBox"), CounterUp,
                          CounterDown);
    CounterBlanks = named(new QRadioButton(QStringLiteral("Blanks"), this), "CounterBlanks");
    CounterZeros = named(new QRadioButton(QStringLiteral("Zeros"), this), "CounterZeros");
    groupBox2 = choice(named(new QGroupBox(QStringLiteral("Lead in"), this), "groupBox2"), CounterBlanks,
                       CounterZeros);

    const Buttons buttons = okCancel("CounterCancel", "CounterOK");
    CounterCancel = buttons.cancel;
    CounterOK = buttons.ok;
    connect(CounterOK, &QPushButton::clicked, this, &CounterEdit::CounterOK_Click);

    auto *choices = new QVBoxLayout;
    choices->addWidget(DirectionBox);
    choices->addWidget(groupBox2);
    choices->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addLayout(numbers);
    middle->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    middle->addLayout(choices);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActiveBox, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    layout->addLayout(middle);
    layout->addLayout(buttons.row);

    const std::array<QWidget *, 12> tabOrder{ActiveBox,     CounterValue, CounterMax,    CounterMin,
                                             CounterDigits, CounterRepeats, CounterUp,   CounterDown,
                                             CounterBlanks, CounterZeros,  CounterCancel, CounterOK};
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    if (readObject()) {
        const auto &object = ZT_Device_p.ObjectData;
        ActiveBox->setChecked(object.Active);
        // A barcode's content is active through its barcode: the box would change nothing.
        ActiveBox->setEnabled(!object.Barcode);
        CounterDigits->setText(QString::number(object.Decimals));
        CounterValue->setText(QString::number(object.Count));
        (object.Direction ? CounterUp : CounterDown)->setChecked(true);
        (object.Leadin ? CounterBlanks : CounterZeros)->setChecked(true);
        CounterMax->setText(QString::number(object.Max));
        CounterMin->setText(QString::number(object.Min));
        CounterRepeats->setText(QString::number(object.Repeat));
    }
    fixSize();
}

void CounterEdit::CounterOK_Click()
{
    // Every box is checked before anything is taken: a refused entry leaves the object as read.
    const auto count = int32Field(CounterValue, QStringLiteral("Value"));
    if (!count)
        return;
    const auto max = int32Field(CounterMax, QStringLiteral("Max"));
    if (!max)
        return;
    const auto min = int32Field(CounterMin, QStringLiteral("Min"));
    if (!min)
        return;
    const auto digits = int32Field(CounterDigits, QStringLiteral("Digits"));
    if (!digits)
        return;
    const auto repeats = int32Field(CounterRepeats, QStringLiteral("Repeats"));
    if (!repeats)
        return;

    auto &object = ZT_Device_p.ObjectData;
    object.Active = ActiveBox->isChecked();
    object.Direction = CounterUp->isChecked();
    object.Leadin = CounterBlanks->isChecked();
    object.Count = *count;
    object.Max = *max;
    object.Min = *min;
    object.Decimals = *digits;
    object.Repeat = *repeats;
    ZT_Device_p.SetObjectData(Devices::kindNumber(kind()), ObjectNumber);
    accept();
}

} // namespace ObjectEdit
