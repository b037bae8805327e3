#include "NodeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void drawFolder(QPainter& p, const QRectF& front, qreal tabWidth) {
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(232, 180, 40));
    p.drawRect(QRectF(front.left(), front.top() - 2, tabWidth, 3));
    p.setBrush(QColor(255, 214, 72));
    p.drawRect(front);
    p.setPen(QPen(QColor(255, 240, 170), 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(front.left() + 0.5, front.top() + 1, front.right() - 0.5, front.top() + 1));
}

namespace {

// Every drawing below is in the image's 16 x 16 logical pixels, antialiased. A 1-pixel line
// lies on a half-pixel coordinate, so that it covers whole pixels at 1x and at 2x alike.

// A closed folder filling the upper part of the image.
void drawFolder(QPainter& p) {
    drawFolder(p, QRectF(1.5, 4.5, 13, 8), 6);
}

void drawEditableNode(QPainter& p) {
    drawFolder(p);
    // Dashed line along the bottom, drawn by the pencil.
    p.setPen(QPen(Qt::black, 1, Qt::DashLine, Qt::FlatCap));
    p.drawLine(QLineF(0, 14.5, 10, 14.5));
    // Pencil, lying from its tip at the line's end up to the right.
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
}

void drawLoadedNode(QPainter& p) {
    drawFolder(p);
    // Round badge: a grey ring around an orange centre.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(170, 170, 170));
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 130, 0));
    p.drawEllipse(QRectF(10.5, 10.5, 3, 3));
}

// The image drawn once per scale, so that a 2x screen shows it drawn finely, not enlarged.
QIcon drawnAtEachScale(void (*draw)(QPainter&)) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QList<QIcon> nodeImages() {
    return {drawnAtEachScale(drawEditableNode), drawnAtEachScale(drawLoadedNode)};
}
