#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Dravolink {

// "Ask for a reason for every change": off unless the operator turns it on (a site that must
// have reasons does); remembered.
inline const QString AskReasonKey = QStringLiteral("Changes/askReason");
bool askingForReasons();
void setAskingForReasons(bool on);

// Why a change is about to be made, asked over `parent` while the setting is on: the reason
// as typed; "" while the setting is off; none when the operator cancelled, and then nothing
// is to be sent.
std::optional<QString> reasonForChange(QWidget *parent);

// The question: a reason is required, OK takes none while the box is empty.
class ReasonDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReasonDialog(QWidget *parent = nullptr);

    // What was typed, without the blanks around it.
    QString reason() const;

private:
    void ReasonIn_TextChanged();

    QLabel *ReasonLabel = nullptr;
    QLabel *ReasonNote = nullptr;
    QLineEdit *ReasonIn = nullptr;
    QPushButton *ReasonOK = nullptr;
    QPushButton *ReasonCancel = nullptr;
};

} // namespace Dravolink
