#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace Dravolink {

// A job's words in a dialog of their own: what an apply would send (confirmed or not), what it
// came to, or how one controller differs from its job. The text is plain and read-only, so
// that a screen reader reads it line by line and the operator can copy it.
class JobReport : public QDialog
{
    Q_OBJECT

public:
    enum class Kind {
        Preview, // "Apply" or "Cancel"; Cancel is the default, so that Enter sends nothing
        Results, // "Close"
        Details, // "Close"
    };
    JobReport(Kind kind, const QString &title, const QString &intro, const QString &text, QWidget *parent = nullptr);

    QString text() const;

private:
    QPlainTextEdit *JobText = nullptr;
    QPushButton *ApplyBut = nullptr;
    QPushButton *CloseBut = nullptr;
};

} // namespace Dravolink
