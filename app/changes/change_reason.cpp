/*
 * Asks the operator why a change is made, but only while the remembered setting is on.
 * reasonForChange reads that setting and, when it is on, runs a modal ReasonDialog. The dialog's
 * OK stays disabled until the trimmed text holds something. The three results stay apart: an empty
 * string means no reason was asked for, a non-empty string means the operator gave one, and
 * nullopt means they cancelled.
 */
#include "app/changes/change_reason.h"

#include "app/remembered.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Dravolink {

bool askingForReasons()
{
    // A setting never stored reads as off.
    return Remembered::value(AskReasonKey, false).toBool();
}

void setAskingForReasons(bool on)
{
    Remembered::setValue(AskReasonKey, on);
}

std::optional<QString> reasonForChange(QWidget *parent)
{
    // Off gives an empty string that is still present, so the caller goes on without a reason
    // instead of stopping.
    if (!askingForReasons())
        return QString();
    ReasonDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.reason();
}

ReasonDialog::ReasonDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReasonDialog"));
    setWindowTitle(tr("Reason for the change"));
    setModal(true);

    ReasonLabel = new QLabel(tr("&Reason:"), this);
    ReasonIn = new QLineEdit(this);
    ReasonIn->setObjectName(QStringLiteral("ReasonIn"));
    // Wide enough for about 48 average characters of the dialog's own font.
    ReasonIn->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    ReasonLabel->setBuddy(ReasonIn);
    ReasonNote = new QLabel(tr("The audit trail records it with the change. Nothing is sent without one."), this);
    ReasonNote->setObjectName(QStringLiteral("ReasonNote"));
    ReasonNote->setWordWrap(true);

    ReasonCancel = new QPushButton(tr("Cancel"), this);
    ReasonCancel->setObjectName(QStringLiteral("ReasonCancel"));
    ReasonOK = new QPushButton(tr("OK"), this);
    ReasonOK->setObjectName(QStringLiteral("ReasonOK"));
    // Enter in the box means OK, once there is a reason to send.
    ReasonOK->setDefault(true);
    // Disabled at first because the box starts empty; only ReasonIn_TextChanged turns it on.
    ReasonOK->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(ReasonLabel, ReasonIn);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ReasonOK);
    buttons->addWidget(ReasonCancel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(ReasonNote);
    column->addLayout(buttons);

    connect(ReasonIn, &QLineEdit::textChanged, this, &ReasonDialog::ReasonIn_TextChanged);
    connect(ReasonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ReasonCancel, &QPushButton::clicked, this, &QDialog::reject);
    ReasonIn->setFocus();
}

QString ReasonDialog::reason() const
{
    return ReasonIn->text().trimmed();
}

void ReasonDialog::ReasonIn_TextChanged()
{
    // Tests the trimmed text, so blanks alone keep OK disabled: "   " trims to "" and gives false.
    ReasonOK->setEnabled(!reason().isEmpty());
}

} // namespace Dravolink
