// Main window: the object list and the editors it opens.
#include "app/dravolink1_internal.h"

#include "app/parms_edit.h"

namespace Dravolink {

void Dravolink1::ObjectsList_SelectedIndexChanged(int index)
{
    // Without a selected entry there is no object to ask for.
    if (!ZT_Device.connected || index < 0 || index >= MaxObjects)
        return;
    const PollPause pause(*this);
    const auto slot = std::size_t(index + 1);
    ZT_Device.reqObjectData(ObjectType[slot], ObjectNr[slot]);
    dropIfLost();
}

void Dravolink1::ObjectEdit_Click()
{
    // The object editors come later.
}

void Dravolink1::ParmsBut_Click()
{
    if (EditParms)
        EditParms->deleteLater();
    EditParms = new ParmsEdit(ZT_Device, this);
    if (!EditParms->parametersRead()) {
        // Its controls would hold no values of this controller, and OK would write them.
        if (!dropIfLost())
            showMessage(QStringLiteral("The controller did not give its print parameters."),
                        EditParms->windowTitle(), true);
        return;
    }
    EditParms->exec();
    dropIfLost();
}

} // namespace Dravolink
