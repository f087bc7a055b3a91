#pragma once
#include <QIcon>
#include <QPixmap>

namespace dvx {

// An icon resource of the program, size logical pixels wide, for a screen of this pixel ratio
// (0: the highest of the screens), from the nearest of its drawings at 16, 32 and 64 pixels.
QPixmap IconPixmap(int resource, int size, qreal ratio = 0);
// The icon with every drawn size, for widgets that pick their own.
QIcon IconOf(int resource);
QIcon ProgramIcon();

}  // namespace dvx
