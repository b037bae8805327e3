#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <string>

#include "core/ProgressSink.h"

class QLineEdit;
class PercentBar;

// The small always-on-top window that long operations show while they walk
// the tree: the name of the current item and a percentage bar. While it
// shows, the other windows go on painting but the user's input to them is
// dropped, and it cannot be closed.
class ProgressWindow : public QWidget, public core::ProgressSink {
  public:
    // `heldWindow`: the window it stands in front of while it shows, if any.
    explicit ProgressWindow(QWidget* heldWindow = nullptr);

    void Start(int maximum) override;
    void Advance(int step, std::string_view itemText) override;
    void Finish() override;
    // Runs the work on a thread of its own while the event loop keeps every
    // window painting and the bar shows it is busy; rethrows what the work threw.
    void RunBusy(const std::function<void()>& work) override;

    QLineEdit* itemLine() const { return m_itemLine; }
    PercentBar* percentBar() const { return m_percentBar; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showItem();

    QLineEdit* m_itemLine;
    PercentBar* m_percentBar;
    // A walk of a million nodes cannot afford a repaint per node: the item
    // line follows at most once a frame.
    QElapsedTimer m_sincePaint;
    std::string m_itemText;
};
