/*
 * Checks that core::UpdateLock makes two holders of one file take turns, using a second thread
 * that raises a flag once it has the lock, and that it does not block where the folder is missing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "core/UpdateLock.h"

using testing_support::TempDir;

namespace {

// Two updates of one file take turns: the second waits until the first lets
// go, whatever names lead to the file.
TEST(UpdateLockTest, ASecondUpdateOfTheFileWaitsForTheFirst) {
    TempDir dir;
    std::filesystem::create_directory(dir / "trees");
    testing_support::WriteFile(dir / "trees/tree.dvcl", "");
    // The link lies outside the folder of its target, so in the last case the two paths share
    // neither folder nor file name.
    std::filesystem::create_symlink(dir / "trees/tree.dvcl", dir / "link.dvcl");
    struct Case {
        const char* first;
        const char* second;
    } cases[] = {
        {"trees/tree.dvcl", "trees/tree.dvcl"},
        {"trees/tree.dvcl", "trees/../trees/tree.dvcl"},
        {"link.dvcl", "trees/tree.dvcl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // Held in an optional so that it can be released before the scope ends.
        std::optional<core::UpdateLock> first(std::in_place, dir / c.first);
        std::atomic<bool> secondHolds{false};
        std::thread second([&] {
            const core::UpdateLock lock(dir / c.second);
            secondHolds = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(secondHolds) << "the second did not wait";
        // Must come before the join, which would otherwise wait forever for a thread blocked on
        // this lock.
        first.reset();
        second.join();
        EXPECT_TRUE(secondHolds);
    }
}

// Both locks live on one thread, so a second one that waited would hang the test; getting to the
// end is the check.
TEST(UpdateLockTest, AFolderThatCannotBeOpenedLocksNothing) {
    TempDir dir;
    const core::UpdateLock first(dir / "gone/tree.dvcl");
    const core::UpdateLock second(dir / "gone/tree.dvcl");  // returns at once
}

}  // namespace
