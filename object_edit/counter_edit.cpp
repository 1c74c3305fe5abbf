/*
 * Edits one counter object: five integer fields in line edits, direction and lead-in as radio
 * pairs, and the active flag. numberBoxes ties each line edit to its message name and to the
 * object_type field it holds. The constructor walks that table to fill the boxes, and
 * CounterOK_Click walks it to check and store them, so a field is added in one place. OK writes
 * nothing unless every box parses.
 */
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

CounterEdit::CounterEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Counter, Index, Session, "CounterEdit", parent)
{
    ActiveBox = Form::activeBox(this, "ActiveBox");
    auto *numbers = new QFormLayout;
    // Builds one labelled row, with the box as the label's buddy so that the label's mnemonic
    // focuses it. The label and box come back through the reference parameters into the members.
    const auto numberRow = [this, numbers](QLabel *&label, const char *labelName, const QString &caption,
                                           QLineEdit *&box, const char *boxName) {
        label = Form::named(new QLabel(caption, this), labelName);
        box = Form::named(new QLineEdit(this), boxName);
        label->setBuddy(box);
        numbers->addRow(label, box);
    };
    numberRow(label1, "label1", tr("Value :"), CounterValue, "CounterValue");
    numberRow(label2, "label2", tr("Max :"), CounterMax, "CounterMax");
    numberRow(label3, "label3", tr("Min :"), CounterMin, "CounterMin");
    numberRow(label4, "label4", tr("Digits :"), CounterDigits, "CounterDigits");
    numberRow(label5, "label5", tr("Repeats:"), CounterRepeats, "CounterRepeats");

    CounterUp = Form::named(new QRadioButton(tr("Up"), this), "CounterUp");
    CounterDown = Form::named(new QRadioButton(tr("Down"), this), "CounterDown");
    DirectionBox = choice(Form::named(new QGroupBox(tr("Direction"), this), "DirectionBox"), CounterUp,
                          CounterDown);
    CounterBlanks = Form::named(new QRadioButton(tr("Blanks"), this), "CounterBlanks");
    CounterZeros = Form::named(new QRadioButton(tr("Zeros"), this), "CounterZeros");
    groupBox2 = choice(Form::named(new QGroupBox(tr("Lead in"), this), "groupBox2"), CounterBlanks,
                       CounterZeros);

    const Form::Buttons buttons = acceptCancel("CounterCancel", "CounterOK");
    CounterCancel = buttons.cancel;
    CounterOK = buttons.ok;
    connect(CounterOK, &QPushButton::clicked, this, &CounterEdit::CounterOK_Click);

    auto *choices = new QVBoxLayout;
    choices->addWidget(DirectionBox);
    choices->addWidget(groupBox2);
    choices->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addLayout(numbers);
    // The gap between the number column and the choice groups is twice the style's horizontal
    // spacing.
    middle->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    middle->addLayout(choices);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ActiveBox, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    layout->addLayout(middle);
    layout->addLayout(buttons.row);

    // Twelve widgets give eleven setTabOrder pairs. Focus runs from the active box down the
    // numbers, then through the radio pairs, then to Cancel before OK.
    const std::array<QWidget *, 12> tabOrder{ActiveBox,     CounterValue, CounterMax,    CounterMin,
                                             CounterDigits, CounterRepeats, CounterUp,   CounterDown,
                                             CounterBlanks, CounterZeros,  CounterCancel, CounterOK};
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // When the read fails, the boxes stay empty and no radio button is checked.
    if (readObject()) {
        const auto &object = record;
        ActiveBox->setChecked(object.Active);
        // A barcode's content is active through its barcode: the box would change nothing.
        ActiveBox->setEnabled(!object.Barcode);
        (object.Direction ? CounterUp : CounterDown)->setChecked(true);
        (object.Leadin ? CounterBlanks : CounterZeros)->setChecked(true);
        for (const NumberBox &n : numberBoxes())
            n.box->setText(QString::number(object.*n.field));
    }
    fixSize();
}

std::array<CounterEdit::NumberBox, 5> CounterEdit::numberBoxes() const
{
    using Object = Devices::object_type;
    // The names are only marked with QT_TR_NOOP and are translated when a message needs them, by
    // tr in CounterOK_Click. This order is the order in which the boxes are checked.
    return {{{CounterValue, QT_TR_NOOP("Value"), &Object::Count},
             {CounterMax, QT_TR_NOOP("Max"), &Object::Max},
             {CounterMin, QT_TR_NOOP("Min"), &Object::Min},
             {CounterDigits, QT_TR_NOOP("Digits"), &Object::Decimals},
             {CounterRepeats, QT_TR_NOOP("Repeats"), &Object::Repeat}}};
}

void CounterEdit::CounterOK_Click()
{
    // Every box is checked before anything is taken: a refused entry leaves the object as read.
    const std::array<NumberBox, 5> boxes = numberBoxes();
    std::array<qint32, 5> values{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Say Value holds 12 and Max holds "x": at i = 0, 12 goes only into values, and at i = 1
        // the function returns, so the record keeps its read values.
        const std::optional<qint32> value = int32Field(boxes[i].box, tr(boxes[i].name));
        if (!value)
            return;
        values[i] = *value;
    }

    auto &object = record;
    object.Active = ActiveBox->isChecked();
    object.Direction = CounterUp->isChecked();
    object.Leadin = CounterBlanks->isChecked();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        object.*boxes[i].field = values[i];
    writeObject();
}

} // namespace ObjectEdit
