/*
 * Checks that NoProgress runs the callable given to RunBusy before returning, on the calling
 * thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/ProgressSink.h"

TEST(ProgressSinkTest, BusyWorkRunsInlineUnlessTheSinkSaysOtherwise) {
    core::NoProgress progress;
    std::thread::id ranOn;
    progress.RunBusy([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
}
