/*
 * Checks how classes found by a source scan are merged into a class tree the user may have edited.
 * Scanned makes a scan by hand and BuildTree the starting tree; after the merge the tests compare
 * the whole outline, the counts, the reported conflicts and the node recorded for each scanned
 * class. The rule behind them is that a merge adds nodes and fills in empty units but does not
 * move or overwrite what is there, so a second run changes nothing and one undo takes it all back.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/SourceMerge.h"
#include "core/UndoHistory.h"

using namespace testing_support;

namespace {

// Classes as a scan finds them: {name, unit, parent's name or ""}; a class
// with an empty unit stands for a parent the sources do not declare, and
// comes after the declared ones.
core::SourceScan Scanned(const std::vector<std::array<std::string, 3>>& classes) {
    core::SourceScan scan;
    for (const auto& [name, unit, parent] : classes) {
        int parentIndex = -1;
        // The loop runs on after a match, so the last entry of a name wins. In the namesake test
        // below this puts TChild under the undeclared TB at index 3, not the declared one at 0. A
        // parent named but not listed stays -1.
        for (std::size_t i = 0; i < classes.size(); ++i)
            if (!parent.empty() && classes[i][0] == parent) parentIndex = static_cast<int>(i);
        scan.Classes.push_back({name, unit, parentIndex, unit.empty() ? "" : name + ".pas", 7, {}});
        if (!unit.empty()) ++scan.DeclaredCount;
    }
    scan.FileCount = scan.DeclaredCount;
    return scan;
}

const core::SourceScan kControls = Scanned({
    {"TObject", "System", ""},
    {"TPersistent", "Classes", "TObject"},
    {"TControl", "Controls", "TPersistent"},
    {"TWinControl", "Controls", "TControl"},
    {"TButton", "StdCtrls", "TWinControl"},
    {"TNew", "Classes", "TPersistent"},
});

// A tree the user has edited by hand: a unit left empty, one that differs
// from the sources, a class of their own and one under another parent.
constexpr const char* kHandEdited =
    "TObject\t\n"
    "   TPersistent\tclasses\n"
    "      TMine\tUser\n"
    "   TControl\tWrongUnit\n"
    "   TWinControl\tControls\n"
    "      TOwnChild\tUser\n";

std::vector<std::string> Messages(const std::vector<core::SourceReport>& reports) {
    std::vector<std::string> messages;
    for (const core::SourceReport& r : reports)
        messages.push_back(r.File + ":" + std::to_string(r.Line) + ": " + r.Message);
    return messages;
}

// The names of the classes the reports are about.
std::vector<std::string> ClassesReported(const core::SourceScan& scan,
                                         const std::vector<core::SourceReport>& reports) {
    std::vector<std::string> names;
    for (const core::SourceReport& r : reports)
        names.push_back(r.ClassIndex < 0 ? "-" : scan.Classes.at(r.ClassIndex).Name);
    return names;
}

// The nodes at these pre-order positions.
std::vector<core::TreeNode> NodesAt(const core::ClassTree& tree,
                                    const std::vector<int>& positions) {
    std::vector<core::TreeNode> nodes;
    for (const int position : positions) nodes.push_back(tree.NodeAt(position));
    return nodes;
}

TEST(MergeSourceClasses, BuildsANewTreeWithSiblingsInNameOrder) {
    core::ClassTree tree;
    const core::SourceScan scan = Scanned({
        {"TObject", "System", ""},
        {"tb", "A", "TObject"},
        {"TC", "A", "tb"},
        {"TA", "A", "TObject"},
        {"TLabel", "B", "TComponent"},
        {"TComponent", "", ""},
    });
    const core::MergeResult merge = core::MergeSourceClasses(tree, scan);
    EXPECT_EQ(
        "TComponent\t\n"
        "   TLabel\tB\n"
        "TObject\tSystem\n"
        "   TA\tA\n"
        "   tb\tA\n"
        "      TC\tA\n",
        TreeOutline(tree));
    // The count takes in the undeclared TComponent: five declared classes and one parent make 6.
    EXPECT_EQ(6, merge.Added);
    EXPECT_EQ(1, merge.UndeclaredParentsAdded);
    EXPECT_EQ(0, merge.Kept);
    EXPECT_EQ("5 classes in 5 files: 6 added, 0 kept, 0 conflicts, 0 warnings",
              core::MergeSummary(scan, merge));
    EXPECT_EQ("6 added: 5 classes, 1 undeclared parents", core::AddedSummary(merge));
    EXPECT_EQ(2, Find(tree, "TC")->Record().Level);
    // ClassNodes follows the order of the scan, not of the tree: its first entry is for TObject,
    // the third line of the outline and so position 2, and its last is for TComponent at position
    // 0.
    EXPECT_EQ(NodesAt(tree, {2, 4, 5, 3, 1, 0}), merge.ClassNodes);
}

TEST(MergeSourceClasses, KeepsWhatTheUserMadeAndAddsWhatIsMissing) {
    core::ClassTree tree = BuildTree(kHandEdited);
    // TPersistent is open before the merge and gains TNew; TWinControl is left closed and gains
    // TButton. Each must come out as it went in, new child or not.
    tree.Expand(Find(tree, "TPersistent"), false);
    // TObject has no unit in the tree, so the scan's System is filled in without a conflict. The
    // unit of TPersistent differs from the scan's in case alone, so it stays as typed, also
    // without one.
    const core::MergeResult merge = core::MergeSourceClasses(tree, kControls);
    EXPECT_EQ(
        "TObject\tSystem\n"
        "   TPersistent\tclasses\n"
        "      TMine\tUser\n"
        "      TNew\tClasses\n"
        "   TControl\tWrongUnit\n"
        "   TWinControl\tControls\n"
        "      TOwnChild\tUser\n"
        "      TButton\tStdCtrls\n",
        TreeOutline(tree));
    EXPECT_TRUE(Find(tree, "TPersistent")->Expanded());
    EXPECT_FALSE(Find(tree, "TWinControl")->Expanded());
    EXPECT_EQ(2, merge.Added);
    EXPECT_EQ(0, merge.UndeclaredParentsAdded);
    EXPECT_EQ(4, merge.Kept);
    // Kept where the user put them, or added.
    EXPECT_EQ(NodesAt(tree, {0, 1, 4, 5, 7, 3}), merge.ClassNodes);
    // TControl is listed twice, once for its unit and once for its parent. TWinControl has the
    // right unit, so it has one report. Both still count among the four kept classes.
    EXPECT_EQ((std::vector<std::string>{"TControl", "TControl", "TWinControl"}),
              ClassesReported(kControls, merge.Conflicts));
    EXPECT_EQ((std::vector<std::string>{
                  "TControl.pas:7: TControl: the tree gives unit WrongUnit, the sources Controls; "
                  "the tree's is kept",
                  "TControl.pas:7: TControl is under TObject (System) in the tree and under "
                  "TPersistent (classes) in the sources; it is left where it is",
                  "TWinControl.pas:7: TWinControl is under TObject (System) in the tree and under "
                  "TControl (WrongUnit) in the sources; it is left where it is"}),
              Messages(merge.Conflicts));
}

TEST(MergeSourceClasses, ScanningTheSameSourcesAgainAddsNothing) {
    core::ClassTree tree = BuildTree(kHandEdited);
    core::MergeSourceClasses(tree, kControls);
    const std::string once = TreeOutline(tree);
    const core::MergeResult again = core::MergeSourceClasses(tree, kControls);
    EXPECT_EQ(once, TreeOutline(tree));
    EXPECT_EQ(0, again.Added);
    // Growth must be empty as well as the count zero, because it is what the undo history gets:
    // the last test here relies on an empty one not being recorded.
    EXPECT_TRUE(again.Growth.AppendedBranches.empty());
    EXPECT_TRUE(again.Growth.ReplacedContents.empty());
}

TEST(MergeSourceClasses, NamesakesFindTheirOwnNodesAgain) {
    const core::SourceScan scans[] = {
        // The declared TB comes first in the tree, under TAncestor, before
        // the parent TB that the sources do not declare.
        Scanned({
            {"TB", "A", "TAncestor"},
            {"TChild", "A", "TB"},
            {"TAncestor", "", ""},
            {"TB", "", ""},
        }),
        // Two classes whose names a record cuts to one caption; the second
        // comes first in the tree, under TB.
        Scanned({
            {"TCut", "A", "TZ"},
            {"TCut", "A", "TB"},
            {"TZ", "", ""},
            {"TB", "", ""},
        }),
    };
    // In the second scan the two TCut share name and unit, so only the parent tells them apart.
    // Matching by the first caption found would pair them with each other's nodes, and the check
    // for no conflicts would fail.
    for (const core::SourceScan& scan : scans) {
        core::ClassTree tree;
        core::MergeSourceClasses(tree, scan);
        const std::string once = TreeOutline(tree);
        const core::MergeResult again = core::MergeSourceClasses(tree, scan);
        EXPECT_EQ(once, TreeOutline(tree));
        // Undeclared parents found again are not counted as kept, hence DeclaredCount, which is 2
        // in both scans.
        EXPECT_EQ(scan.DeclaredCount, again.Kept);
        EXPECT_EQ(std::vector<std::string>(), Messages(again.Conflicts));
    }
}

TEST(MergeSourceClasses, RepeatedCaptionsGoByUnit) {
    core::ClassTree tree = BuildTree(
        "TList\t\n"
        "TList\tB\n"
        "TComponent\tClasses\n");
    // TList of unit b takes the node of unit B, ignoring case, and leaves the node without a unit
    // for TList of C, which then gets C filled in. Going by tree order alone would mix them up.
    const core::MergeResult merge =
        core::MergeSourceClasses(tree, Scanned({
                                           {"TList", "C", ""},
                                           {"TList", "b", ""},
                                           {"TLabel", "D", "TComponent"},
                                           {"TComponent", "", ""},
                                       }));
    EXPECT_EQ(
        "TList\tC\n"
        "TList\tB\n"
        "TComponent\tClasses\n"
        "   TLabel\tD\n",
        TreeOutline(tree));
    EXPECT_EQ(2, merge.Kept);
    EXPECT_TRUE(merge.Conflicts.empty());
    EXPECT_EQ(NodesAt(tree, {0, 1, 3, 2}), merge.ClassNodes);
}

TEST(MergeSourceClasses, AnUndeclaredParentIsTheNodeInAUnitItsChildrenUse) {
    core::ClassTree tree = BuildTree(
        "TObject\tsysos2\n"
        "TObject\tSystem\n"
        "TComponent\tMyLib\n"
        "TComponent\tClasses\n");
    core::SourceScan scan = Scanned({
        {"TLabel", "StdCtrls", "TComponent"},
        {"TOwn", "StdCtrls", "TObject"},
        {"TComponent", "", ""},
        {"TObject", "", ""},
    });
    // The units in scope pick between nodes of one caption: MyLib is not in TComponent's list and
    // sysos2 not in TObject's, though both come first in the tree. The lists are in upper case
    // while the tree says Classes and System.
    scan.Classes[2].UnitsInScope = {"STDCTRLS", "CLASSES", "SYSUTILS", "SYSTEM"};
    scan.Classes[3].UnitsInScope = {"STDCTRLS", "SYSTEM"};
    const core::MergeResult merge = core::MergeSourceClasses(tree, scan);
    EXPECT_EQ(
        "TObject\tsysos2\n"
        "TObject\tSystem\n"
        "   TOwn\tStdCtrls\n"
        "TComponent\tMyLib\n"
        "TComponent\tClasses\n"
        "   TLabel\tStdCtrls\n",
        TreeOutline(tree));
    EXPECT_EQ(2, merge.Added);
    EXPECT_EQ(0, merge.UndeclaredParentsAdded);
    EXPECT_EQ(NodesAt(tree, {5, 2, 4, 1}), merge.ClassNodes);
}

TEST(MergeSourceClasses, IsOneEditThatUndoTakesBackWhole) {
    core::ClassTree tree = BuildTree(kHandEdited);
    const std::string before = TreeOutline(tree);
    core::UndoHistory history(tree);
    history.Grow("import",
                 [](core::ClassTree& t) { return core::MergeSourceClasses(t, kControls).Growth; });
    const std::string after = TreeOutline(tree);
    EXPECT_EQ("import", history.UndoLabel());
    history.Undo();
    EXPECT_EQ(before, TreeOutline(tree));
    // Besides taking out the added nodes, undo has to clear the unit the merge filled in for
    // TObject.
    EXPECT_EQ("", std::string(Find(tree, "TObject")->Record().UnitName.Text()));
    history.Redo();
    EXPECT_EQ(after, TreeOutline(tree));
    history.Undo();
    EXPECT_EQ(before, TreeOutline(tree));

    // Merging what is there already changes nothing, and is no edit.
    history.Redo();
    history.Grow("again",
                 [](core::ClassTree& t) { return core::MergeSourceClasses(t, kControls).Growth; });
    EXPECT_EQ("import", history.UndoLabel());
}

}  // namespace
