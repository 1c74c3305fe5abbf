#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Dravolink {

// Modal progress of one upload: the file's name and the bytes sent of the total. Modal, so
// that no other exchange starts meanwhile; it repaints throughout and its Cancel button ends
// the upload.
class UploadProgress : public QDialog
{
    Q_OBJECT

public:
    // How long an upload runs before the dialog shows; a quick one never shows it.
    static constexpr int ShowAfterMs = 400;

    explicit UploadProgress(QWidget *parent = nullptr, int showAfterMs = ShowAfterMs);

    // Starts a new file; the dialog appears only once an upload takes more than a moment.
    void begin(const QString &fileName, qint64 total);
    void advance(qint64 sent, qint64 total);
    void end();

signals:
    // The operator pressed Cancel (or Escape).
    void cancelRequested();

protected:
    void reject() override;                // Escape cancels, as the button does; the dialog stays until the upload ends
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *fileLabel;
    QLabel *bytesLabel;
    QProgressBar *bar;
    QPushButton *cancel;
    QElapsedTimer running;
    const int showAfterMs;
};

} // namespace Dravolink
