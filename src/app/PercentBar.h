#pragma once

#include <QWidget>

// A horizontal bar showing its progress as a whole percentage.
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

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_maximum = 100;
    int m_progress = 0;
};
