#pragma once
#include <QIcon>
#include <QPixmap>

namespace dvx {

// An icon resource of the program drawn at 16 or 32 pixels (the nearest drawn size).
QPixmap IconPixmap(int resource, int size);
// The icon with every drawn size, for widgets that pick their own.
QIcon IconOf(int resource);
QIcon ProgramIcon();

}  // namespace dvx
