#pragma once

#include "object_edit/controller_dialog.h"

#include <QString>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Dravolink {

// The controller's print parameters: read when the dialog is built (it tells readEnded() when
// the answer has come, and is shown only then), written back on OK.
// Numbers are shown and read in the dialog's locale, the operator's regional format.
class ParmsEdit : public ObjectEdit::ControllerDialog
{
    Q_OBJECT

public:
    explicit ParmsEdit(Devices::SessionClient &Session, QWidget *parent = nullptr);

    // The read that the dialog began when it was built is still waiting for its answer.
    bool reading() const { return waitsForRead; }
    // False when the controller did not give its parameters: the controls then hold
    // nothing, and the dialog must not be shown, since OK would write values that did not
    // come from this controller.
    bool parametersRead() const { return readOk; }
    // The parameters as read, then as OK wrote them.
    const Devices::ControllerSession::Parameters &parameters() const { return record; }

signals:
    // The parameters were read, or could not be (see parametersRead()).
    void readEnded();

private:
    void buildForm();
    void fillControls();
    void Startmm_ValueChanged();
    void Velocity_ValueChanged();
    void ParmsOK_Click();
    // The encoder resolution as typed, in hundred-thousandths of a millimetre; tells the
    // operator and gives false when the text cannot be taken.
    bool encoderValue(qint32 &position);

    Devices::ControllerSession::Parameters record; // as read, then as written
    bool readOk = false;
    bool waitsForRead = true;
    // What the controller holds where its up-downs cannot show it: written back as it was
    // unless the operator changes that control.
    qint32 startDelayRead = 0;
    qint32 velocityRead = 0;
    bool startChanged = false;
    bool velocityChanged = false;

    QLabel *label1 = nullptr;
    QDoubleSpinBox *Startmm = nullptr;
    QLabel *label4 = nullptr;
    QLabel *label3 = nullptr;
    QSpinBox *Velocity = nullptr;
    QLabel *label5 = nullptr;
    QLabel *label2 = nullptr;
    QLineEdit *Encoder = nullptr;
    QLabel *label6 = nullptr;
    QLabel *RangeNote = nullptr;

    QGroupBox *DirectionGroup = nullptr;
    QRadioButton *DirLeft = nullptr;
    QRadioButton *DirRight = nullptr;
    QGroupBox *SensorEdgeGroup = nullptr;
    QRadioButton *EdgePos = nullptr;
    QRadioButton *EdgeNeg = nullptr;
    QGroupBox *EndlessGroup = nullptr;
    QRadioButton *EndlessOn = nullptr;
    QRadioButton *EndlessOff = nullptr;
    QGroupBox *PrintModeGroup = nullptr;
    QRadioButton *PrintVel = nullptr;
    QRadioButton *PrintPos = nullptr;

    QPushButton *ParmsCancel = nullptr;
    QPushButton *ParmsOK = nullptr;
};

} // namespace Dravolink
