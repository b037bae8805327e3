#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <string>

#include "ProgressSink.h"

class QFrame;
class QLineEdit;

// A horizontal bar showing its progress as a whole percentage.
class TGauge : public QWidget {
  public:
    explicit TGauge(QWidget* parent);

    int MaxValue() const { return m_maxValue; }
    int Progress() const { return m_progress; }
    void SetMaxValue(int maxValue);
    // Every new progress value is clamped into 0 .. MaxValue.
    void SetProgress(int progress);
    void AddProgress(int step) { SetProgress(m_progress + step); }
    // (Progress - 0) * 100 / (MaxValue - 0), truncated; 0 when MaxValue is 0.
    int PercentDone() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_maxValue = 100;
    int m_progress = 0;
};

// The small always-on-top window that long operations show while they walk
// the tree: the name of the current item and a percentage bar.
class Tfrmprogress : public QWidget, public core::ProgressSink {
  public:
    Tfrmprogress();

    void Start(int maximum) override;
    void Advance(int step, std::string_view itemText) override;
    void Finish() override;

    QFrame* Panel1;
    QLineEdit* Edit1;
    TGauge* Gauge1;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    void ShowItem();

    // A walk of a million nodes cannot afford a repaint per node: the item
    // line follows at most once a frame.
    QElapsedTimer m_sincePaint;
    std::string m_itemText;
};
