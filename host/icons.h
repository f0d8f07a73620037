// Pictures drawn by the program itself, so that it ships no image files.
#pragma once

#include <QIcon>

// The program's icon: a wire cube on a blue tile.
QIcon ApplicationIcon();

// The action pictures, by their index in the button image list:
// 7 open, 8 save, 15 tile horizontally, 16 tile vertically, 17 cascade.
// Any other index gives an empty icon.
QIcon ImageList_Buttons(int index);
