#pragma once

#include <QIcon>
#include <QList>

// ImageList1: the two 16 x 16 node images, drawn here rather than shipped.
// Image 0 is a closed yellow folder with a pencil drawing a dashed line along
// its bottom; image 1 a closed yellow folder with a round grey and orange badge.
QList<QIcon> CreateImageList1();
