#pragma once
#include <QIcon>

namespace DorvexMobile {

// The folder chooser's icons (105 closed folder, 107 open folder, 106 storage card), drawn at 16
// and 32 pixels: a folder that shows open while selected, and a card for removable media.
QIcon FolderIcon();
QIcon CardIcon();

}  // namespace DorvexMobile
