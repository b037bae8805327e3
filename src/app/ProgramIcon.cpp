#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

#include "NodeImages.h"

namespace {

const QColor kBranch(90, 90, 90);

// In a 32 x 32 grid, scaled to the size asked for.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    p.setPen(QPen(kBranch, 1.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(7, 13, 7, 28.25));
    p.drawLine(QLineF(6.25, 17.5, 14, 17.5));
    p.drawLine(QLineF(6.25, 27.5, 14, 27.5));

    drawFolder(p, QRectF(1.5, 4.5, 15, 9), 6);
    drawFolder(p, QRectF(14.5, 14.5, 15, 6), 6);
    drawFolder(p, QRectF(14.5, 24.5, 15, 6), 6);
    return pixmap;
}

}  // namespace

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(drawIcon(size));
    return icon;
}
