#pragma once

#include <QBasicTimer>
#include <QWidget>

// A horizontal bar showing its progress as a whole percentage, or, while busy
// with work whose progress is unknown, a block running along it.
class PercentBar : public QWidget {
  public:
    explicit PercentBar(QWidget* parent);

    int maximum() const { return m_maximum; }
    int progress() const { return m_progress; }
    void setMaximum(int maximum);
    // Every new progress value is clamped into 0 .. maximum.
    void setProgress(int progress);
    void addProgress(int step) { setProgress(m_progress + step); }
    // progress * 100 / maximum, truncated; 0 when the maximum is 0.
    int percentDone() const;

    bool busy() const { return m_busy; }
    // The block moves only while the event loop runs.
    void setBusy(bool busy);
    // Where the running block stands, clipped to the bar; empty when not busy.
    QRect busyBlock() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void paintPercentage(QPainter& painter);

    int m_maximum = 100;
    int m_progress = 0;
    bool m_busy = false;
    QBasicTimer m_busyTimer;
    int m_busyTicks = 0;
};
