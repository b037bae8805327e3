#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestSupport.h"
#include "core/UndoHistory.h"

using testing_support::Find;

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

// The captions of the expanded nodes, in pre-order.
std::string ExpandedNodes(const core::ClassTree& tree) {
    std::string text;
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next())
        if (n->Expanded()) text += std::string(text.empty() ? "" : " ") + std::string(n->Caption());
    return text;
}

// What undo and redo must give back: every node at its depth, expanded (+)
// or not, and the selection.
std::string State(const core::ClassTree& tree) {
    std::string text;
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next())
        text += std::string(2 * n->Level(), ' ') + std::string(n->Caption()) +
                (n->Expanded() ? " +\n" : "\n");
    return text + "selected " + (tree.Selected() ? std::string(tree.Selected()->Caption()) : "-");
}

// Each edit on the sample tree, every node expanded but one: undo brings back
// every expanded state as it was, redo those the edit left, undo them again.
TEST(UndoHistoryExpandedStates, UndoAndRedoRestoreEveryExpandedState) {
    using Edit = std::function<void(core::UndoHistory&, const core::ClassTree&)>;
    struct Case {
        const char* label;
        const char* collapsed;  // the node collapsed before the edit, if any
        Edit edit;
        const char* expandedAfter;
    } cases[] = {
        {"add a child under a collapsed node", "A",
         [](auto& h, auto& t) {
             h.Add(Find(t, "A"), "X", core::MakeNodeRecord("X", "", 1), "add");
         },
         "B F"},
        {"add a child under a leaf", nullptr,
         [](auto& h, auto& t) {
             h.Add(Find(t, "E"), "X", core::MakeNodeRecord("X", "", 2), "add");
         },
         "A B F"},
        {"delete a branch holding expanded nodes", nullptr,
         [](auto& h, auto& t) { h.Delete(Find(t, "A"), "delete"); }, "F"},
        {"delete an only child", nullptr,
         [](auto& h, auto& t) { h.Delete(Find(t, "G"), "delete"); }, "A B"},
        {"move onto a collapsed node", "F",
         [](auto& h, auto& t) { h.MoveTo(Find(t, "B"), Find(t, "F"), "move"); }, "A F"},
        {"move into a later sibling", nullptr,
         [](auto& h, auto& t) { h.MoveTo(Find(t, "B"), Find(t, "E"), "move"); }, "A E F"},
        {"move an only child to the roots", nullptr,
         [](auto& h, auto& t) { h.MoveTo(Find(t, "G"), nullptr, "move"); }, "A B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        core::ClassTree tree = testing_support::BuildTree(testing_support::kSampleOutline);
        core::UndoHistory history(tree);
        tree.FullExpand();
        if (c.collapsed) tree.Collapse(Find(tree, c.collapsed));
        tree.Select(Find(tree, "C"));
        const std::string before = State(tree);

        c.edit(history, tree);
        EXPECT_EQ(c.expandedAfter, ExpandedNodes(tree));
        const std::string after = State(tree);
        ASSERT_NE(before, after);

        history.Undo();
        EXPECT_EQ(before, State(tree)) << "undo";
        history.Redo();
        EXPECT_EQ(after, State(tree)) << "redo";
        history.Undo();
        EXPECT_EQ(before, State(tree)) << "undo again";
    }
}

}  // namespace
