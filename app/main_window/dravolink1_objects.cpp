// Main window: the object list and the editors it opens.
#include "app/main_window/dravolink1_internal.h"

#include "app/changes/change_reason.h"
#include "app/main_window/parms_edit.h"
#include "object_edit/editors.h"

namespace Dravolink {

void Dravolink1::ObjectsList_SelectedIndexChanged(int index)
{
    // Without a selected entry there is no object to ask for.
    if (!connected || index < 0 || index >= objectEntries.size())
        return;
    const auto pause = std::make_shared<PollPause>(*this);
    const Devices::ControllerSession::ObjectEntry object = objectEntries.at(index);
    // Read and not used: a refusal is no concern here, a failed link is.
    client->call(
        this, [object](Devices::ControllerSession &s) { return s.readObject(object.kind, object.number); },
        [this, pause](const auto &read) {
            if (read && !*read)
                lost(read->error());
        });
}

void Dravolink1::ObjectEdit_Click()
{
    const int index = ObjectsList->currentIndex();
    if (!connected || index < 0 || index >= objectEntries.size())
        return;
    const Devices::ControllerSession::ObjectEntry object = objectEntries.at(index);
    if (!Devices::isObjectKind(object.kind))
        return;
    // The listed name: text typed over the box names no object.
    const QString name = ObjectsList->itemText(index);

    // The polling goes on: the editor shows once its object has been read, and the dialog's
    // own loop lets the polls go on.
    ::ObjectEdit::openEditor(object.kind, object.number, *client, this, this,
                             [this, kind = object.kind, name](std::unique_ptr<::ObjectEdit::EditorDialog> editor) {
                                 if (editor)
                                     showEditor(kind, name, std::move(editor));
                             });
}

void Dravolink1::showEditor(qint32 kind, const QString &name, std::unique_ptr<::ObjectEdit::EditorDialog> editor)
{
    const QString caption = tr("Edit %1").arg(name);
    if (const auto &failed = editor->linkFailure(); failed && lost(*failed))
        return;
    if (!connected)
        return; // let go of while the editor read its object
    if (!editor->objectRead()) {
        // Its controls would show nothing of this object, and OK would write that here.
        showMessage(tr("The object \"%1\" could not be read from the controller. "
                       "The editor was not opened.")
                        .arg(name),
                    caption, true);
        return;
    }
    editor->setAskReason(reasonForChange);
    auto &kept = editors.at(std::size_t(kind));
    kept = std::move(editor);
    kept->setWindowTitle(caption);
    kept->exec();
    // The editor's writes may have found the controller gone.
    if (const auto &failed = kept->linkFailure(); failed && lost(*failed))
        return;
    dropIfClosed();
}

void Dravolink1::closeEditors()
{
    // An editor left open on a closed link could only fail; contents editors that the
    // barcode editor opened are among the children too, and so is the parameters dialog.
    for (auto *editor : findChildren<::ObjectEdit::EditorDialog *>()) {
        if (editor->isVisible())
            editor->reject();
    }
    if (EditParms && EditParms->isVisible())
        EditParms->reject();
}

void Dravolink1::ParmsBut_Click()
{
    if (EditParms)
        EditParms->deleteLater();
    // The dialog shows once it has read the parameters.
    EditParms = new ParmsEdit(*client, this);
    connect(EditParms, &ParmsEdit::readEnded, this, [this, dialog = EditParms] {
        if (dialog == EditParms)
            showParameters();
    });
}

void Dravolink1::showParameters()
{
    if (!connected)
        return; // let go of while the dialog read the parameters
    if (!EditParms->parametersRead()) {
        // Its controls would hold no values of this controller, and OK would write them.
        if (const auto &failed = EditParms->linkFailure(); !failed || !lost(*failed))
            showMessage(tr("The controller did not give its print parameters."),
                        EditParms->windowTitle(), true);
        return;
    }
    EditParms->setAskReason(reasonForChange);
    EditParms->exec();
    if (EditParms) {
        if (const auto &failed = EditParms->linkFailure(); failed && lost(*failed))
            return;
    }
    dropIfClosed();
}

} // namespace Dravolink
