#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace Dravolink {

// Modal progress of one upload: the file's name and the bytes sent of the total. It repaints
// while the blocks go out but takes no input, so no other exchange can start meanwhile.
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

protected:
    void reject() override;                // Escape must not hide a running upload
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *fileLabel;
    QLabel *bytesLabel;
    QProgressBar *bar;
    QElapsedTimer running;
    const int showAfterMs;
};

} // namespace Dravolink
