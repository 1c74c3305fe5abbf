#pragma once

#include "object_edit/editor_dialog.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ObjectEdit {

// The editor of a counter object: value, limits, digits, repeats, direction, lead-in and
// whether the object is active.
class CounterEdit : public EditorDialog
{
    Q_OBJECT

public:
    CounterEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent = nullptr);

private:
    void CounterOK_Click();

    // The five number boxes, what each is called in a message, and the field it shows.
    struct NumberBox {
        QLineEdit *box;
        const char *name;
        qint32 Devices::object_type::*field;
    };
    std::array<NumberBox, 5> numberBoxes() const;

    QCheckBox *ActiveBox = nullptr;
    QLabel *label1 = nullptr;
    QLineEdit *CounterValue = nullptr;
    QLabel *label2 = nullptr;
    QLineEdit *CounterMax = nullptr;
    QLabel *label3 = nullptr;
    QLineEdit *CounterMin = nullptr;
    QLabel *label4 = nullptr;
    QLineEdit *CounterDigits = nullptr;
    QLabel *label5 = nullptr;
    QLineEdit *CounterRepeats = nullptr;
    QGroupBox *DirectionBox = nullptr;
    QRadioButton *CounterUp = nullptr;
    QRadioButton *CounterDown = nullptr;
    QGroupBox *groupBox2 = nullptr;
    QRadioButton *CounterBlanks = nullptr;
    QRadioButton *CounterZeros = nullptr;
    QPushButton *CounterCancel = nullptr;
    QPushButton *CounterOK = nullptr;
};

} // namespace ObjectEdit
