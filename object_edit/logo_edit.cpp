/*
 * The logo editor shows one checkbox above the Cancel and OK row; it is filled from the record
 * when built, and OK copies the box into the record and writes it.
 */
#include "object_edit/logo_edit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>

namespace ObjectEdit {

namespace {
// Measured in average character widths of the dialog font and kept as space in the button row.
constexpr int MinimumGapChars = 12;
} // namespace

LogoEdit::LogoEdit(qint32 Index, Devices::SessionClient &Session, QWidget *parent)
    : EditorDialog(Devices::ObjectKind::Logo, Index, Session, "LogoEdit", parent)
{
    LogoActive = Form::activeBox(this, "LogoActive");
    const Form::Buttons buttons = acceptCancel("LogoCancel", "LogoOK");
    LogoCancel = buttons.cancel;
    LogoOK = buttons.ok;
    connect(LogoOK, &QPushButton::clicked, this, &LogoEdit::LogoOK_Click);

    // Otherwise the dialog is narrower than its caption "Edit " and the object's name.
    buttons.row->insertSpacing(2, fontMetrics().averageCharWidth() * MinimumGapChars);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LogoActive, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    layout->addLayout(buttons.row);

    setTabOrder(LogoActive, LogoCancel);
    setTabOrder(LogoCancel, LogoOK);

    // After a failed read the box stays unchecked and the dialog must not be shown, but its size
    // is still fixed.
    if (readObject())
        LogoActive->setChecked(record.Active);
    fixSize();
}

void LogoEdit::LogoOK_Click()
{
    // Only the active flag changes; every other field goes back as it was read.
    record.Active = LogoActive->isChecked();
    writeObject();
}

} // namespace ObjectEdit
