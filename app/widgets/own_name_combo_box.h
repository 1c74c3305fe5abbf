#pragma once

class QComboBox;

namespace Dravolink {

// Lets a screen reader know `box` by its accessible name, with its entry as its value. On
// Linux Qt names a combo box after its entry alone, so a box without a label beside it
// would be heard only as "Start print", never as what it is for.
void giveOwnAccessibleName(QComboBox *box);

} // namespace Dravolink
