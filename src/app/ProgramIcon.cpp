/*
 * Draws a small tree of folders once on a 32-unit grid and scales that drawing to each listed
 * size, so no size is an enlarged bitmap.
 */
#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

#include "NodeImages.h"

void paintProgramIcon(QPainter& p) {
    // The connecting lines come first so that the folders cover their ends. At 1.5 wide, the
    // upright's left edge is 7 - 0.75 = 6.25, where the branches start.
    p.setPen(QPen(QColor(90, 90, 90), 1.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(7, 13, 7, 28.25));
    p.drawLine(QLineF(6.25, 17.5, 14, 17.5));
    p.drawLine(QLineF(6.25, 27.5, 14, 27.5));

    drawFolder(p, QRectF(1.5, 4.5, 15, 9), 6);
    drawFolder(p, QRectF(14.5, 14.5, 15, 6), 6);
    drawFolder(p, QRectF(14.5, 24.5, 15, 6), 6);
}

QList<int> programIconSizes() {
    return {16, 24, 32, 48, 64, 128, 256};
}

QImage programIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    paintProgramIcon(p);
    return image;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : programIconSizes()) icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}
