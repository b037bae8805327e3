#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QThread>

#include "PercentBar.h"
#include "ProgressWindow.h"

TEST(PercentBarTest, PercentageIsTruncatedAndProgressClamped) {
    struct Case {
        const char* label;
        int maximum;
        std::vector<int> steps;
        int progress;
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
    EXPECT_EQ("a", progressWindow.itemLine()->text());
    EXPECT_EQ(QRect(3, 31, 321, 17), progressWindow.percentBar()->geometry());
}

TEST(ProgressWindowTest, FollowsTheProtocolAndStartsFromZeroEachTime) {
    ProgressWindow progressWindow;
    core::ProgressSink& sink = progressWindow;

    sink.Start(4);
    EXPECT_TRUE(progressWindow.isVisible());
    QThread::msleep(20);                   // the item line follows once a frame
    sink.Advance(1, "T\xb6\xd4\xcf\xf3");  // "T对象"
    EXPECT_EQ(QString::fromUtf8("T对象"), progressWindow.itemLine()->text());
    sink.Advance(1, "TPersistent");
    EXPECT_EQ(50, progressWindow.percentBar()->percentDone());
    sink.Finish();
    EXPECT_FALSE(progressWindow.isVisible());

    sink.Start(4);
    EXPECT_EQ(0, progressWindow.percentBar()->progress()) << "showing again starts the bar from 0";
    sink.Finish();
}
