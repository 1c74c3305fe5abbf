// Main window: print files, uploads and commands.
#include "app/main_window/dravolink1_internal.h"

#include "app/changes/change_reason.h"
#include "app/main_window/upload_progress.h"

#include <QElapsedTimer>
#include <QMutex>

namespace Dravolink {

using ObjectEdit::givingReason;

// ---------------------------------------------------------------------------------
// Print files, objects, editors and the demo

void Dravolink1::PrintFiles_SelectedIndexChanged(int index)
{
    if (!connected)
        return;
    // No poll between this action's messages, nor while its dialogs are open.
    const auto pause = std::make_shared<PollPause>(*this);
    client->call(
        this, [](Devices::ControllerSession &s) { return s.status(); },
        [this, index, pause](const auto &answer) {
            if (!answer || (!*answer && lost(answer->error())))
                return;
            const auto status = client->session()->known().status;
            const int current = PrintFiles->findText(status ? status->selectedFile : QString());
            if (index < 0 || index == current)
                return;
            if (index == PrintFiles->count() - 1)
                uploadNewFile(pause);
            else
                selectStoredFile(index, pause);
        });
}

namespace {
// An upload's progress as the session's thread reports it, handed to the window's thread at
// most every few milliseconds: a block of 1 KiB goes out far more often than a screen shows.
class ProgressRelay
{
public:
    static constexpr qint64 EveryNs = 30'000'000;

    struct Step {
        QString file;
        qint64 sent = 0;
        qint64 total = 0;
    };

    // On the session's thread; true when the window should hear of it now.
    bool note(const QString &file, qint64 sent, qint64 total)
    {
        const QMutexLocker hold(&lock);
        const bool fresh = file != latest.file || sent == 0 || sent == total;
        latest = {file, sent, total};
        if (!fresh && since.isValid() && since.nsecsElapsed() < EveryNs)
            return false;
        since.start();
        return true;
    }
    Step now()
    {
        const QMutexLocker hold(&lock);
        return latest;
    }

private:
    QMutex lock;
    Step latest;
    QElapsedTimer since;
};
} // namespace

// A print file chosen on disk and its font file go to the controller, which then prints
// the new file.
void Dravolink1::uploadNewFile(std::shared_ptr<PollPause> pause)
{
    showValue(ConnectStat, SendingFile());
    const QString file = openFileDialog1 ? openFileDialog1(this) : QString();
    const std::optional<QString> reason = file.isEmpty() ? std::nullopt : reasonForChange(this);
    if (!reason) {
        showValue(ConnectStat, Connected());
        return;
    }

    // The dialog is up while a file's data goes out, one file after the other; it repaints
    // and takes input throughout, and Cancel ends the upload between two blocks.
    QPointer<UploadProgress> progress = new UploadProgress(this, uploadProgressAfterMs);
    Devices::ControllerSession *const session = client->session();
    connect(progress.data(), &UploadProgress::cancelRequested, this, [session] { session->cancel(); });
    auto relay = std::make_shared<ProgressRelay>();
    auto shownFile = std::make_shared<QString>();
    const auto show = [relay, progress, shownFile] {
        if (!progress)
            return;
        const ProgressRelay::Step step = relay->now();
        if (step.file != *shownFile) {
            if (!shownFile->isEmpty())
                progress->end();
            *shownFile = step.file;
            progress->begin(step.file, step.total);
        } else {
            progress->advance(step.sent, step.total);
        }
    };
    const Devices::SessionThread::Teller tell = client->teller();
    client->call(
        this,
        givingReason(*reason,
                     [file, relay, tell, show](Devices::ControllerSession &s) {
                         s.setUploadProgress([relay, tell, show](const QString &name, qint64 sent, qint64 total) {
                             if (relay->note(name, sent, total))
                                 tell(show);
                         });
                         Devices::Outcome<void> result = s.uploadPrintFile(file);
                         s.setUploadProgress({});
                         return result;
                     }),
        [this, file, why = *reason, progress, pause](const std::optional<Devices::Outcome<void>> &uploaded) {
            if (progress) {
                progress->end();
                delete progress.data();
            }
            // Nothing when given up: the window let go of the controller meanwhile.
            if (uploaded)
                uploadEnded(file, why, *uploaded, pause);
        });
}

void Dravolink1::uploadEnded(const QString &file, const QString &reason, const Devices::Outcome<void> &uploaded,
                             std::shared_ptr<PollPause> pause)
{
    if (!uploaded) {
        const Devices::LinkError &why = uploaded.error();
        if (why.kind == Devices::LinkError::Kind::Cancelled) {
            // The link is ended as a lost one is, so that the controller takes no part of
            // the file for the whole; the operator asked for it, so it is said once, plainly.
            enterDisconnected();
            showMessage(tr("The upload was cancelled; the connection to the controller was closed. %1")
                            .arg(Devices::describe(why)),
                        uploadFailedCaption(), true);
            return;
        }
        if (lost(why))
            return;
        showMessage(Devices::describe(why),
                    why.kind == Devices::LinkError::Kind::NoFontFile ? QString() : uploadFailedCaption(), true);
        showValue(ConnectStat, Connected());
        return;
    }

    // Printed under the name the controller stored it by.
    const QString stored = Devices::storedName(file);
    client->call(
        this, givingReason(reason, [stored](Devices::ControllerSession &s) { return s.selectFile(stored, false); }),
        [this, pause](const std::optional<Devices::Outcome<void>> &selected) {
            if (!selected)
                return;
            if (!*selected) {
                if (lost(selected->error()))
                    return;
                if (!notSent(selected->error()))
                    showMessage(tr("Filename error"), tr("File error"), true);
            }
            SetFileList([this, pause] {
                SetObjectList([this, pause] { showValue(ConnectStat, Connected()); });
            });
        });
}

void Dravolink1::selectStoredFile(int index, std::shared_ptr<PollPause> pause)
{
    // Selecting a file always stops printing first; whether either was refused is of no
    // concern here, a failed link is.
    const QString name = PrintFiles->itemText(index);
    const std::optional<QString> reason = reasonForChange(this);
    if (!reason) {
        // Nothing was sent: the list shows what the controller still prints.
        const QSignalBlocker blocker(PrintFiles);
        showSelectedFile();
        return;
    }
    client->call(
        this, givingReason(*reason, [name](Devices::ControllerSession &s) { return s.selectFile(name); }),
        [this, pause](const std::optional<Devices::Outcome<void>> &selected) {
            if (!selected || (!*selected && lost(selected->error())))
                return;
            if (!*selected && notSent(selected->error())) {
                const QSignalBlocker blocker(PrintFiles);
                showSelectedFile();
                return;
            }
            SetObjectList([pause] {});
        });
}

void Dravolink1::CmdBox_SelectedIndexChanged(int index)
{
    if (index <= 0 || !connected)
        return;
    CmdListBox->setCurrentIndex(index);
    const QString message = CmdListBox->currentText();
    client->call(
        this, [message](Devices::ControllerSession &s) { return s.command(message); },
        [this](const auto &sent) {
            // A link that died has its own box; the -1 it caused needs none.
            if (sent && !*sent && !lost(sent->error()) && !notSent(sent->error()))
                showMessage(QString::number(sent->error().code), tr("Error response"), true);
            CmdBox->setCurrentIndex(0);
        });
}

} // namespace Dravolink
