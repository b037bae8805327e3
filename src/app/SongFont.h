#pragma once

#include <QFont>
#include <QString>

// The Song face the windows are drawn in, falling back to an installed CJK face.
QFont songFont(const QString& family, int pixelSize);
