#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

class QPainter;

// The program's icon, drawn here at 16 to 256 pixels: a folder with two smaller folders
// branching from it, a tree of folders as the window shows.
QIcon programIcon();

// The sizes, in pixels, the icon is drawn at, for the window and for the installed icon files.
QList<int> programIconSizes();

// The icon drawn `size` pixels square.
QImage programIconImage(int size);

// The drawing itself, in a 32 x 32 grid; the installed scalable icon is written from it too.
void paintProgramIcon(QPainter& p);
