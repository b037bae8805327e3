#include "NodeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kFolderEdge(150, 110, 0);
const QColor kFolderFront(255, 214, 72);
const QColor kFolderBack(232, 180, 40);

// A closed folder filling the upper part of the image.
void drawFolder(QPainter& p) {
    p.setPen(kFolderEdge);
    p.setBrush(kFolderBack);
    p.drawRect(1, 2, 6, 3);  // tab
    p.setBrush(kFolderFront);
    p.drawRect(1, 4, 13, 8);
    p.setPen(QColor(255, 240, 170));
    p.drawLine(2, 5, 13, 5);  // light along the top edge
}

QPixmap editableNodeImage() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawFolder(p);
    // Dashed line along the bottom, drawn by the pencil.
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(0, 14, 9, 14);
    // Pencil, lying from its tip at the line's end up to the right.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 20), 1));
    p.setBrush(QColor(255, 150, 40));
    QPainterPath body;
    body.moveTo(11.5, 12.0);
    body.lineTo(15.5, 8.0);
    body.lineTo(15.5, 10.0);
    body.lineTo(12.5, 13.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(10.0, 14.5), QPointF(11.5, 12.0), QPointF(12.5, 13.5)}));
    return pixmap;
}

QPixmap loadedNodeImage() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawFolder(p);
    p.setRenderHint(QPainter::Antialiasing);
    // Round badge: a grey ring around an orange centre.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(170, 170, 170));
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 130, 0));
    p.drawEllipse(QRectF(10.5, 10.5, 3, 3));
    return pixmap;
}

}  // namespace

QList<QIcon> nodeImages() {
    return {QIcon(editableNodeImage()), QIcon(loadedNodeImage())};
}
