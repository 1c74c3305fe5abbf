// Main window: print files, uploads and commands.
#include "app/dravolink1_internal.h"

#include "app/upload_progress.h"

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Print files, objects, editors and the demo

void Dravolink1::PrintFiles_SelectedIndexChanged(int index)
{
    if (!ZT_Device.connected)
        return;
    // No poll between this handler's messages, nor while its dialogs are open.
    const PollPause pause(*this);
    if (const auto status = session.status(); !status && lost(status.error()))
        return;
    const int current = PrintFiles->findText(ZT_Device.status.selectedFile);
    if (index < 0 || index == current)
        return;
    if (index == PrintFiles->count() - 1)
        uploadNewFile();
    else
        selectStoredFile(index);
}

// A print file chosen on disk and its font file go to the controller, which then prints
// the new file.
void Dravolink1::uploadNewFile()
{
    showValue(ConnectStat, SendingFile());
    const QString file = openFileDialog1 ? openFileDialog1(this) : QString();
    if (file.isEmpty()) {
        showValue(ConnectStat, Connected());
        return;
    }

    Devices::Outcome<void> uploaded;
    {
        // The dialog is up while a file's data goes out, one file after the other.
        UploadProgress progress(this, uploadProgressAfterMs);
        bool begun = false;
        session.setUploadProgress([&](const QString &shown, qint64 sent, qint64 total) {
            if (sent == 0) {
                if (std::exchange(begun, true))
                    progress.end();
                progress.begin(shown, total);
            } else {
                progress.advance(sent, total);
            }
        });
        uploaded = session.uploadPrintFile(file);
        session.setUploadProgress({});
        progress.end();
    }
    if (!uploaded) {
        const Devices::LinkError &why = uploaded.error();
        if (lost(why))
            return;
        showMessage(Devices::describe(why),
                    why.kind == Devices::LinkError::Kind::NoFontFile ? QString()
                                                                     : uploadFailedCaption(),
                    true);
        showValue(ConnectStat, Connected());
        return;
    }

    // Printed under the name the controller stored it by.
    const auto selected = session.selectFile(Devices::ControllerSession::storedName(file), false);
    if (!selected) {
        if (lost(selected.error()))
            return;
        showMessage(tr("Filename error"), tr("File error"), true);
    }

    SetFileList();
    if (!ZT_Device.connected)
        return;
    SetObjectList();
    if (!ZT_Device.connected)
        return;
    showValue(ConnectStat, Connected());
}

void Dravolink1::selectStoredFile(int index)
{
    // Selecting a file always stops printing first; whether either was refused is of no
    // concern here, a failed link is.
    if (const auto selected = session.selectFile(PrintFiles->itemText(index)); !selected && lost(selected.error()))
        return;
    SetObjectList();
}

void Dravolink1::CmdBox_SelectedIndexChanged(int index)
{
    if (index <= 0 || !ZT_Device.connected)
        return;
    CmdListBox->setCurrentIndex(index);
    const auto sent = session.command(CmdListBox->currentText());
    // A link that died has its own box; the -1 it caused needs none.
    if (!sent && !lost(sent.error()))
        showMessage(QString::number(sent.error().code), tr("Error response"), true);
    CmdBox->setCurrentIndex(0);
}

} // namespace Dravolink
