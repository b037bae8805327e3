/*
 * Feeds text to core::ImportTreeText and compares the resulting tree, drawn by TreeOutline with
 * three spaces per level and a TAB between name and unit, with a written-out outline. The TreeText
 * tests fix how one line is read: its end, its indentation, then the split into name and unit. The
 * TreeTextForm1 tests go round the other way, building a tree from records, exporting it to a
 * temporary file and importing that again, to show which names survive the trip. No test leans on
 * another, since each builds its own trees.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/BranchExport.h"
#include "core/TreeFile.h"
#include "core/TreeText.h"

namespace {

// Held as a std::string so that + can join it to the literals around it.
const std::string kSep(core::kUnitFileLabel);

std::string ImportedOutline(std::string_view text) {
    return testing_support::TreeOutline(core::ImportTreeText(text));
}

TEST(TreeText, ImportsNestedClassesWithUnits) {
    // The six-space line after TControl steps back from level 3 to level 2, so its node becomes a
    // sibling of TComponent, not a child of TControl. The blank last line adds no node, which
    // leaves eight nodes under two roots.
    const std::string text = "TObject" + kSep + "System\r\n" + "   Exception" + kSep +
                             "SysUtils\r\n" + "      EAbort" + kSep + "SysUtils\r\n" +
                             "   TPersistent" + kSep + "Classes\r\n" + "      TComponent" + kSep +
                             "Classes\r\n" + "         TControl" + kSep + "Controls\r\n" +
                             "      \xb4\xb0\xcc\xe5" + kSep + "\xbf\xd8\xbc\xfe\r\n" +
                             "TInterfacedObject" + kSep + "System\r\n" + "\r\n";
    const core::ClassTree tree = core::ImportTreeText(text);
    EXPECT_EQ(testing_support::TreeOutline(tree),
              "TObject\tSystem\n"
              "   Exception\tSysUtils\n"
              "      EAbort\tSysUtils\n"
              "   TPersistent\tClasses\n"
              "      TComponent\tClasses\n"
              "         TControl\tControls\n"
              "      \xb4\xb0\xcc\xe5\t\xbf\xd8\xbc\xfe\n"
              "TInterfacedObject\tSystem\n");
    EXPECT_EQ(tree.NodeCount(), 8);
    EXPECT_EQ(tree.RootCount(), 2);
}

TEST(TreeText, EmptyOrBlankTextGivesEmptyTree) {
    // Lines of only spaces and TABs count as blank: their indentation must not turn into nodes
    // with empty names.
    for (const char* text : {"", "\n", "\r\n\r\n", "   \n\t\n \t \r\n"}) {
        const core::ClassTree tree = core::ImportTreeText(text);
        EXPECT_EQ(tree.NodeCount(), 0) << '"' << text << '"';
        EXPECT_EQ(testing_support::TreeOutline(tree), "");
    }
}

TEST(TreeText, LineEndingsAndBlankLines) {
    // LF and CR LF mixed, blank and blank-looking lines between, no final newline.
    EXPECT_EQ(ImportedOutline("\r\n"
                              "A\n"
                              "\n"
                              "   B\r\n"
                              "      \r\n"
                              "\t\n"
                              "      C\r\n"
                              "D"),
              "A\t\n"
              "   B\t\n"
              "      C\t\n"
              "D\t\n");
}

// A lone CR ends a line just as LF and CR LF do, and one at the very end of the text adds no
// further node.
TEST(TreeText, EveryKindOfLineEndEndsALine) {
    const struct {
        const char* what;
        std::string text;
        const char* outline;
    } cases[] = {
        {"CR only", "A\r   B\r      C\rD", "A\t\n   B\t\n      C\t\nD\t\n"},
        {"all three mixed", "A\r   B\n      C\r\nD\r", "A\t\n   B\t\n      C\t\nD\t\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportedOutline(c.text), c.outline) << c.what;
}

TEST(TreeText, IndentationCountsThreeSpacesOrOneTabPerLevel) {
    // 4 and 5 spaces stay level 1; 6 reaches level 2; a TAB is a level;
    // 2 spaces stay level 0.
    EXPECT_EQ(ImportedOutline("A\n"
                              "    B\n"
                              "     C\n"
                              "      D\n"
                              "\t\tE\n"
                              "\t   F\n"
                              "  G\n"
                              "\t  H\n"),
              "A\t\n"
              "   B\t\n"
              "   C\t\n"
              "      D\t\n"
              "      E\t\n"
              "      F\t\n"
              "G\t\n"
              "   H\t\n");
}

// Levels are counted from the first line's indentation, and later lines further left do not lower
// that base. In the second text A stands at level 2, so D at level 1 is a root although it is
// indented more than C, and E at level 3 comes out one level below D.
TEST(TreeText, FirstLineSetsTheRootLevel) {
    EXPECT_EQ(ImportedOutline("   A\n"
                              "      B\n"
                              "   C\n"
                              "         D\n"),
              "A\t\n"
              "   B\t\n"
              "C\t\n"
              "   D\t\n");
    // Lines left of the first one's indentation are roots, each of them.
    EXPECT_EQ(ImportedOutline("      A\n"
                              "         B\n"
                              "C\n"
                              "   D\n"
                              "         E\n"),
              "A\t\n"
              "   B\t\n"
              "C\t\n"
              "D\t\n"
              "   E\t\n");
}

// A node goes at most one level below the node before it. B is indented three levels but lands at
// level 1 under A, so C at level 1 is its sibling, and D, indented four levels, lands at level 2
// under C.
TEST(TreeText, DepthJumpsHangUnderThePreviousNode) {
    EXPECT_EQ(ImportedOutline("A\n"
                              "         B\n"
                              "   C\n"
                              "            D\n"
                              "E\n"),
              "A\t\n"
              "   B\t\n"
              "   C\t\n"
              "      D\t\n"
              "E\t\n");
}

TEST(TreeText, NamesAndUnitNames) {
    const struct {
        std::string line;
        std::string outline;
    } cases[] = {
        // Without the separator the trailing blanks go.
        {"TFoo   \t ", "TFoo\t\n"},
        // The unit name is kept as written, blanks included.
        {"TFoo" + kSep + " Unit1  ", "TFoo\t Unit1  \n"},
        {"TFoo" + kSep, "TFoo\t\n"},
        {"TFoo" + kSep + "\xc0\xe0", "TFoo\t\xc0\xe0\n"},
        // Only the first separator splits.
        {"TFoo" + kSep + "A" + kSep, "TFoo\tA" + kSep + "\n"},
        // An empty name: the separator's own blank is not indentation.
        {kSep + "Classes", "\tClasses\n"},
        {"TFoo\r\n   " + kSep + "Classes", "TFoo\t\n   \tClasses\n"},
    };
    // The line end is added here so that a CR left on the line would show up in the unit name,
    // which is otherwise kept to its last blank.
    for (const auto& c : cases) EXPECT_EQ(ImportedOutline(c.line + "\r\n"), c.outline) << c.line;
}

// A cut never splits a two-byte character, so a record may hold fewer than 50 bytes. One x and 25
// double-byte characters make 51 bytes; the 50th is the first half of the last character, so 49
// bytes stay: the x and 24 characters.
TEST(TreeText, LongNamesAreKeptWholeAndCutTo50BytesAtWholeCharactersInRecords) {
    const std::string zhong = "\xd6\xd0";
    std::string doubleBytes;
    for (int i = 0; i < 25; ++i) doubleBytes += zhong;
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {std::string(50, 'x'), std::string(50, 'x')},
        {std::string(51, 'x'), std::string(50, 'x')},
        {doubleBytes, doubleBytes},
        {"x" + doubleBytes, "x" + doubleBytes.substr(0, 48)},
        {std::string(49, 'x') + zhong, std::string(49, 'x')},
        // A trail byte in the ASCII range still belongs to its lead byte.
        {std::string(47, 'x') + "\x81\x40" + "\x81\x40", std::string(47, 'x') + "\x81\x40"},
        {std::string(48, 'x') + "\x81\x40" + "y", std::string(48, 'x') + "\x81\x40"},
    };
    for (const auto& c : cases) {
        // The same text serves as name and unit, and the node sits below a root, so index 1 in the
        // tree is the one under test.
        const core::ClassTree tree = core::ImportTreeText("A\n   " + c.name + kSep + c.name + "\n");
        const core::TreeNode node = tree.NodeAt(1);
        EXPECT_EQ(c.name, node->Caption());
        EXPECT_EQ(c.kept, node->Record().Name.Text());
        EXPECT_EQ(c.name, node->UnitName());
        // The unit name has a capacity of its own, so its expected cut is computed instead of
        // taken from the table.
        EXPECT_EQ(core::CutToBytes(c.name, core::kUnitNameCapacity),
                  node->Record().UnitName.Text());
        EXPECT_EQ(ImportedOutline(c.name + "\n"), c.name + "\t\n") << c.name;
    }
}

// A node of a test tree: its level, class name and unit name.
struct Rec {
    int level;
    std::string name;
    std::string unit;
};

// Records come in pre-order, and the level alone says where each one hangs.
core::ClassTree TreeOf(const std::vector<Rec>& records) {
    std::vector<core::NodeRecord> placed;
    for (const Rec& r : records) placed.push_back(core::MakeNodeRecord(r.name, r.unit, r.level));
    return core::TreeOfRecords(placed);
}

// The tree `dvcl import` makes of the form 1 export of the whole (one-rooted) tree.
core::ClassTree ThroughForm1(const core::ClassTree& tree) {
    testing_support::TempDir dir;
    core::NoProgress progress;
    // The branch of the first node is all that is exported, hence the need for a single root.
    core::ExportBranch(core::BranchFormat::IndentedText, dir / "form1.txt", tree.FirstNode(),
                       progress);
    return core::ImportTreeText(testing_support::ReadFile(dir / "form1.txt"));
}

TEST(TreeTextForm1, NamesWithinTheRulesComeBackByteForByte) {
    const std::string zhong = "\xd6\xd0";
    // 48 bytes and one double-byte character make exactly 50, the longest name a record holds
    // uncut.
    std::string longName(48, 'n');
    longName += zhong;
    // No level is more than one deeper than the level before it, since import would pull a deeper
    // jump up. The last name ends in a lone lead byte: import must not pair it with the first byte
    // of the separator that follows, or the split would be missed.
    const core::ClassTree tree = TreeOf({
        {0, "TObject", "System"},
        {1, "\xb4\xb0\xcc\xe5", "\xb4\xb0\xcc\xe5\xb5\xa5\xd4\xaa"},  // 窗体, 窗体单元
        {2, "trailing blanks \t ", " unit blanks  "},
        {3, "inner\tTAB", ""},
        {4, "", "empty name"},
        {4, "\x1f\x0b control bytes first", "\x01"},
        {3, longName, std::string(16, 'u')},
        {2, "label without colon \xcb\xf9\xd4\xda\xb5\xa5\xd4\xaa\xce\xc4\xbc\xfe", "U"},
        {2, "form 2 label \xcb\xf9\xd4\xda\xb5\xa5\xd4\xaa\xce\xc4\xbc\xfe:x", "U"},
        // Only the first separator on a line splits, so a unit name may hold one.
        {1, "TUnitHoldsTheLabel", "x" + kSep},
        {1, "lead byte last \xb4", "\xb4"},
    });
    core::NoProgress progress;
    const core::ClassTree back = ThroughForm1(tree);
    EXPECT_EQ(testing_support::TreeOutline(back), testing_support::TreeOutline(tree));
    // Comparing the encoded files as well covers whatever a tree file stores beyond the names,
    // units and levels of the outline.
    EXPECT_EQ(core::EncodeTreeFile(back, progress), core::EncodeTreeFile(tree, progress));
}

TEST(TreeTextForm1, WhatDoesNotComeBackAsItWas) {
    const struct {
        const char* what;
        Rec node;  // the third node, after a root "A" and its child "B"
        // What follows the unchanged lines of A and B.
        std::string outline;
    } cases[] = {
        {"one or two leading blanks are dropped", {1, "  X", "U"}, "   X\tU\n"},
        {"three leading blanks are a level", {1, "   X", "U"}, "      X\tU\n"},
        {"a leading TAB is a level", {1, "\tX", "U"}, "      X\tU\n"},
        {"a name of blanks is a level", {1, "   ", "U"}, "      \tU\n"},
        {"the separator in a name ends it", {1, "X" + kSep + "Y", "U"}, "   X\tY" + kSep + "U\n"},
        {"a line break in a name ends the line", {1, "X\r\nY", "U"}, "   X\t\nY\tU\n"},
        {"a line break in a unit name ends the line", {1, "X", "U\nV"}, "   X\tU\nV\t\n"},
    };
    for (const auto& c : cases) {
        // B gives the third node something to hang under when its blanks count as a level. "   X"
        // at level 1 is written with six leading spaces and so returns at level 2, as a child of
        // B; without B it would be pulled back to level 1.
        const core::ClassTree back = ThroughForm1(TreeOf({{0, "A", "U"}, {1, "B", "U"}, c.node}));
        EXPECT_EQ(testing_support::TreeOutline(back), "A\tU\n   B\tU\n" + c.outline) << c.what;
    }
}

}  // namespace
