/*
 * Paints a bar that either fills up to a whole percentage with the number centred on it, or runs a
 * block to and fro while busy. Painting only reads the state that the setters and the timer leave
 * behind. The timer drives the block, so it moves only while events are handled.
 */
#include "PercentBar.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

namespace {

constexpr int kBusyTickMilliseconds = 30;
constexpr int kBusyStepPixels = 5;

}  // namespace

PercentBar::PercentBar(QWidget* parent) : QWidget(parent) {}

void PercentBar::setMaximum(int maximum) {
    // A negative maximum becomes 0; setting the progress again clamps it to a maximum that has
    // shrunk.
    m_maximum = std::max(0, maximum);
    setProgress(m_progress);
}

void PercentBar::setProgress(int progress) {
    const int before = percentDone();
    m_progress = std::clamp(progress, 0, m_maximum);
    // Steps within one percent cost no painting; repaint() draws at once, even while the caller
    // keeps the event loop away.
    if (percentDone() != before) repaint();
}

int PercentBar::percentDone() const {
    if (m_maximum == 0) return 0;
    // Widened first, since progress * 100 overflows a 32-bit int above 21474836.
    return static_cast<int>(static_cast<long long>(m_progress) * 100 / m_maximum);
}

void PercentBar::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    m_busyTicks = 0;
    if (busy)
        m_busyTimer.start(kBusyTickMilliseconds, this);
    else
        m_busyTimer.stop();
    repaint();
}

QRect PercentBar::busyBlock() const {
    if (!m_busy) return {};
    // A quarter of the bar runs from end to end and back, never out of sight.
    const int blockWidth = std::max(1, width() / 4);
    const int travel = std::max(1, width() - blockWidth);
    // At width 321 the block is 80 and the travel 241: tick 50 gives phase 250, past the turn, so
    // left is 482 - 250 = 232.
    const int phase = m_busyTicks * kBusyStepPixels % (2 * travel);
    const int left = phase <= travel ? phase : 2 * travel - phase;
    return QRect(left, 0, blockWidth, height()).intersected(rect());
}

void PercentBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_busyTimer.timerId()) return QWidget::timerEvent(event);
    ++m_busyTicks;
    update();
}

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    if (m_busy)
        painter.fillRect(busyBlock(), Qt::blue);
    else
        paintPercentage(painter);
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, hence the
    // -1.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

void PercentBar::paintPercentage(QPainter& painter) {
    const QRect area = rect();
    QRect done = area;
    done.setWidth(area.width() * percentDone() / 100);
    painter.fillRect(done, Qt::blue);
    const QString text = QString("%1%").arg(percentDone());
    // The text is white where it stands on the bar and black elsewhere.
    painter.save();
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
    painter.restore();
}
