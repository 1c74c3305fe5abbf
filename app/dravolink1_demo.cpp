// Main window: the text object demo.
#include "app/dravolink1_internal.h"

namespace Dravolink {

void Dravolink1::RunExample_Click()
{
    // The demo comes later.
}

void Dravolink1::UpdateTextObject()
{
    // One demo update; comes with the demo.
}

} // namespace Dravolink
