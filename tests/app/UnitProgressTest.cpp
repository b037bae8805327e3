/*
 * Checks the progress bar's arithmetic and the window around it. The gauge is tested alone by
 * adding steps; the window is checked for its layout and then driven through its sink interface in
 * the order Start, Advance, Finish, which shows it, moves the bar and hides it.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QThread>

#include "UnitProgress.h"

// Progress stays between 0 and the maximum: 5 + 5 of 4 gives 4, and -3 gives 0. The percentage
// drops its fraction, so 2 of 3 is 66. A maximum of 0 must not divide, and 1999999999 times 100
// does not fit in 32 bits.
TEST(GaugeTest, PercentageIsTruncatedAndProgressClamped) {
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
        TGauge gauge(nullptr);
        gauge.SetMaxValue(c.maximum);
        for (int step : c.steps) gauge.AddProgress(step);
        EXPECT_EQ(c.progress, gauge.Progress()) << c.label;
        EXPECT_EQ(c.percent, gauge.PercentDone()) << c.label;
    }
}

TEST(ProgressWindowTest, ComponentsAsLaidOut) {
    Tfrmprogress frmprogress;
    EXPECT_EQ(QString::fromUtf8("请等待处理，可能会慢一些，对不起！"), frmprogress.windowTitle());
    EXPECT_EQ(QSize(332, 55), frmprogress.size());
    EXPECT_TRUE(frmprogress.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QRect(4, 3, 297, 20), frmprogress.Edit1->geometry());
    EXPECT_TRUE(frmprogress.Edit1->isReadOnly());
    EXPECT_FALSE(frmprogress.Edit1->hasFrame());
    EXPECT_TRUE(frmprogress.Edit1->font().bold());
    EXPECT_EQ(15, frmprogress.Edit1->font().pixelSize());
    EXPECT_EQ("a", frmprogress.Edit1->text());
    EXPECT_EQ(QRect(3, 31, 321, 17), frmprogress.Gauge1->geometry());
}

TEST(ProgressWindowTest, FollowsTheProtocolAndStartsFromZeroEachTime) {
    Tfrmprogress frmprogress;
    core::ProgressSink& sink = frmprogress;

    sink.Start(4);
    EXPECT_TRUE(frmprogress.isVisible());
    QThread::msleep(20);                   // the item line follows once a frame
    sink.Advance(1, "T\xb6\xd4\xcf\xf3");  // "T对象"
    EXPECT_EQ(QString::fromUtf8("T对象"), frmprogress.Edit1->text());
    // Two steps of four make 50 percent. The item line is not checked here, as it may lag within a
    // frame.
    sink.Advance(1, "TPersistent");
    EXPECT_EQ(50, frmprogress.Gauge1->PercentDone());
    sink.Finish();
    EXPECT_FALSE(frmprogress.isVisible());

    sink.Start(4);
    EXPECT_EQ(0, frmprogress.Gauge1->Progress()) << "showing again starts the bar from 0";
    sink.Finish();
}
