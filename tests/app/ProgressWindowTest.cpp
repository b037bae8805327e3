/*
 * Checks the percent bar's arithmetic and the window that shows the progress of long work, whether
 * that work runs on the calling thread or on another. The tests drive the window as a
 * core::ProgressSink, directly or through a ProgressScope, and read back its item line, bar and
 * visibility. Where the work has a thread of its own, a timer on the test's thread inspects the
 * widgets and releases the worker through an atomic flag. That timer fires only if the window
 * keeps the event loop running, so a blocked loop shows up as a failed expectation.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "app/PercentBar.h"
#include "app/ProgressWindow.h"
#include "core/Error.h"

TEST(PercentBarTest, PercentageIsTruncatedAndProgressClamped) {
    struct Case {
        const char* label;
        int maximum;
        // Added one after the other to a bar that starts at 0. With a maximum of 4, the steps 5
        // and 5 leave the progress at 4, and -3 leaves it at 0.
        std::vector<int> steps;
        int progress;
        // Progress times 100 over the maximum, cut off rather than rounded: 2 of 3 gives 66, not
        // 67. In the large case the product with 100 does not fit a 32-bit int, and a maximum of 0
        // must give 0 instead of dividing.
        int percent;
    } cases[] = {
        {"nothing done", 100, {}, 0, 0},
        {"maximum 0", 0, {5}, 0, 0},
        {"truncated", 3, {1}, 1, 33},
        {"truncated near the end", 3, {2}, 2, 66},
        {"steps past the maximum", 4, {5, 5}, 4, 100},
        {"exactly full", 76, {76}, 76, 100},
        {"large values", 2000000000, {1999999999}, 1999999999, 99},
        {"negative step", 10, {-3}, 0, 0},
    };
    for (const Case& c : cases) {
        PercentBar bar(nullptr);
        bar.setMaximum(c.maximum);
        for (int step : c.steps) bar.addProgress(step);
        EXPECT_EQ(c.progress, bar.progress()) << c.label;
        EXPECT_EQ(c.percent, bar.percentDone()) << c.label;
    }
}

TEST(ProgressWindowTest, ComponentsAsLaidOut) {
    ProgressWindow progressWindow;
    EXPECT_EQ(QString::fromUtf8("请等待处理，可能会慢一些，对不起！"),
              progressWindow.windowTitle());
    EXPECT_EQ(QSize(332, 55), progressWindow.size());
    EXPECT_TRUE(progressWindow.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QRect(4, 3, 297, 20), progressWindow.itemLine()->geometry());
    EXPECT_TRUE(progressWindow.itemLine()->isReadOnly());
    EXPECT_FALSE(progressWindow.itemLine()->hasFrame());
    EXPECT_TRUE(progressWindow.itemLine()->font().bold());
    EXPECT_EQ(15, progressWindow.itemLine()->font().pixelSize());
    // The text before the first Start; Start then empties the line.
    EXPECT_EQ("a", progressWindow.itemLine()->text());
    EXPECT_EQ(QRect(3, 31, 321, 17), progressWindow.percentBar()->geometry());
}

TEST(ProgressWindowTest, FollowsTheProtocolAndStartsFromZeroEachTime) {
    ProgressWindow progressWindow;
    core::ProgressSink& sink = progressWindow;

    sink.Start(4);
    EXPECT_TRUE(progressWindow.isVisible());
    QThread::msleep(20);                   // the item line follows once a frame
    // The bytes are not UTF-8, so the window has to decode them before they reach the item line.
    sink.Advance(1, "T\xb6\xd4\xcf\xf3");  // "T对象"
    EXPECT_EQ(QString::fromUtf8("T对象"), progressWindow.itemLine()->text());
    // This follows the last step without a pause, so the item line may lag behind. Only the bar is
    // checked: 2 of 4 is 50 percent.
    sink.Advance(1, "TPersistent");
    EXPECT_EQ(50, progressWindow.percentBar()->percentDone());
    sink.Finish();
    EXPECT_FALSE(progressWindow.isVisible());

    sink.Start(4);
    EXPECT_EQ(0, progressWindow.percentBar()->progress()) << "showing again starts the bar from 0";
    EXPECT_EQ("", progressWindow.itemLine()->text()) << "nothing of the last operation stays";
    sink.Finish();
}

// The busy work waits until a timer on this thread has seen the window as the
// user does and the bar's block move, which cannot happen unless this thread
// goes on running its event loop meanwhile.
TEST(ProgressWindowTest, BusyWorkRunsOffThisThreadWhileTheWindowStaysUpAndMoving) {
    ProgressWindow progressWindow;
    PercentBar* bar = progressWindow.percentBar();
    // Set by the timer on this thread and polled by the worker, hence atomic. firstBlock needs no
    // such care, as only this thread touches it.
    std::atomic<bool> moved{false};
    std::optional<QRect> firstBlock;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!bar->busy()) return;
        if (!firstBlock) {
            firstBlock = bar->busyBlock();
            EXPECT_TRUE(progressWindow.isVisible());
            EXPECT_EQ("TLast", progressWindow.itemLine()->text()) << "the last item walked";
            EXPECT_FALSE(progressWindow.close()) << "closing it would not stop the work";
            EXPECT_TRUE(progressWindow.isVisible());
        } else if (bar->busyBlock() != *firstBlock) {
            moved = true;
        }
    });
    watcher.start(5);

    std::thread::id workThread;
    {
        // The scope's end finishes the operation, so the inner braces let the test see the window
        // still up after RunBusy and gone after the scope.
        core::ProgressScope scope(progressWindow, 1);
        scope.Advance(1, "TLast");  // within a frame of the start: maybe not shown yet
        scope.RunBusy([&] {
            workThread = std::this_thread::get_id();
            // Bounded, so that a loop that stood still fails rather than hangs.
            for (int i = 0; i < 30000 && !moved; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        EXPECT_TRUE(moved) << "the event loop did not run during the busy work";
        EXPECT_FALSE(bar->busy());
        EXPECT_TRUE(progressWindow.isVisible()) << "up until the operation ends";
    }
    EXPECT_NE(std::this_thread::get_id(), workThread);
    EXPECT_FALSE(progressWindow.isVisible());
    // A modal window left behind would go on blocking input to the program's other windows.
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST(ProgressWindowTest, AFailureOfTheBusyWorkReachesTheCallerAndLeavesNothingUp) {
    ProgressWindow progressWindow;
    try {
        // Unwinding destroys the scope before the handler runs, so the window must be down again
        // by the checks after it.
        core::ProgressScope scope(progressWindow, 1);
        scope.RunBusy([] { throw core::StreamWriteError(); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const core::Error& e) {
        EXPECT_STREQ("Stream write error", e.what());
    }
    EXPECT_FALSE(progressWindow.isVisible());
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    EXPECT_FALSE(progressWindow.percentBar()->busy());
}

// Work in the background reports from its own thread; the window follows it
// and, when the work may be cancelled, its Cancel button or Esc stops it at
// its next step.
TEST(ProgressWindowTest, BackgroundWorkIsFollowedAndStopsAtItsNextStepWhenCancelled) {
    struct Case {
        const char* label;
        bool cancellable;
        // How the user cancels, on the window's thread; null: the work ends by itself.
        std::function<void(ProgressWindow&, QWidget& other)> cancel;
    } cases[] = {
        {"not cancellable", false, nullptr},
        {"Cancel clicked", true,
         [](ProgressWindow& w, QWidget&) { QTest::mouseClick(w.cancelButton(), Qt::LeftButton); }},
        {"Esc pressed in another window", true,
         [](ProgressWindow&, QWidget& other) { QTest::keyClick(&other, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A second top-level window, to show that Esc works even when the progress window is not
        // the one that gets the key.
        QWidget other;
        other.show();
        ProgressWindow progressWindow;
        std::atomic<int> steps{0};
        std::atomic<bool> seen{false};
        bool looked = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // Acts once, at the first tick that finds three steps on the bar; the worker is held
            // at its third step until then.
            if (progressWindow.percentBar()->progress() < 3 || looked) return;
            looked = true;
            EXPECT_TRUE(progressWindow.isVisible());
            EXPECT_EQ(c.cancellable, progressWindow.cancelButton()->isVisible());
            EXPECT_EQ(1000, progressWindow.percentBar()->maximum());
            EXPECT_EQ("TStep", progressWindow.itemLine()->text());
            // Cancelling comes before seen is set, so the request already stands when the worker
            // tries its fourth step.
            if (c.cancel) c.cancel(progressWindow, other);
            seen = true;  // the work goes on only now
        });
        watcher.start(5);
        std::thread::id workThread;
        const bool done = progressWindow.runInBackground(
            [&](core::ProgressSink& sink) {
                workThread = std::this_thread::get_id();
                core::ProgressScope scope(sink, 1000);
                // Each step waits for the window to have seen the last, so a
                // window that stood still fails rather than hangs.
                for (int i = 0; i < 1000; ++i) {
                    // A cancelled run ends inside Advance, before the count goes up: three steps
                    // are counted, the fourth Advance does not return, and steps stays at 3.
                    scope.Advance(1, "TStep");
                    ++steps;
                    for (int wait = 0; wait < 3000 && steps >= 3 && !seen; ++wait)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            },
            c.cancellable);
        EXPECT_TRUE(seen) << "the window did not follow the work";
        EXPECT_NE(std::this_thread::get_id(), workThread);
        EXPECT_EQ(!c.cancel, done);
        EXPECT_EQ(c.cancel ? 3 : 1000, steps.load()) << "stops at the step after Cancel";
        EXPECT_FALSE(progressWindow.isVisible());
        EXPECT_FALSE(progressWindow.cancelButton()->isVisible());
        // Back to the size without the Cancel button, also after a run that showed it.
        EXPECT_EQ(QSize(332, 55), progressWindow.size());
    }
}

TEST(ProgressWindowTest, AFailureOfBackgroundWorkReachesTheCaller) {
    ProgressWindow progressWindow;
    // Run as cancellable, so the failure path has the Cancel button to hide as well as the window.
    EXPECT_THROW(progressWindow.runInBackground(
                     [](core::ProgressSink&) { throw core::StreamWriteError(); }, true),
                 core::Error);
    EXPECT_FALSE(progressWindow.isVisible());
    EXPECT_FALSE(progressWindow.cancelButton()->isVisible());
}
