#include "PercentBar.h"

#include <QPainter>
#include <algorithm>

PercentBar::PercentBar(QWidget* parent) : QWidget(parent) {}

void PercentBar::setMaximum(int maximum) {
    m_maximum = std::max(0, maximum);
    setProgress(m_progress);
}

void PercentBar::setProgress(int progress) {
    const int before = percentDone();
    m_progress = std::clamp(progress, 0, m_maximum);
    if (percentDone() != before) repaint();
}

int PercentBar::percentDone() const {
    if (m_maximum == 0) return 0;
    return static_cast<int>(static_cast<long long>(m_progress) * 100 / m_maximum);
}

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    QRect done = area;
    done.setWidth(area.width() * percentDone() / 100);
    painter.fillRect(done, Qt::blue);
    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const QString text = QString("%1%").arg(percentDone());
    // The text is white where it stands on the bar and black elsewhere.
    painter.drawText(area, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
}
