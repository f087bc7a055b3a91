#pragma once
#include <QIcon>

namespace DorvexMobile {

// The folder chooser's icons, drawn at 16 and 32 pixels: a closed folder that shows open while
// selected, and a storage card for removable media.
QIcon FolderIcon();
QIcon CardIcon();

}  // namespace DorvexMobile
