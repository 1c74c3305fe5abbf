/*
 * Builds a read-only report dialog whose object name, buttons and default button follow its Kind.
 * A Preview offers Apply, which accepts, and Cancel, which rejects; Results and Details offer a
 * single Close, which rejects. The text sits in an unwrapped plain text editor in the system's
 * fixed font, and text() reads it back from that editor.
 */
#include "app/line/job_report.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dravolink {

JobReport::JobReport(Kind kind, const QString &title, const QString &intro, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    // Any kind other than Preview or Results is named as the details dialog.
    setObjectName(kind == Kind::Preview   ? QStringLiteral("ApplyPreview")
                      : kind == Kind::Results ? QStringLiteral("ApplyResults")
                                              : QStringLiteral("JobDetails"));
    setWindowTitle(title);

    auto *introLabel = new QLabel(intro, this);
    introLabel->setObjectName(QStringLiteral("JobIntro"));
    introLabel->setWordWrap(true);
    JobText = new QPlainTextEdit(this);
    JobText->setObjectName(QStringLiteral("JobText"));
    JobText->setReadOnly(true);
    JobText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The lines quote values as the job file holds them: columns of a fixed font read best.
    JobText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    JobText->setPlainText(text);
    // If the intro carries a mnemonic, pressing it moves the focus into the text.
    introLabel->setBuddy(JobText);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (kind == Kind::Preview) {
        ApplyBut = new QPushButton(tr("&Apply"), this);
        ApplyBut->setObjectName(QStringLiteral("ApplyBut"));
        CloseBut = new QPushButton(tr("Cancel"), this);
        CloseBut->setObjectName(QStringLiteral("CancelBut"));
        // Enter without a deliberate choice sends nothing.
        CloseBut->setDefault(true);
        buttons->addWidget(ApplyBut);
        // Only Apply accepts, so exec() returns Accepted just when the operator chose Apply;
        // Cancel, Close and closing the window all reject.
        connect(ApplyBut, &QPushButton::clicked, this, &QDialog::accept);
    } else {
        CloseBut = new QPushButton(tr("Close"), this);
        CloseBut->setObjectName(QStringLiteral("CloseBut"));
        CloseBut->setDefault(true);
    }
    buttons->addWidget(CloseBut);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(introLabel);
    layout->addWidget(JobText, 1);
    layout->addLayout(buttons);

    const QFontMetrics fm(JobText->font());
    // Sized to about 90 average characters by 24 lines of the fixed font; for example, 7 by 16
    // pixel characters give a 630 by 384 pixel dialog.
    resize(fm.averageCharWidth() * 90, fm.height() * 24);
}

QString JobReport::text() const
{
    return JobText->toPlainText();
}

} // namespace Dravolink
