#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <exception>
#include <string>

#include "core/ProgressSink.h"

class QLineEdit;
class QPushButton;
class PercentBar;
class ThreadProgress;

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
    // Runs work that touches nothing this thread uses on a thread of its own,
    // the window following the progress it reports. With `cancellable`, a
    // Cancel button and Esc stop it at its next step. False when the user
    // cancelled; rethrows what the work threw.
    bool runInBackground(const std::function<void(core::ProgressSink&)>& work, bool cancellable);

    QLineEdit* itemLine() const { return m_itemLine; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    PercentBar* percentBar() const { return m_percentBar; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void showItem();
    // What the work threw, if anything.
    std::exception_ptr runOnThread(const std::function<void()>& work);
    void showCancelButton(bool shown);
    void centreOnScreen();
    void cancelBackground();
    void follow(const ThreadProgress& progress);

    QLineEdit* m_itemLine;
    PercentBar* m_percentBar;
    QPushButton* m_cancelButton;
    // The work running in the background, while there is one.
    ThreadProgress* m_background = nullptr;
    // A walk of a million nodes cannot afford a repaint per node: the item
    // line follows at most once a frame.
    QElapsedTimer m_sincePaint;
    std::string m_itemText;
};
