#include <gtest/gtest.h>

#include <string>

#include "core/UndoHistory.h"

namespace {

// Each step runs one action on a history whose tree was just loaded and says
// whether the tree then differs from its file.
TEST(UndoHistoryModified, FollowsEditsUndoRedoAndSaves) {
    core::ClassTree tree;
    core::UndoHistory history(tree);
    auto add = [&] { history.Add(nullptr, "T", core::MakeNodeRecord("T", "", 0), "add"); };
    struct Step {
        const char* action;
        bool modified;
    } script[] = {
        {"add", true},  {"undo", false}, {"redo", true},   {"save", false},
        {"add", true},  {"undo", false}, {"undo", true},   {"redo", false},
        {"undo", true}, {"add", true},  // the saved state was undone and is now out of reach
        {"undo", true}, {"redo", true},  {"save", false},  {"touch", true},
        {"undo", true}, {"save", false}, {"clear", false}, {"add", true},
    };
    EXPECT_FALSE(history.Modified());
    int i = 0;
    for (const Step& step : script) {
        const std::string action = step.action;
        if (action == "add") add();
        if (action == "undo") history.Undo();
        if (action == "redo") history.Redo();
        if (action == "save") history.MarkUnmodified();
        if (action == "touch") history.MarkModified();
        if (action == "clear") history.Clear();
        EXPECT_EQ(step.modified, history.Modified()) << "step " << i << ": " << action;
        ++i;
    }
}

}  // namespace
