#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NodeStore.h"

using core::kHolder;
using core::NodeId;
using core::NodeStore;

namespace {

NodeId NewNode(NodeStore& store, const std::string& name) {
    return store.NewNode(core::MakeNodeRecord(name, "", 0));
}

// A node out of the tree with `fanout` children, each with `fanout` children.
NodeId NewBranch(NodeStore& store, int fanout) {
    const NodeId top = NewNode(store, "top");
    for (int i = 0; i < fanout; ++i) {
        const NodeId child = NewNode(store, "c");
        for (int j = 0; j < fanout; ++j) store.LinkBranch(NewNode(store, "g"), child, j);
        store.LinkBranch(child, top, i);
    }
    return top;
}

std::string Names(const NodeStore& store, NodeId holder) {
    std::string names;
    for (int row = 0; row < store.Links[holder].ChildCount; ++row) {
        const NodeId child = store.Child(holder, row);
        names += std::string(store.Record(child).Name.Text());
        if (store.Links[child].ChildCount > 0) names += "(" + Names(store, child) + ")";
        names += " ";
    }
    return names;
}

// Grow by a branch, take it out as an undo does, and free it as a later edit
// that clears what could be redone does, again and again.
TEST(NodeStoreTest, SlotsOfFreedBranchesAndMovedListsAreReclaimed) {
    NodeStore store;
    const NodeId a = NewNode(store, "A");
    const NodeId b = NewNode(store, "B");
    store.LinkBranch(a, kHolder, 0);
    store.LinkBranch(b, a, 0);
    store.LinkBranch(NewNode(store, "C"), a, 1);
    // A branch an undo step still holds out of the tree keeps its lists.
    const NodeId held = NewNode(store, "H");
    store.LinkBranch(NewNode(store, "h1"), held, 0);
    store.LinkBranch(NewNode(store, "h2"), held, 1);

    constexpr int kFanout = 100;  // 10,101 nodes a cycle
    for (int cycle = 0; cycle < 50; ++cycle) {
        const NodeId top = NewBranch(store, kFanout);
        store.LinkBranch(top, a, 2);
        // B's list moves past the others and is left empty there.
        store.LinkBranch(NewNode(store, "x"), b, 0);
        store.UnlinkBranch(store.Child(b, 0));
        store.UnlinkBranch(top);
        store.FreeBranch(top);
    }

    EXPECT_LT(store.Slots.capacity(), std::size_t{kFanout * kFanout});
    EXPECT_EQ("A(B C ) ", Names(store, kHolder));
    EXPECT_EQ("h1 h2 ", Names(store, held));
    EXPECT_EQ(3, store.Links[kHolder].BranchSize - 1);
    // Lists grow again after packing, B's from no slot at all.
    store.LinkBranch(NewNode(store, "y"), b, 0);
    store.LinkBranch(NewNode(store, "h3"), held, 2);
    store.LinkBranch(held, a, 0);
    EXPECT_EQ("A(H(h1 h2 h3 ) B(y ) C ) ", Names(store, kHolder));
    EXPECT_EQ(8, store.Links[kHolder].BranchSize - 1);
}

}  // namespace
