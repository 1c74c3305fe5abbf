// Main window: print files, uploads and commands.
#include "app/dravolink1_internal.h"

#include "app/upload_progress.h"
#include <QDir>
#include <QFileInfo>

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Print files, objects, editors and the demo

void Dravolink1::PrintFiles_SelectedIndexChanged(int index)
{
    if (!ZT_Device.connected)
        return;
    // No poll between this handler's messages, nor while its dialogs are open.
    const PollPause pause(*this);
    ZT_Device.reqStatusInfo();
    if (dropIfLost())
        return;
    const int current = PrintFiles->findText(ZT_Device.status.selectedFile);
    if (index < 0 || index == current)
        return;
    if (index == PrintFiles->count() - 1)
        uploadNewFile();
    else
        selectStoredFile(index);
    dropIfLost();
}

// A print file chosen on disk and its font file go to the controller, which then prints
// the new file.
void Dravolink1::uploadNewFile()
{
    showValue(ConnectStat, SendingFile);
    const QString file = openFileDialog1 ? openFileDialog1(this) : QString();
    if (file.isEmpty()) {
        showValue(ConnectStat, Connected);
        return;
    }
    const QFileInfo chosen(file);
    const QString font = chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".fnt"));
    if (!QFileInfo(font).isFile()) {
        showMessage(QStringLiteral("ZT font file (*.fnt) not found"), QString(), true);
        showValue(ConnectStat, Connected);
        return;
    }

    UploadProgress progress(this, uploadProgressAfterMs);
    for (const QString &path : {file, font}) {
        const int told = reportsShown;
        const int result = uploadFile(path, progress);
        if (linkLost())
            return;
        if (result != 0) {
            // A file the link refused before sending it was already told in words; the
            // bare number would only be a second box for the same failure.
            if (reportsShown == told)
                showMessage(QString::number(result), QLatin1String(Protocol::UploadFailedCaption), true);
            showValue(ConnectStat, Connected);
            return;
        }
    }

    // The name under which the controller stored the print file. The link announced it
    // only after checking that it holds none of the protocol's separators.
    const QString name = chosen.fileName().section(u'.', 0, 0).toUpper();
    msg = QLatin1String(Protocol::SelectFilePrefix) + name + Protocol::MessageEnd;
    ZT_Device.SendMsg(msg);
    const int result = ZT_Device.ReceiveMsg();
    if (linkLost())
        return;
    if (result != 0)
        showMessage(QStringLiteral("Filename error"), QStringLiteral("File error"), true);

    SetFileList();
    if (lostMidway())
        return;
    SetObjectList();
    if (lostMidway())
        return;
    showValue(ConnectStat, Connected);
}

// One file through SendFile with the progress dialog up while its data goes out.
int Dravolink1::uploadFile(const QString &path, UploadProgress &progress)
{
    const QString shown = QFileInfo(path).fileName();
    ZT_Device.setUploadProgress([&progress, shown](qint64 sent, qint64 total) {
        if (sent == 0)
            progress.begin(shown, total);
        else
            progress.advance(sent, total);
    });
    const int result = ZT_Device.SendFile(path);
    ZT_Device.setUploadProgress({});
    progress.end();
    return result;
}

void Dravolink1::selectStoredFile(int index)
{
    // Selecting a file always stops printing first; both results are of no concern here.
    msg = QLatin1String(Protocol::StopPrint);
    ZT_Device.SendMsg(msg);
    ZT_Device.ReceiveMsg();
    if (linkLost())
        return;
    msg = QLatin1String(Protocol::SelectFilePrefix) + PrintFiles->itemText(index) + Protocol::MessageEnd;
    ZT_Device.SendMsg(msg);
    ZT_Device.ReceiveMsg();
    if (linkLost())
        return;
    SetObjectList();
}

// After a step that may run this handler nested (a list selecting its entry): that run
// may already have let go of a lost link and told the operator.
bool Dravolink1::lostMidway() const
{
    return linkLost() || !ZT_Device.connected;
}

void Dravolink1::CmdBox_SelectedIndexChanged(int index)
{
    if (index <= 0 || !ZT_Device.connected)
        return;
    CmdListBox->setCurrentIndex(index);
    msg = CmdListBox->currentText();
    ZT_Device.SendMsg(msg);
    const int result = ZT_Device.ReceiveMsg();
    // A link that died has its own box; the -1 it caused needs none.
    if (!dropIfLost() && result != 0)
        showMessage(QString::number(result), QStringLiteral("Error response"), true);
    CmdBox->setCurrentIndex(0);
}

} // namespace Dravolink
