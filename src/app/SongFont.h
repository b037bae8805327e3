#pragma once

#include <QFont>

// The size of the windows' text, in pixels.
inline constexpr int kTextPixelSize = 12;

// The Song face the windows are drawn in, 宋体, or another Song face named first,
// such as 新宋体; either falls back to an installed CJK face.
QFont songFont(int pixelSize = kTextPixelSize, const char* utf8Family = "宋体");
