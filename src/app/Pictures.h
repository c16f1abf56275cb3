#pragma once
// The program's small pictures, drawn once at run time so they scale with the
// screen and need no image files.
#include <QIcon>

namespace vornix {

QIcon AppIcon();
// Toolbar button pictures by button index (separators give a null icon).
QIcon ToolbarPicture(int index);
// Status bar part pictures 0, 1 and 2.
QIcon StatusPicture(int part);
// Task type pictures of the list: 0 fixed point, 1 timer.
QIcon TypePicture(int image);

}  // namespace vornix
