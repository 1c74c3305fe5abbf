/*
 * Shows a modal progress dialog for one upload, but only once the upload has run for showAfterMs.
 * begin() starts the timer and the first update. advance() updates the byte count and the percent,
 * and shows the dialog when the delay has passed with bytes still to send. end() stops the timer,
 * hides the dialog and re-enables Cancel for the next upload.
 */
#include "app/main_window/upload_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dravolink {

UploadProgress::UploadProgress(QWidget *parent, int showAfter)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , fileLabel(new QLabel(this))
    , bytesLabel(new QLabel(this))
    , bar(new QProgressBar(this))
    , cancel(new QPushButton(tr("Cancel"), this))
    , showAfterMs(showAfter)
{
    setObjectName(QStringLiteral("UploadProgress"));
    setWindowTitle(tr("Sending file..."));
    setModal(true);
    fileLabel->setObjectName(QStringLiteral("UploadFile"));
    bytesLabel->setObjectName(QStringLiteral("UploadBytes"));
    bar->setObjectName(QStringLiteral("UploadBar"));
    bar->setAccessibleName(tr("Upload progress"));
    bar->setTextVisible(true);
    // Both the bar and the file label work to this width, because begin() elides the file name to
    // the bar's minimum width.
    bar->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addWidget(bar);
    layout->addWidget(bytesLabel);
    cancel->setObjectName(QStringLiteral("UploadCancel"));
    cancel->setAutoDefault(false);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, &UploadProgress::reject);
    setFixedSize(sizeHint());
}

void UploadProgress::begin(const QString &fileName, qint64 total)
{
    // The dialog keeps its size: a long name loses its middle, so that its start and its
    // extension (print file or font file) still show.
    fileLabel->setText(fileLabel->fontMetrics().elidedText(tr("Sending %1").arg(fileName),
                                                           Qt::ElideMiddle, bar->minimumWidth()));
    fileLabel->setToolTip(fileName);
    running.start();
    advance(0, total);
}

void UploadProgress::advance(qint64 sent, qint64 total)
{
    const QLocale locale;
    bytesLabel->setText(tr("%1 of %2 bytes").arg(locale.toString(sent), locale.toString(total)));
    // Percent keeps the bar's range within int for any file size.
    bar->setRange(0, 100);
    // 750 of 1000 bytes gives 75, and a total of 0 shows 100 rather than dividing by zero.
    bar->setValue(total > 0 ? int(sent * 100 / total) : 100);
    // Before begin() or after end() the timer is invalid, so a late advance() never reopens the
    // dialog.
    if (!isVisible() && running.isValid() && running.elapsed() >= showAfterMs && sent < total)
        show();
}

void UploadProgress::end()
{
    running.invalidate();
    hide();
    cancel->setEnabled(true);
}

void UploadProgress::reject()
{
    // Nothing more can be cancelled once asked.
    if (!cancel->isEnabled())
        return;
    // With the button disabled, a second press or Escape does nothing until end() enables it
    // again.
    cancel->setEnabled(false);
    emit cancelRequested();
}

void UploadProgress::closeEvent(QCloseEvent *event)
{
    // Every close is refused, so only end() takes the dialog away.
    event->ignore();
}

} // namespace Dravolink
