#pragma once

#include <QIcon>

// The program's icon, drawn here at 16 to 256 pixels: a folder with two smaller folders
// branching from it, a tree of folders as the window shows.
QIcon programIcon();
