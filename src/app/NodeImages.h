#pragma once

#include <QIcon>
#include <QList>
#include <QRectF>

class QPainter;

// The two 16 x 16 node images, drawn here rather than shipped (at 1x and 2x), in the order
// nodes refer to them. Image 0, a node's own, is a closed yellow folder with a pencil drawing a
// dashed line along its bottom; image 1, shown while a loaded node is selected, a closed yellow
// folder with a round grey and orange badge.
QList<QIcon> nodeImages();

// A closed yellow folder whose front fills `front`, its tab of `tabWidth` standing on the front's
// top left; the node images and the program's icon share it.
void drawFolder(QPainter& p, const QRectF& front, qreal tabWidth);
