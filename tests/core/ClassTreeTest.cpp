/*
 * Checks a class tree through its public calls: appending, deleting, moving, detaching, expanding,
 * selecting and looking nodes up by position. Small cases start from an outline or hand-added
 * nodes, make an edit, then compare a printed pre-order walk, the numbering and the notifications
 * an observer wrote down. Two longer tests make seeded random edits and compare the tree after
 * each step with a plain walk or with a map of child captions. The shared outline is A with B
 * (holding C and D) and E, then F with G, so its positions run from A at 0 to G at 6. Observers
 * register with the tree on construction, so they are created after the setup whose events a test
 * does not want to see.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ClassTree.h"
#include "core/Error.h"
#include "core/TreeFile.h"
#include "core/UndoHistory.h"

using core::ClassTree;
using core::TreeNode;
using testing_support::BuildTree;
using testing_support::Find;
using testing_support::kSampleOutline;

namespace {

// Records every notification as text, and checks that each "before" is
// followed by its own "after" with no other change in between.
class RecordingObserver : public core::TreeObserver {
  public:
    // Recording starts here, so edits made before the observer exists leave no events.
    explicit RecordingObserver(ClassTree& tree) : m_tree(tree) { tree.SetObserver(this); }
    // Unregisters, so the tree is not left pointing at a destroyed observer. The tree must still
    // be alive at this point, which holds when the observer is declared after it.
    ~RecordingObserver() override { m_tree.SetObserver(nullptr); }

    void BeforeInsert(TreeNode parent, int row) override {
        Open("insert " + Name(parent) + " " + std::to_string(row));
    }
    void AfterInsert() override { Close("insert"); }
    void BeforeRemove(TreeNode parent, int row) override {
        Open("remove " + Name(parent) + " " + std::to_string(row));
    }
    void AfterRemove() override { Close("remove"); }
    void BeforeMove(TreeNode oldParent, int oldRow, TreeNode newParent, int newRow) override {
        Open("move " + Name(oldParent) + " " + std::to_string(oldRow) + " -> " + Name(newParent) +
             " " + std::to_string(newRow));
    }
    void AfterMove() override { Close("move"); }
    void BeforeReset() override { Open("reset"); }
    void AfterReset() override { Close("reset"); }
    void NodeChanged(TreeNode node) override { Note("changed " + Name(node)); }
    void ExpansionChanged(TreeNode node, bool wholeBranch) override {
        Note(std::string(wholeBranch ? "branch expansion " : "expansion ") + Name(node));
    }
    void SelectionChanged(TreeNode node) override { Note("selected " + Name(node)); }

    std::vector<std::string> Events;

  private:
    // A null node gives "-", which stands for the list of roots when it is a parent and for no
    // selection when it is the selected node.
    static std::string Name(TreeNode node) { return node ? std::string(node->Caption()) : "-"; }
    // Keeps only the first word as the open kind, so "insert A 0" leaves "insert" for Close to
    // match. "reset" has no space; find then returns npos and substr keeps the whole word.
    void Open(const std::string& event) {
        EXPECT_TRUE(m_open.empty()) << event << " inside " << m_open;
        m_open = event.substr(0, event.find(' '));
        Events.push_back(event);
    }
    void Close(const std::string& kind) {
        EXPECT_EQ(kind, m_open);
        m_open.clear();
    }
    // Notices that have no closing half must arrive between changes, so one raised inside a
    // before/after pair fails the test.
    void Note(const std::string& event) {
        EXPECT_TRUE(m_open.empty()) << event << " inside " << m_open;
        Events.push_back(event);
    }

    ClassTree& m_tree;
    // Kind of the change now under way; empty between changes.
    std::string m_open;
};

// Captions in pre-order, each with its level, as one line.
std::string Walk(const ClassTree& tree) {
    std::string out;
    for (TreeNode n = tree.FirstNode(); n; n = n->Next())
        out += std::string(n->Caption()) + ":" + std::to_string(n->Level()) + " ";
    // The space after the last node stays, so expected strings end with one too.
    return out;
}

// Every index agrees with the walk, in both directions.
void ExpectIndicesConsistent(const ClassTree& tree) {
    int index = 0;
    for (TreeNode n = tree.FirstNode(); n; n = n->Next(), ++index) {
        EXPECT_EQ(index, tree.PositionOf(n)) << n->Caption();
        EXPECT_EQ(n, tree.NodeAt(index));
        TreeNode parent = n->Parent();
        // Going down through the parent by row must lead back to the same node; a node without a
        // parent is looked for among the roots instead.
        EXPECT_EQ(n, parent ? parent->Child(n->Row()) : tree.Root(n->Row()));
        EXPECT_EQ(parent ? parent->Level() + 1 : 0, n->Level());
    }
    // The index now equals the number of nodes walked, so a count that includes unreachable nodes,
    // or omits some, shows up here.
    EXPECT_EQ(index, tree.NodeCount());
}

// Takes a snapshot, so a random test can pick a node by number. It does not follow later edits and
// has to be taken again after them.
std::vector<TreeNode> PreOrder(const ClassTree& tree) {
    std::vector<TreeNode> order;
    for (TreeNode n = tree.FirstNode(); n; n = n->Next()) order.push_back(n);
    return order;
}

// The tree a test expects, by caption (each one unique): the captions of each
// node's children in order, those of the roots under "".
using Shape = std::map<std::string, std::vector<std::string>>;

// Maps a null parent to "", the key under which a Shape lists the roots. This works only while no
// node has an empty caption.
std::string Key(TreeNode node) {
    return node ? std::string(node->Caption()) : "";
}

// A null parent reads the roots. On the way, each child's own row and parent are checked against
// the list it was found in.
std::vector<std::string> ChildCaptions(const ClassTree& tree, TreeNode parent) {
    std::vector<std::string> captions;
    const int count = parent ? parent->ChildCount() : tree.RootCount();
    for (int row = 0; row < count; ++row) {
        TreeNode child = parent ? parent->Child(row) : tree.Root(row);
        EXPECT_EQ(row, child->Row()) << child->Caption();
        EXPECT_EQ(parent, child->Parent()) << child->Caption();
        captions.push_back(Key(child));
    }
    return captions;
}

// Every list of children as the shape has it, and every node at its position.
void ExpectShape(const ClassTree& tree, const Shape& shape) {
    // at() throws for a caption the shape lacks, where operator[] would quietly add an empty list.
    // A failed ASSERT only leaves this function, so a caller that must stop has to ask
    // HasFatalFailure.
    ASSERT_EQ(shape.at(""), ChildCaptions(tree, nullptr));
    int position = 0;
    for (TreeNode n = tree.FirstNode(); n; n = n->Next(), ++position) {
        ASSERT_EQ(shape.at(Key(n)), ChildCaptions(tree, n)) << n->Caption();
        ASSERT_EQ(position, tree.PositionOf(n)) << n->Caption();
        ASSERT_EQ(n, tree.NodeAt(position));
        ASSERT_EQ(n->Parent() ? n->Parent()->Level() + 1 : 0, n->Level());
    }
    ASSERT_EQ(position, tree.NodeCount());
}

}  // namespace

TEST(ClassTreeTest, EmptyTreeHasNoNodesSelectionOrIndices) {
    ClassTree tree;
    EXPECT_EQ(0, tree.NodeCount());
    EXPECT_EQ(nullptr, tree.Selected());
    EXPECT_EQ(nullptr, tree.FirstNode());
    // With no nodes, position 0 is already past the end.
    EXPECT_THROW(tree.NodeAt(0), core::Error);
}

TEST(ClassTreeTest, AddsRootsAndChildrenInPreOrder) {
    ClassTree tree;
    RecordingObserver observer(tree);
    TreeNode object = tree.AppendRoot("TObject", core::MakeNodeRecord("TObject", "System", 0));
    TreeNode persistent =
        tree.AppendChild(object, "TPersistent", core::MakeNodeRecord("TPersistent", "", 1));
    // Added before TComponent, so that the last append lands in the middle of the walk: TComponent
    // takes position 2 and Exception shifts from 2 to 3.
    tree.AppendRoot("Exception", core::MakeNodeRecord("Exception", "SysUtils", 0));
    tree.AppendChild(persistent, "TComponent", core::MakeNodeRecord("TComponent", "", 2));

    EXPECT_EQ("TObject:0 TPersistent:1 TComponent:2 Exception:0 ", Walk(tree));
    EXPECT_EQ(4, tree.NodeCount());
    EXPECT_EQ(1, object->ChildCount());
    EXPECT_EQ(object, persistent->Parent());
    EXPECT_EQ(nullptr, object->Parent());
    EXPECT_FALSE(object->Expanded());
    EXPECT_EQ("System", object->Record().UnitName.Text());
    EXPECT_EQ(0, object->Image());
    EXPECT_EQ(0, object->SelectedImage());
    ExpectIndicesConsistent(tree);
    EXPECT_EQ((std::vector<std::string>{"insert - 0", "insert TObject 0", "insert - 1",
                                        "insert TPersistent 0"}),
              observer.Events);
}

TEST(ClassTreeTest, IndicesCountCollapsedBranchesAndFollowEveryEdit) {
    ClassTree tree = BuildTree(kSampleOutline);
    tree.FullCollapse();
    // Collapsed nodes still count: A, B, C and D take 0 to 3, which puts E at 4 and the last node,
    // G, at 6.
    EXPECT_EQ(4, tree.PositionOf(Find(tree, "E")));
    EXPECT_EQ("G", tree.NodeAt(6)->Caption());
    EXPECT_THROW(tree.NodeAt(7), core::Error);
    EXPECT_THROW(tree.NodeAt(-1), core::Error);

    // Each edit finds its nodes by caption when it runs, because it depends on the ones before. F
    // goes under D with G, so B later carries D, F, G and X to the roots, and deleting A then
    // takes only E along.
    const std::vector<std::function<void()>> edits = {
        [&] { tree.AppendChild(Find(tree, "B"), "X", core::NodeRecord{}); },
        [&] { tree.Delete(Find(tree, "C")); },
        [&] { tree.MoveTo(Find(tree, "F"), Find(tree, "D")); },
        [&] { tree.AppendRoot("Y", core::NodeRecord{}); },
        [&] { tree.MoveTo(Find(tree, "B"), nullptr); },
        [&] { tree.Delete(Find(tree, "A")); },
    };
    for (const auto& edit : edits) {
        edit();
        ExpectIndicesConsistent(tree);
    }
    EXPECT_EQ("Y:0 B:0 D:1 F:2 G:3 X:1 ", Walk(tree));
}

TEST(ClassTreeTest, DeleteRemovesTheWholeBranch) {
    ClassTree tree = BuildTree(kSampleOutline);
    RecordingObserver observer(tree);
    TreeNode a = Find(tree, "A");
    tree.Expand(a, true);
    // Drops the notice of the expansion above, leaving only what the deletions raise.
    observer.Events.clear();

    tree.Delete(Find(tree, "B"));
    EXPECT_EQ("A:0 E:1 F:0 G:1 ", Walk(tree));
    EXPECT_EQ(4, tree.NodeCount());
    EXPECT_TRUE(a->Expanded());
    tree.Delete(Find(tree, "E"));
    EXPECT_FALSE(a->Expanded()) << "a node left without children has nothing to expand";
    // B was at row 0, and once it is gone E moves up to row 0, so both removals read alike. The
    // expansion notice comes after the second removal has closed.
    EXPECT_EQ((std::vector<std::string>{"remove A 0", "remove A 0", "expansion A"}),
              observer.Events);
    ExpectIndicesConsistent(tree);
}

TEST(ClassTreeTest, DeletingTheSelectionSelectsANeighbour) {
    struct Case {
        const char* selected;
        const char* deleted;
        const char* expected;  // "-" for none
    } cases[] = {
        {"C", "C", "D"},  // next sibling
        {"D", "D", "C"},  // previous sibling
        {"G", "G", "F"},  // the parent of an only child
        {"C", "B", "E"},  // selection inside the deleted branch
        {"F", "F", "A"},  // last root: previous root
        {"G", "B", "G"},  // selection elsewhere stays
    };
    for (const Case& c : cases) {
        ClassTree tree = BuildTree(kSampleOutline);
        tree.Select(Find(tree, c.selected));
        // Created after Select, so a "selected" event can only come from the deletion.
        RecordingObserver observer(tree);
        tree.Delete(Find(tree, c.deleted));
        ASSERT_NE(nullptr, tree.Selected()) << c.deleted;
        EXPECT_EQ(c.expected, tree.Selected()->Caption()) << c.deleted;
        // The selection moves exactly when the expected caption differs from the selected one.
        // Comparing the two booleans tests both directions: C to D must end with "selected D",
        // while deleting B with G selected must not end with "selected G".
        const bool changed = std::string(c.selected) != c.expected;
        EXPECT_EQ(changed, observer.Events.back() == "selected " + std::string(c.expected))
            << c.deleted;
    }

    ClassTree single = BuildTree("A\n");
    single.Select(single.FirstNode());
    RecordingObserver observer(single);
    // With no sibling or parent to fall back on, the selection becomes null, and that is reported
    // as well.
    single.Delete(single.FirstNode());
    EXPECT_EQ(nullptr, single.Selected());
    EXPECT_EQ("selected -", observer.Events.back());
}

TEST(ClassTreeTest, MoveToMakesTheLastChildOrRootOrRefuses) {
    struct Case {
        const char* node;
        const char* dest;  // nullptr: the roots
        const char* walk;
    } cases[] = {
        {"C", "F", "A:0 B:1 D:2 E:1 F:0 G:1 C:1 "},
        {"B", "G", "A:0 E:1 F:0 G:1 B:2 C:3 D:3 "},
        {"C", nullptr, "A:0 B:1 D:2 E:1 F:0 G:1 C:0 "},
        {"C", "B", "A:0 B:1 D:2 C:2 E:1 F:0 G:1 "},      // to the end of its own parent
        {"A", "A", "A:0 B:1 C:2 D:2 E:1 F:0 G:1 "},      // onto itself: refused
        {"A", "C", "A:0 B:1 C:2 D:2 E:1 F:0 G:1 "},      // into its own branch: refused
        {"F", nullptr, "A:0 B:1 C:2 D:2 E:1 F:0 G:1 "},  // last root to the roots
    };
    for (const Case& c : cases) {
        ClassTree tree = BuildTree(kSampleOutline);
        TreeNode node = Find(tree, c.node);
        tree.Select(node);
        // Without a row the node goes to the end of the destination's children. A refused move
        // leaves the walk as it was, and the selection stays on the node in both outcomes.
        tree.MoveTo(node, c.dest ? Find(tree, c.dest) : nullptr);
        EXPECT_EQ(c.walk, Walk(tree)) << c.node << " to " << (c.dest ? c.dest : "-");
        EXPECT_EQ(node, tree.Selected());
        ExpectIndicesConsistent(tree);
    }
}

TEST(ClassTreeTest, MovedBranchArrivesCollapsedUnderAnExpandedTarget) {
    ClassTree tree = BuildTree(kSampleOutline);
    TreeNode a = Find(tree, "A");
    TreeNode b = Find(tree, "B");
    TreeNode f = Find(tree, "F");
    tree.FullExpand();
    // F starts closed while the other parents are open, so the checks below can tell that the move
    // opens the target and closes the moved branch.
    tree.Collapse(f);
    tree.Select(b);
    RecordingObserver observer(tree);

    tree.MoveTo(b, f);
    EXPECT_FALSE(b->Expanded());
    EXPECT_TRUE(f->Expanded());
    EXPECT_TRUE(a->Expanded()) << "A keeps E";
    // E is the last child A has left after B went, so this move must also clear A's expanded
    // state.
    tree.MoveTo(Find(tree, "E"), f);
    EXPECT_FALSE(a->Expanded()) << "A lost its last child";
    EXPECT_EQ(std::find(observer.Events.begin(), observer.Events.end(), "selected B"),
              observer.Events.end())
        << "a move raises no selection change";
    // G already holds row 0 under F, so B arrives at row 1. The move is the first event; changes
    // of expansion follow it.
    EXPECT_EQ("move A 0 -> F 1", observer.Events.front());
}

TEST(ClassTreeTest, DetachedBranchGoesBackWhole) {
    ClassTree tree = BuildTree(kSampleOutline);
    tree.FullExpand();
    TreeNode b = Find(tree, "B");
    TreeNode c = Find(tree, "C");
    // The image and the caption are made to differ from what the record would give, so that the
    // checks after the return show the node's own values were kept.
    tree.SetSelectedImage(c, 1);
    tree.SetCaption(c, "C2");
    tree.Select(c);
    RecordingObserver observer(tree);

    core::DetachedBranch held = tree.Detach(b);
    EXPECT_EQ("A:0 E:1 F:0 G:1 ", Walk(tree));
    EXPECT_EQ(4, tree.NodeCount());
    // C is selected inside the branch of B, so the choice is made around B: its next sibling is E.
    EXPECT_EQ("E", tree.Selected()->Caption()) << "the selection leaves as Delete moves it";
    ExpectIndicesConsistent(tree);

    // The branch is handed over by move, and the same nodes come back: b and c, taken before
    // Detach, are used again below.
    tree.Insert(Find(tree, "A"), 0, std::move(held));
    EXPECT_EQ("A:0 B:1 C2:2 D:2 E:1 F:0 G:1 ", Walk(tree));
    EXPECT_EQ(7, tree.NodeCount());
    EXPECT_TRUE(b->Expanded());
    EXPECT_EQ(1, c->SelectedImage());
    EXPECT_EQ("C", c->Record().Name.Text());
    EXPECT_EQ("E", tree.Selected()->Caption()) << "putting back keeps the selection";
    ExpectIndicesConsistent(tree);
    EXPECT_EQ(
        (std::vector<std::string>{"remove A 0", "selected E", "insert A 0", "branch expansion B"}),
        observer.Events);

    // A root, out of a tree left empty and back.
    ClassTree single = BuildTree("X\n   Y\n");
    // The argument is evaluated first, so the tree is already empty when Insert runs, and row 0 of
    // the roots is the one place to put the branch.
    single.Insert(nullptr, 0, single.Detach(single.FirstNode()));
    EXPECT_EQ("X:0 Y:1 ", Walk(single));
    ExpectIndicesConsistent(single);
}

TEST(ClassTreeTest, MoveToARowKeepsExpandedStatesAndTellsTheRowBeforeTheMove) {
    struct Case {
        const char* node;
        const char* dest;  // nullptr: the roots
        // The row the node is to have once the move is done.
        int row;
        const char* walk;
        // Here the target row is counted in the list before the node leaves it. C going from row 0
        // to row 1 under B must pass D, so it is told as "B 2"; D going up to row 0 needs no such
        // shift.
        const char* event;
    } cases[] = {
        {"C", "B", 1, "A:0 B:1 D:2 C:2 E:1 F:0 G:1 ", "move B 0 -> B 2"},  // down its own list
        {"D", "B", 0, "A:0 B:1 D:2 C:2 E:1 F:0 G:1 ", "move B 1 -> B 0"},  // up its own list
        {"E", "B", 0, "A:0 B:1 E:2 C:2 D:2 F:0 G:1 ", "move A 1 -> B 0"},
        {"B", nullptr, 1, "A:0 E:1 B:0 C:1 D:1 F:0 G:1 ", "move A 0 -> - 1"},
        {"F", nullptr, 0, "F:0 G:1 A:0 B:1 C:2 D:2 E:1 ", "move - 1 -> - 0"},
        {"B", "G", 0, "A:0 E:1 F:0 G:1 B:2 C:3 D:3 ", "move A 0 -> G 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ClassTree tree = BuildTree(kSampleOutline);
        tree.FullExpand();
        TreeNode node = Find(tree, c.node);
        tree.Select(node);
        RecordingObserver observer(tree);
        tree.MoveTo(node, c.dest ? Find(tree, c.dest) : nullptr, c.row);

        EXPECT_EQ(c.walk, Walk(tree));
        EXPECT_EQ(c.event, observer.Events.front());
        // All parents were expanded beforehand, so a moved parent must still be open, unlike after
        // a move without a row. A leaf is never expanded.
        EXPECT_EQ(node->HasChildren(), node->Expanded());
        EXPECT_EQ(node, tree.Selected());
        // The depth stored in the record has to follow the move for the whole branch: B under G
        // goes to depth 2 and its children to 3.
        for (TreeNode n = tree.FirstNode(); n; n = n->Next())
            EXPECT_EQ(n->Level(), n->Record().Level) << n->Caption();
        ExpectIndicesConsistent(tree);
    }
}

TEST(ClassTreeTest, ExpandAndCollapse) {
    ClassTree tree = BuildTree(kSampleOutline);
    TreeNode a = Find(tree, "A");
    TreeNode b = Find(tree, "B");
    TreeNode c = Find(tree, "C");

    tree.Expand(a, false);
    EXPECT_TRUE(a->Expanded());
    EXPECT_FALSE(b->Expanded());
    tree.Expand(c, false);
    EXPECT_FALSE(c->Expanded()) << "a leaf has nothing to expand";

    // The second argument reaches the whole branch, which opens B although A is open already.
    tree.Expand(a, true);
    EXPECT_TRUE(b->Expanded());
    tree.Collapse(a);
    EXPECT_FALSE(a->Expanded());
    EXPECT_TRUE(b->Expanded()) << "descendants keep their state for the next expand";

    tree.FullExpand();
    EXPECT_TRUE(a->Expanded() && b->Expanded() && Find(tree, "F")->Expanded());
    EXPECT_FALSE(c->Expanded());
    tree.FullCollapse();
    EXPECT_FALSE(a->Expanded() || b->Expanded() || Find(tree, "F")->Expanded());

    tree.Collapse(a);
    // C was a leaf until now; its first child makes it expandable but leaves it closed.
    tree.AppendChild(c, "H", core::NodeRecord{});
    EXPECT_FALSE(c->Expanded()) << "adding a child does not expand the parent";
}

TEST(ClassTreeTest, CaptionAndRecordNameAreIndependent) {
    ClassTree tree;
    TreeNode node = tree.AppendRoot("newnode0", core::MakeNodeRecord("newnode0", "", 0));
    tree.SetCaption(node, "TControl");
    EXPECT_EQ("TControl", node->Caption());
    EXPECT_EQ("newnode0", node->Record().Name.Text());

    tree.SetUnitName(node, "Controls");
    EXPECT_EQ("TControl", node->Caption()) << "a new unit keeps the caption";
    EXPECT_EQ("newnode0", node->Record().Name.Text());
    tree.SetCaption(node, "");
    EXPECT_EQ("", node->Caption()) << "an empty caption is a caption";
    // Rename writes the record's name, here to empty, and the caption set next must not fill it in
    // again.
    tree.Rename(node, "");
    tree.SetCaption(node, "TWinControl");
    EXPECT_EQ("TWinControl", node->Caption());
    EXPECT_EQ("", node->Record().Name.Text());
}

TEST(ClassTreeTest, RenameSetsTheRecordNameAndMovesSetRecordDepths) {
    ClassTree tree = BuildTree(kSampleOutline);
    TreeNode b = Find(tree, "B");
    // The name is 51 bytes: 49 letters and one double-byte character. The caption holds all of it,
    // but the record's field is shorter, and cutting between the last two bytes would leave half a
    // character, so both go.
    tree.Rename(b, std::string(49, 'n') + "\xd6\xd0");
    EXPECT_EQ(std::string(49, 'n') + "\xd6\xd0", b->Caption());
    EXPECT_EQ(std::string(49, 'n'), b->Record().Name.Text()) << "cut to whole characters";

    // G is at depth 1, so B lands at 2 and its child C at 3.
    tree.MoveTo(b, Find(tree, "G"));
    EXPECT_EQ(2, b->Record().Level);
    EXPECT_EQ(3, Find(tree, "C")->Record().Level);
    EXPECT_EQ(0, Find(tree, "A")->Record().Level) << "nodes outside the branch keep theirs";
}

TEST(ClassTreeTest, AssignReplacesNodesAndSelectionInOneReset) {
    ClassTree tree = BuildTree(kSampleOutline);
    ClassTree other = BuildTree("X\n   Y\n");
    other.Select(Find(other, "Y"));
    RecordingObserver observer(tree);

    tree.Assign(std::move(other));
    EXPECT_EQ("X:0 Y:1 ", Walk(tree));
    EXPECT_EQ("Y", tree.Selected()->Caption());
    // The reset is closed before the selection, which came along with the other tree, is
    // announced.
    EXPECT_EQ((std::vector<std::string>{"reset", "selected Y"}), observer.Events);
    ExpectIndicesConsistent(tree);

    tree.Clear();
    EXPECT_EQ(0, tree.NodeCount());
    EXPECT_EQ(nullptr, tree.Selected());
}

TEST(ClassTreeTest, DeepChainsNeedNoRecursion) {
    constexpr int kDepth = 100000;
    ClassTree tree;
    TreeNode node = nullptr;
    // The first pass has a null parent, which makes a root; each later node goes under the one
    // before, giving a single chain.
    for (int i = 0; i < kDepth; ++i) node = tree.AppendChild(node, "n", core::NodeRecord{});
    EXPECT_EQ(kDepth - 1, node->Level());
    EXPECT_EQ(kDepth - 1, tree.PositionOf(node));

    tree.FullExpand();
    // Splits the chain into two of 50000 nodes. The deepest node, once at level 99999, is now at
    // 49999 in the second one.
    tree.MoveTo(tree.NodeAt(kDepth / 2), nullptr);
    EXPECT_EQ(kDepth / 2 - 1, node->Level());
    ExpectIndicesConsistent(tree);
    tree.Delete(tree.FirstNode());
    EXPECT_EQ(kDepth / 2, tree.NodeCount());
    // A walk by positions after an edit costs no more than numbering them.
    for (int position = 0; position < kDepth / 2; ++position)
        ASSERT_EQ(position, tree.NodeAt(position)->Level());
}

// Random edits, undos and redos, each followed by a few lookups against a plain
// walk. Now and then every position is looked up, which numbers the whole tree,
// so that appends at its end take their own way too.
TEST(ClassTreeTest, PositionsFollowRandomEditsUndoAndRedo) {
    ClassTree tree;
    core::UndoHistory history(tree);
    // A fixed seed repeats the same run, so the step named in a failure can be reached again.
    std::mt19937 random(20261214);
    // Gives 0 to count - 1. The count must be at least 1, since the distribution needs a range
    // that is not empty.
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    auto add = [&](TreeNode parent) {
        history.Add(parent, "n", core::MakeNodeRecord("n", "", parent ? parent->Level() + 1 : 0),
                    "add");
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<TreeNode> order = PreOrder(tree);
        const int count = static_cast<int>(order.size());
        TreeNode node = count ? order[pick(count)] : nullptr;
        // One time in eight the destination is null, meaning the roots.
        TreeNode dest = count && pick(8) ? order[pick(count)] : nullptr;
        // With fewer than two nodes the step is always an addition, so the cases from 1 on can
        // rely on node and order.back(). Below 40 nodes a third of the steps are forced additions,
        // and with those drawn by pick(8) about half add a node; from 40 on it is two in eight, so
        // the size stays bounded in practice.
        switch (count < 2 ? 0 : count < 40 && pick(3) == 0 ? pick(2) : pick(8)) {
            case 0:
                add(dest);
                break;
            case 1: {  // at the end of the tree: under the last node or one above it
                TreeNode parent = order.back();
                while (parent && pick(3) == 0) parent = parent->Parent();
                // Climbing past a root leaves the parent null, and the node is then added as a new
                // last root.
                add(parent);
                break;
            }
            case 2:
                history.Delete(node, "delete");
                break;
            case 3:
                history.MoveTo(node, dest, "move");
                break;
            case 4:
                if (history.CanUndo()) history.Undo();
                break;
            case 5:
                if (history.CanRedo()) history.Redo();
                break;
            case 6: {  // to any row, the edits of the history left behind
                // A branch cannot go inside itself, so such a pick is skipped.
                if (dest && dest->IsInBranchOf(node)) break;
                const int rows = dest ? dest->ChildCount() : tree.RootCount();
                // In its own list the node already counts among the rows, so the last valid row is
                // rows - 1; in another list it can also go after the last child. Under B, which
                // has two children, C may take 0 or 1, but E may take 0, 1 or 2.
                tree.MoveTo(node, dest, pick(rows + (node->Parent() == dest ? 0 : 1)));
                // This move went straight to the tree, so the recorded steps no longer describe
                // the tree they would be applied to.
                history.Clear();
                break;
            }
            case 7: {  // out, and back under any node of its parent's depth
                const int level = node->Level();
                core::DetachedBranch branch = tree.Detach(node);
                std::vector<TreeNode> holders;
                for (TreeNode n : PreOrder(tree))
                    if (n->Level() == level - 1) holders.push_back(n);
                // For a level above 0 there is at least one holder: the node's former parent is
                // still in the tree at level - 1.
                TreeNode holder = level == 0 ? nullptr : holders[pick(holders.size())];
                const int rows = holder ? holder->ChildCount() : tree.RootCount();
                tree.Insert(holder, pick(rows + 1), std::move(branch));
                history.Clear();
                break;
            }
        }

        // The edit may have freed nodes, so the earlier snapshot must not be used for the lookups.
        order = PreOrder(tree);
        ASSERT_EQ(static_cast<int>(order.size()), tree.NodeCount());
        for (int i = 0; i < 3 && !order.empty(); ++i) {
            const int position = pick(order.size());
            ASSERT_EQ(order[position], tree.NodeAt(position));
            const int other = pick(order.size());
            ASSERT_EQ(other, tree.PositionOf(order[other]));
        }
        if (step % 16 == 0) ExpectIndicesConsistent(tree);
    }
}

// Loaded trees grown at their end, where branches are left open, then edited
// anywhere, with branches held out while nodes come and go and their numbers
// are given to new nodes; held branches are dropped after the next load.
// Every step is checked against a plain model of the lists of children.
TEST(ClassTreeTest, ListsOfChildrenFollowLoadsAppendsAndEditsAsNumbersAreReused) {
    std::mt19937 random(20261215);
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    // Never reset between rounds, so a caption stays unique even while branches from earlier steps
    // are held out.
    int serial = 0;
    ClassTree tree;
    Shape shape;
    std::vector<std::pair<core::DetachedBranch, int>> held;  // each with the depth it left
    // Takes the caption out of its parent's list in the model. It reads the node's parent, so it
    // has to run before the tree is changed.
    auto unlink = [&](TreeNode node) {
        std::vector<std::string>& siblings = shape[Key(node->Parent())];
        siblings.erase(std::find(siblings.begin(), siblings.end(), Key(node)));
    };
    // Drops a whole branch from the model, children first. Erasing other entries of a std::map
    // leaves the list being looped over in place, and the entry itself goes only after the loop.
    std::function<void(const std::string&)> forget = [&](const std::string& caption) {
        for (const std::string& child : shape[caption]) forget(child);
        shape.erase(caption);
    };
    auto append = [&](TreeNode parent) {
        const std::string caption = "n" + std::to_string(serial++);
        // Half of them with a caption other than the record's name.
        const std::string name = pick(2) ? caption : "r" + caption;
        tree.AppendChild(parent, caption, core::MakeNodeRecord(name, "", 0));
        shape[Key(parent)].push_back(caption);
        // Creates an empty list of children, which ExpectShape needs because it looks up leaves as
        // well.
        shape[caption];
    };

    for (int round = 0; round < 40; ++round) {
        // A file of random depths, each record at most one below the one before.
        shape = {{"", {}}};
        std::vector<std::pair<int, std::string>> records;
        std::vector<std::string> path;  // down to the previous record
        for (int i = pick(40); i > 0; --i) {
            // With a path of two captions the level can be 0, 1 or 2: a new root, a child of the
            // first, or a child of the second.
            const int level = pick(static_cast<int>(path.size()) + 1);
            const std::string caption = "n" + std::to_string(serial++);
            // Cuts the path back to the ancestors of the new record, so that its last entry is the
            // parent. The level is never above the size, so this adds no blank entries.
            path.resize(level);
            shape[path.empty() ? "" : path.back()].push_back(caption);
            shape[caption];
            path.push_back(caption);
            records.push_back({level, caption});
        }
        core::NoProgress progress;
        tree.Assign(core::DecodeTreeFile(
            testing_support::TreeFileBytes(testing_support::Payload(records)), progress));
        // The model was started afresh above, so these branches need no forget.
        held.clear();

        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            const std::vector<TreeNode> order = PreOrder(tree);
            const int count = static_cast<int>(order.size());
            TreeNode node = count ? order[pick(count)] : nullptr;
            TreeNode dest = count && pick(8) ? order[pick(count)] : nullptr;
            // Growing, mostly at the end, else under one of the last few nodes.
            const bool growing = step < 25 && pick(8);
            // An empty tree can only be appended to. While growing, three in four steps add at the
            // very end; otherwise all seven kinds are equally likely.
            switch (count == 0 ? 0 : growing ? (pick(4) ? 0 : 1) : pick(7)) {
                case 0: {  // at the end of the tree: under the last node or one above it
                    TreeNode parent = count ? order.back() : nullptr;
                    while (parent && pick(3) == 0) parent = parent->Parent();
                    append(parent);
                    break;
                }
                case 1:
                    // Picks one of the last four nodes, or of all when there are fewer: with two
                    // nodes, order[1] or order[0]. The count is at least 1 here.
                    append(growing ? order[count - 1 - pick(std::min(count, 4))] : dest);
                    break;
                case 2:
                    // The model is updated first, since the node and its caption are gone after
                    // Delete.
                    unlink(node);
                    forget(Key(node));
                    tree.Delete(node);
                    break;
                case 3: {
                    const int level = node->Level();
                    unlink(node);
                    // The branch is only unlinked, not forgotten: its lists stay in the model
                    // under its own captions, ready for when it is put back.
                    held.emplace_back(tree.Detach(node), level);
                    break;
                }
                case 4:  // dropped: its numbers are free for new nodes
                    if (held.empty()) break;
                    forget(Key(held.back().first.Top()));
                    held.pop_back();
                    break;
                case 5: {  // back under any node of the depth it left
                    if (held.empty()) break;
                    const std::size_t i = pick(static_cast<int>(held.size()));
                    std::vector<TreeNode> holders;
                    for (TreeNode n : order)
                        if (n->Level() == held[i].second - 1) holders.push_back(n);
                    // Later edits may have left no node at the depth above the branch, and then it
                    // stays held.
                    if (held[i].second > 0 && holders.empty()) break;
                    TreeNode holder = held[i].second == 0 ? nullptr : holders[pick(holders.size())];
                    const int row = pick((holder ? holder->ChildCount() : tree.RootCount()) + 1);
                    std::vector<std::string>& siblings = shape[Key(holder)];
                    // The caption has to be read before the next call moves the branch out of its
                    // entry.
                    siblings.insert(siblings.begin() + row, Key(held[i].first.Top()));
                    tree.Insert(holder, row, std::move(held[i].first));
                    held.erase(held.begin() + i);
                    break;
                }
                case 6: {
                    if (dest && dest->IsInBranchOf(node)) break;
                    const int rows = dest ? dest->ChildCount() : tree.RootCount();
                    const int row = pick(rows + (node->Parent() == dest ? 0 : 1));
                    // Unlinking first makes the row count in the list without the node, which is
                    // how MoveTo takes it too.
                    unlink(node);
                    std::vector<std::string>& siblings = shape[Key(dest)];
                    siblings.insert(siblings.begin() + row, Key(node));
                    tree.MoveTo(node, dest, row);
                    break;
                }
            }
            ExpectShape(tree, shape);
            // The ASSERTs in ExpectShape return only from that function; without this the loop
            // would go on with a tree that no longer matches the model.
            if (HasFatalFailure()) return;
        }
    }
}

// A view may look positions up while it is told of a change, before the change
// is made: what that numbers is the tree before it, and must not be taken for
// the tree after it (nor read past the list it numbered).
TEST(ClassTreeTest, LookupsWhileTheObserverIsToldOfAnEditLeaveNoStalePositions) {
    // Looks up every position from inside each "before" call, so that the tree numbers itself just
    // ahead of the edit. The checks afterwards would then meet any numbers wrongly kept.
    class WalkingObserver : public core::TreeObserver {
      public:
        explicit WalkingObserver(ClassTree& tree) : m_tree(tree) { tree.SetObserver(this); }
        void BeforeInsert(TreeNode, int) override { WalkPositions(); }
        void BeforeRemove(TreeNode, int) override { WalkPositions(); }
        void BeforeMove(TreeNode, int, TreeNode, int) override { WalkPositions(); }

      private:
        void WalkPositions() {
            for (int position = 0; position < m_tree.NodeCount(); ++position)
                m_tree.PositionOf(m_tree.NodeAt(position));
        }
        const ClassTree& m_tree;
    };
    using Edit = std::function<void(ClassTree&, core::DetachedBranch&)>;
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"append", [](ClassTree& t, auto&) { t.AppendChild(Find(t, "B"), "X", {}); }},
        {"delete", [](ClassTree& t, auto&) { t.Delete(Find(t, "C")); }},
        {"move", [](ClassTree& t, auto&) { t.MoveTo(Find(t, "E"), nullptr, 0); }},
        {"insert", [](ClassTree& t, auto& held) { t.Insert(nullptr, 0, std::move(held)); }},
    };
    // Stops at the first wrong position: lookups after it may read past the list.
    auto expectPositions = [](const ClassTree& tree) {
        int position = 0;
        for (TreeNode n = tree.FirstNode(); n; n = n->Next(), ++position) {
            ASSERT_EQ(position, tree.PositionOf(n)) << n->Caption();
            ASSERT_EQ(n, tree.NodeAt(position)) << n->Caption();
        }
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        ClassTree tree = BuildTree(kSampleOutline);
        // Takes out F and G before the observer is there, leaving five nodes. Only the "insert"
        // edit puts the branch back; the others ignore it.
        core::DetachedBranch held = tree.Detach(Find(tree, "F"));
        WalkingObserver observer(tree);
        edit(tree, held);
        // This observer does not unregister itself when destroyed, and it is destroyed before the
        // tree.
        tree.SetObserver(nullptr);
        // A failed ASSERT leaves only the lambda, so the remaining edits are still tried.
        expectPositions(tree);
    }
}
