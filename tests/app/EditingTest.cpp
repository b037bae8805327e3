/*
 * Runs the main window as a user would and checks what adding, renaming, deleting, dragging, unit
 * editing, finding, expanding and the context menu do to the tree, to the records in it and to the
 * view. A test builds its tree from an indented outline, acts through clicks, keys and commands,
 * and then compares outlines as text. The fixture's dialogs object ties the steps together:
 * answers have to be queued in it before the command that asks for them, and the messages and
 * inputs it records add up until something clears them. Many checks come in pairs, tree against
 * record and tree against view, because each side holds its own copy of names, depth or expansion.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WindowFixture.h"
#include "app/ClassTreeModel.h"
#include "app/CommandIds.h"
#include "app/DisplayText.h"
#include "core/TreeFile.h"

using namespace testing_support;

namespace {

// Every unit name differs, so the unit name editor tells which node it shows.
const char* const kTree =
    "TObject\tSystem\n"
    "   TPersistent\tClasses\n"
    "      TComponent\tComps\n"
    "         TControl\tControls\n"
    "   Exception\tSysUtils\n"
    "TInterfacedObject\tIntf\n"
    "   TAggregatedObject\tAggr\n";
// Every node of kTree that has children.
const char* const kAllExpanded = "TObject TPersistent TComponent TInterfacedObject";

// kTree and a Chinese root, "窗体组件" in unit "单元", in code page 936.
const std::string kFindTree =
    std::string(kTree) + "\xb4\xb0\xcc\xe5\xd7\xe9\xbc\xfe\t\xb5\xa5\xd4\xaa\n";

// The outline as the records tell it: indented by the record's Level, its
// Name and UnitName. Equal to TreeOutline exactly when every record agrees
// with the caption and depth the user sees.
std::string RecordOutline(const core::ClassTree& tree) {
    // Built in the same shape as the outline constants, so it can be compared with TreeOutline as
    // plain text. A record with Level 2, Name "TComponent" and UnitName "Comps" gives six blanks,
    // the name, a tab, the unit and a line end.
    std::string text;
    // Next() is followed from the first node until it gives null, so an empty tree yields an empty
    // string.
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next()) {
        const int level = n->Record().Level;
        // A negative Level cast to size_t would ask for an enormous string. A value outside 0 to
        // 63 is therefore written out as a marker, which makes the comparison fail with the odd
        // number visible.
        if (level >= 0 && level < 64)
            text += std::string(3 * static_cast<std::size_t>(level), ' ');
        else
            text += "<Level " + std::to_string(level) + "> ";
        // A node without a unit still gets its tab, which is why new nodes appear as
        // "newnode4\t\n" in the expectations.
        text += std::string(n->Record().Name.Text()) + "\t" +
                std::string(n->Record().UnitName.Text()) + "\n";
    }
    return text;
}

// Adds to the window fixture the steps these tests share: starting with a given tree, running Find
// with a prepared answer and checking a single information message.
class EditingTest : public WindowTest {
  protected:
    // Editing in place needs a shown, active window.
    MainWindow& StartWith(std::string_view outline) {
        // The loops over cases call this once per case, so a case does not see the tree, selection
        // or undo steps of the one before.
        MainWindow& started = StartActive();
        // The tree is assigned directly and not through a command, so no dialog has to be answered
        // and nothing is there to undo when a test begins.
        started.tree().Assign(BuildTree(outline));
        return started;
    }
    // Requires exactly one recorded message, so a test that triggers several has to clear
    // dialogs->Messages in between. The caption and text are given as UTF-8.
    void ExpectOnlyMessage(const char* utf8Text, const char* utf8Caption) {
        // The assertion guards the index below. It leaves only this helper when it fails; the
        // calling test goes on.
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        const AskedMessage& m = dialogs->Messages[0];
        EXPECT_EQ(Q(utf8Text), m.Text);
        EXPECT_EQ(Q(utf8Caption), m.Caption);
        EXPECT_EQ(QMessageBox::Information, m.Style.icon);
        EXPECT_EQ(std::vector{QMessageBox::Ok}, m.Style.buttons);
    }
    // Answers the input box of Find with `answer` (none: Cancel).
    void Find(std::optional<QString> answer) {
        // Assigning the list drops any answer an earlier step left unused. It must happen before
        // Pick, because the command asks while it runs.
        dialogs->InputAnswers = {std::move(answer)};
        // Works on the fixture's current window, so StartWith has to come first.
        Pick(*window, commands::Find);
    }
};

// --- Adding nodes -----------------------------------------------------------

TEST_F(EditingTest, AddCommandsAppendANewNodeAndEditItsCaption) {
    // B and D are both children of A, so a sibling added at B shows where it lands: after D, at
    // the end of the parent's children, and not directly behind B.
    const char* const tree =
        "A\tUA\n"
        "   B\tUB\n"
        "   D\tUD\n"
        "C\tUC\n";
    // The number in a generated caption is the node count before the addition: four nodes give
    // "newnode4", an empty tree gives "newnode0". Adding a child or a sibling needs a selected
    // node, so in the empty tree both leave it empty.
    struct Case {
        const char* label;
        const char* command;
        const char* selected;  // null: an empty tree
        const char* expected;  // the tree afterwards
    } cases[] = {
        {"root, on a root", commands::AddRoot, "A",
         "A\tUA\n   B\tUB\n   D\tUD\nC\tUC\nnewnode4\t\n"},
        {"root, on a child", commands::AddRoot, "B",
         "A\tUA\n   B\tUB\n   D\tUD\nC\tUC\nnewnode4\t\n"},
        {"root, empty tree", commands::AddRoot, nullptr, "newnode0\t\n"},
        {"child, of a root", commands::AddChild, "A",
         "A\tUA\n   B\tUB\n   D\tUD\n   newnode4\t\nC\tUC\n"},
        {"child, of a child", commands::AddChild, "B",
         "A\tUA\n   B\tUB\n      newnode4\t\n   D\tUD\nC\tUC\n"},
        {"child, empty tree", commands::AddChild, nullptr, ""},
        {"sibling, of a root", commands::AddSibling, "A",
         "A\tUA\n   B\tUB\n   D\tUD\nC\tUC\nnewnode4\t\n"},
        {"sibling, of a child", commands::AddSibling, "B",
         "A\tUA\n   B\tUB\n   D\tUD\n   newnode4\t\nC\tUC\n"},
        {"sibling, empty tree", commands::AddSibling, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A null selection stands for the empty outline, so nothing is clicked in those cases.
        MainWindow& window = StartWith(c.selected ? tree : "");
        if (c.selected) Click(window, c.selected);
        Pick(window, c.command);

        EXPECT_EQ(c.expected, TreeOutline(window.tree()));
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
        // Only the child and sibling commands on an empty tree get here. They leave no node to
        // examine, so all that is left to check is that no editor opened.
        if (!window.tree().NodeCount()) {
            EXPECT_FALSE(Editing(window));
            continue;
        }
        // Name = caption, no unit, Level = depth.
        EXPECT_EQ(TreeOutline(window.tree()), RecordOutline(window.tree()));
        const std::string caption = c.selected ? "newnode4" : "newnode0";
        // The command is expected to move the selection to the new node, so the checks below reach
        // it without searching.
        core::TreeNode added = window.tree().Selected();
        ASSERT_NE(nullptr, added);
        EXPECT_EQ(caption, added->Caption());
        EXPECT_EQ(0, added->Image());
        EXPECT_EQ(0, added->SelectedImage());
        // The tree's own selection and the view's current index are separate, and both have to
        // point at the new node.
        EXPECT_EQ(window.model().indexOf(added), window.treeView()->currentIndex());
        // A view gives an empty rectangle for an item inside a collapsed branch. For "child, of a
        // child" this shows that B was expanded, without which the editor would have no place to
        // appear.
        EXPECT_FALSE(window.treeView()->visualRect(window.treeView()->currentIndex()).isEmpty());
        // The unit editor showed the clicked node's unit, such as "UA", before the command; it has
        // to be emptied for the new node.
        EXPECT_EQ("", window.unitNameEdit()->toPlainText());
        EXPECT_TRUE(Editing(window));
        QLineEdit* editor = Editor(window);
        ASSERT_NE(nullptr, editor);
        EXPECT_EQ(Q(caption), editor->text());
        // With the focus in the editor the user can type the name at once, without another click.
        EXPECT_TRUE(editor->hasFocus());
    }
}

// Follows three additions in one window, because the generated number depends on how many nodes
// the earlier ones left.
TEST_F(EditingTest, TheTypedNameBecomesCaptionAndRecordName) {
    MainWindow& window = StartWith("");
    Pick(window, commands::AddRoot);
    // Type and Press need an editor, so a missing one ends the test here.
    ASSERT_NE(nullptr, Editor(window));
    Type(Editor(window), "TObject");
    Press(Editor(window), Qt::Key_Return);
    EXPECT_FALSE(Editing(window));

    // No click is needed first: the root just named is still selected, so the child goes below it.
    Pick(window, commands::AddChild);
    ASSERT_NE(nullptr, Editor(window));
    // The two characters become four bytes in code page 936, "\xc0\xe0\xc3\xfb" in the outline
    // below.
    Type(Editor(window), Q("类名"));
    Press(Editor(window), Qt::Key_Return);

    // Counted again: two nodes exist, and cancelling keeps the generated caption.
    Pick(window, commands::AddRoot);
    ASSERT_NE(nullptr, Editor(window));
    // Two nodes exist at this point, hence the 2. The count decides the number, not how often a
    // name was generated.
    EXPECT_EQ("newnode2", Editor(window)->text());
    Type(Editor(window), "TLost");
    // Escape gives up the typed text, not the addition, so the node remains in the tree.
    Press(Editor(window), Qt::Key_Escape);

    EXPECT_EQ("TObject\t\n   \xc0\xe0\xc3\xfb\t\nnewnode2\t\n", TreeOutline(window.tree()));
    EXPECT_EQ(TreeOutline(window.tree()), RecordOutline(window.tree()));
}

// --- Renaming ---------------------------------------------------------------

TEST_F(EditingTest, RenameEditsTheSelectedCaption) {
    // 26 capitals and the 24 small letters from a to x make 50 bytes, just what a record's Name
    // holds.
    const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
    // Caption and record name have separate expectations because the record is shorter. With ten
    // digits added to the 50 letters, the caption keeps all 60 characters and the record keeps the
    // first 50. The half character is a lone first byte of a two-byte character; it has to survive
    // an editor that is opened and closed without a change.
    struct Case {
        const char* label;
        std::string caption;
        std::optional<QString> typed;  // none: the text is left as shown
        Qt::Key key;
        std::string expectedCaption;
        std::string expectedName;
    } cases[] = {
        {"ASCII", "TObject", "TBase", Qt::Key_Return, "TBase", "TBase"},
        {"Chinese", "TObject", Q("类名"), Qt::Key_Return, "\xc0\xe0\xc3\xfb", "\xc0\xe0\xc3\xfb"},
        {"emptied", "TObject", "", Qt::Key_Return, "", ""},
        {"longer than the record", "TObject", Q(fifty + "0123456789"), Qt::Key_Return,
         fifty + "0123456789", fifty},
        {"cancelled", "TObject", "TBase", Qt::Key_Escape, "TObject", "TObject"},
        {"half character, unchanged", "A\xd6", std::nullopt, Qt::Key_Return, "A\xd6", "A\xd6"},
        {"half character, cancelled", "A\xd6", "B", Qt::Key_Escape, "A\xd6", "A\xd6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartWith("");
        // This node stands first so that the renamed one is at position 1, and its caption is
        // checked at the end to show that the rename touched only the selected node.
        window.tree().AppendRoot("Other", core::MakeNodeRecord("Other", "", 0));
        window.tree().AppendRoot(c.caption, core::MakeNodeRecord(c.caption, "U", 0));
        Click(window, c.caption);
        Pick(window, commands::Rename);

        ASSERT_TRUE(Editing(window));
        QLineEdit* editor = Editor(window);
        ASSERT_NE(nullptr, editor);
        // The editor shows the caption converted from code page 936, not the raw bytes.
        EXPECT_EQ(fromCp936(c.caption), editor->text());
        EXPECT_TRUE(editor->hasFocus());
        // An empty string and no string differ here: the first clears the text before the key is
        // pressed, the second leaves the editor as it opened.
        if (c.typed) Type(editor, *c.typed);
        Press(editor, c.key);

        EXPECT_FALSE(Editing(window));
        core::TreeNode node = window.tree().NodeAt(1);
        EXPECT_EQ(c.expectedCaption, node->Caption());
        EXPECT_EQ(c.expectedName, node->Record().Name.Text());
        // A rename rewrites the name in the record and has to leave the unit beside it alone.
        EXPECT_EQ("U", node->Record().UnitName.Text());
        EXPECT_EQ("Other", window.tree().NodeAt(0)->Caption());
    }
}

// The first click selects the node and the second, on a node already selected, opens the editor,
// with no command involved.
TEST_F(EditingTest, ClickingTheSelectedNodeAgainStartsEditingIt) {
    MainWindow& window = StartWith(kTree);
    Click(window, "TObject");
    // The click goes to the viewport, the child widget of a scrolling view that receives its mouse
    // events.
    QTest::mouseClick(window.treeView()->viewport(), Qt::LeftButton, {},
                      PointOn(window, "TObject"));
    // Qt opens the editor for such a click only after the double-click time has passed without
    // another click, so the test polls for up to three seconds instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Editing(window); }, 3000));
    ASSERT_NE(nullptr, Editor(window));
    EXPECT_EQ("TObject", Editor(window)->text());
}

// --- Deleting ---------------------------------------------------------------

TEST_F(EditingTest, DeleteAsksAndRemovesTheWholeBranchOnYes) {
    // TPersistent has a child and a grandchild, so Yes takes three nodes away and leaves its
    // sibling Exception in place. No has to leave the outline exactly as it was.
    struct Case {
        QMessageBox::StandardButton answer;
        const char* expected;
    } cases[] = {
        {QMessageBox::Yes,
         "TObject\tSystem\n   Exception\tSysUtils\nTInterfacedObject\tIntf\n"
         "   TAggregatedObject\tAggr\n"},
        {QMessageBox::No, kTree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        MainWindow& window = StartWith(kTree);
        Click(window, "TPersistent");
        // Makes sure the unit editor followed the click, so the check after the command compares
        // against a known starting point.
        ASSERT_EQ("Classes", window.unitNameEdit()->toPlainText());
        // Queued before Pick, since the question is answered while the command runs.
        dialogs->ButtonAnswers = {c.answer};
        Pick(window, commands::Delete);

        // The loop does not clear the messages itself, so a count of one in the second case relies
        // on StartWith beginning with an empty list.
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        const AskedMessage& m = dialogs->Messages[0];
        EXPECT_EQ(Q("确实要删除吗？"), m.Text);
        EXPECT_EQ("^^", m.Caption);
        EXPECT_EQ((std::vector{QMessageBox::Yes, QMessageBox::No}), m.Style.buttons);
        // The value is a position in the button list, so 1 means No: pressing Enter in the
        // question keeps the branch.
        EXPECT_EQ(1, m.Style.defaultButton);
        EXPECT_EQ(QMessageBox::Question, m.Style.icon);

        EXPECT_EQ(c.expected, TreeOutline(window.tree()));
        // Another node is selected, in the view too, and its unit name shown.
        core::TreeNode selected = window.tree().Selected();
        ASSERT_NE(nullptr, selected);
        // Which node takes over after a deletion is left open. Only a refused deletion fixes the
        // answer: the selection stays where it was.
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ("TPersistent", selected->Caption());
        }
        EXPECT_EQ(window.model().indexOf(selected), window.treeView()->currentIndex());
        // The record can stand in for the whole unit here because the units in kTree are shorter
        // than the 16 bytes a record holds.
        EXPECT_EQ(fromCp936(selected->Record().UnitName.Text()),
                  window.unitNameEdit()->toPlainText());
    }
}

// The unit editor changes when a node becomes selected. Deleting the only node leaves none to
// select, so the old text stays.
TEST_F(EditingTest, DeletingTheLastNodeKeepsTheUnitNameShown) {
    MainWindow& window = StartWith("TObject\tSystem\n");
    Click(window, "TObject");
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    Pick(window, commands::Delete);
    EXPECT_EQ("", TreeOutline(window.tree()));
    EXPECT_EQ(nullptr, window.tree().Selected());
    EXPECT_EQ("System", window.unitNameEdit()->toPlainText());
}

// --- Drag and drop ------------------------------------------------------------

TEST_F(EditingTest, DropMovesTheSelectedBranchUnderTheNodeUnderThePointer) {
    // Null expectations stand for a refused or pointless drop: onto the node itself, into its own
    // branch, which would make a cycle, onto its own parent, or a root onto empty space. Dropping
    // TPersistent on its parent TObject also does not reorder it behind Exception. Empty space
    // turns a child into the last root.
    struct Case {
        const char* label;
        const char* dragged;
        const char* target;     // null: empty space
        const char* collapsed;  // a node collapsed before the drag, if any
        const char* expected;   // null: the tree is unchanged
        const char* expanded;   // null: unchanged
    } cases[] = {
        {"onto another node", "TComponent", "TInterfacedObject", nullptr,
         "TObject\tSystem\n"
         "   TPersistent\tClasses\n"
         "   Exception\tSysUtils\n"
         "TInterfacedObject\tIntf\n"
         "   TAggregatedObject\tAggr\n"
         "   TComponent\tComps\n"
         "      TControl\tControls\n",
         "TObject TInterfacedObject"},
        {"onto a collapsed node", "TControl", "TInterfacedObject", "TInterfacedObject",
         "TObject\tSystem\n"
         "   TPersistent\tClasses\n"
         "      TComponent\tComps\n"
         "   Exception\tSysUtils\n"
         "TInterfacedObject\tIntf\n"
         "   TAggregatedObject\tAggr\n"
         "   TControl\tControls\n",
         "TObject TPersistent TInterfacedObject"},
        {"onto a leaf, deeper", "Exception", "TControl", nullptr,
         "TObject\tSystem\n"
         "   TPersistent\tClasses\n"
         "      TComponent\tComps\n"
         "         TControl\tControls\n"
         "            Exception\tSysUtils\n"
         "TInterfacedObject\tIntf\n"
         "   TAggregatedObject\tAggr\n",
         "TObject TPersistent TComponent TControl TInterfacedObject"},
        {"a root onto a node", "TInterfacedObject", "TObject", nullptr,
         "TObject\tSystem\n"
         "   TPersistent\tClasses\n"
         "      TComponent\tComps\n"
         "         TControl\tControls\n"
         "   Exception\tSysUtils\n"
         "   TInterfacedObject\tIntf\n"
         "      TAggregatedObject\tAggr\n",
         "TObject TPersistent TComponent"},
        {"a child onto empty space", "TPersistent", nullptr, nullptr,
         "TObject\tSystem\n"
         "   Exception\tSysUtils\n"
         "TInterfacedObject\tIntf\n"
         "   TAggregatedObject\tAggr\n"
         "TPersistent\tClasses\n"
         "   TComponent\tComps\n"
         "      TControl\tControls\n",
         "TObject TInterfacedObject"},
        {"a root onto empty space", "TObject", nullptr, nullptr, nullptr, nullptr},
        {"onto its own parent", "TPersistent", "TObject", nullptr, nullptr, nullptr},
        {"onto its own parent, as its last child", "TComponent", "TPersistent", nullptr, nullptr,
         nullptr},
        {"onto itself", "TPersistent", "TPersistent", nullptr, nullptr, nullptr},
        {"onto its own descendant", "TPersistent", "TControl", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartWith(kTree);
        // Expanding everything gives each node a visible row, which the pointer positions below
        // depend on.
        window.tree().FullExpand();
        if (c.collapsed) window.tree().Collapse(Node(window, c.collapsed));
        // Taken after the optional collapse, so a drop that changes nothing is compared with the
        // state right before the drag.
        const std::string expandedBefore = Expanded(window);
        // The position is worked out before the drag starts, while the rows still have their old
        // places.
        const QPoint point = c.target ? PointOn(window, c.target) : EmptySpace(window);
        DragAndDrop(window, c.dragged, point);

        EXPECT_EQ(c.expected ? c.expected : kTree, TreeOutline(window.tree()));
        // Names stay, Levels follow the new depths.
        EXPECT_EQ(TreeOutline(window.tree()), RecordOutline(window.tree()));
        // A drop that moves something expands the target, even one that was a leaf or collapsed,
        // while the moved branch arrives collapsed. With TComponent dropped on TInterfacedObject,
        // TPersistent leaves the list because it has no child any more, and TComponent is missing
        // although it was expanded before.
        const std::string expanded = c.expanded ? c.expanded : expandedBefore;
        EXPECT_EQ(expanded, Expanded(window));
        // The tree and the view keep expansion separately, and a move takes nodes out of one place
        // and puts them in another, so both are compared.
        EXPECT_EQ(expanded, ViewExpanded(window));
        // The dragged node is still the selected one after a refused drop as well as after a move.
        EXPECT_EQ(c.dragged, SelectedCaption(window));
        EXPECT_EQ(IndexOf(window, c.dragged), window.treeView()->currentIndex());
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
    }
}

// Writes the moved tree through the window and reads it back, so the changed depths are checked in
// the file as well as in memory.
TEST_F(EditingTest, ADroppedBranchIsSavedAndReopenedWhereItWasDropped) {
    MainWindow& window = StartWith(kTree);
    window.tree().FullExpand();
    DragAndDrop(window, "TComponent", PointOn(window, "TAggregatedObject"));
    const std::string moved = TreeOutline(window.tree());
    // If the drop had done nothing, the comparisons below would pass without showing anything
    // about a moved branch.
    ASSERT_NE(kTree, moved);

    const std::string file = dir / "moved.dvcl";
    // Two answers, used in order: the first by the save command and the second by the open
    // command.
    dialogs->FileAnswers = {Q(file), Q(file)};
    Pick(window, commands::SaveFileAs);
    // The file is parsed by itself first, so a failure tells whether saving or opening lost the
    // change.
    EXPECT_EQ(moved, OutlineOfTreeFile(ReadFile(file)));
    // Emptied so that the outline compared at the end can only come from the file.
    window.tree().Clear();
    Pick(window, commands::OpenFile);
    EXPECT_EQ(moved, TreeOutline(window.tree()));
    EXPECT_EQ(moved, RecordOutline(window.tree()));
}

// --- Unit names -------------------------------------------------------------

TEST_F(EditingTest, SelectingANodeShowsItsUnitName) {
    // The added line has no tab, which makes a node without a unit.
    MainWindow& window = StartWith(kFindTree + "TEmpty\n");
    window.tree().FullExpand();
    // TObject comes last on purpose: the check after the loop expects "System" still to be shown.
    struct Case {
        const char* caption;
        const char* shown;
    } cases[] = {
        {"TControl", "Controls"},
        {"\xb4\xb0\xcc\xe5\xd7\xe9\xbc\xfe", "单元"},
        {"TEmpty", ""},
        {"TObject", "System"},
    };
    for (const Case& c : cases) {
        Click(window, c.caption);
        EXPECT_EQ(Q(c.shown), window.unitNameEdit()->toPlainText()) << c.shown;
    }
    // With no node selected the text stays.
    window.tree().Select(nullptr);
    EXPECT_EQ("System", window.unitNameEdit()->toPlainText());
}

// The node keeps the whole unit typed, trimmed to one line; its record holds
// the first 16 bytes that make whole characters.
TEST_F(EditingTest, ChangeUnitStoresTheWholeTrimmedUnit) {
    // The whole unit and the record differ when the text is longer than 16 bytes in code page 936.
    // Ten Chinese characters take 20 bytes, so the record keeps the first eight characters. Blanks
    // and breaks at the ends go first and only then does an inner break cut the name; the other
    // way round, "\n  ABC" would come out empty.
    struct Case {
        const char* typed;
        const char* whole;   // UTF-8
        const char* record;  // code page 936
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {" \n\t Forms \n\n", "Forms", "Forms"},
        {"\n  ABCDEFGHIJKLMNOPQRST\n", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        // The character at bytes 16 and 17 does not fit the record and is left out whole.
        {"ABCDEFGHIJKLMNO中文", "ABCDEFGHIJKLMNO中文", "ABCDEFGHIJKLMNO"},
        {"单元名称单元名称单元", "单元名称单元名称单元",
         "\xb5\xa5\xd4\xaa\xc3\xfb\xb3\xc6\xb5\xa5\xd4\xaa\xc3\xfb\xb3\xc6"},
        {"", "", ""},
        {"   ", "", ""},
        // A break pasted inside ends the name: every file and export holds it as one line.
        {"Sys\ntem", "Sys", "Sys"},
        {" \r\nSys\rtem\n", "Sys", "Sys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MainWindow& window = StartWith(kTree);
        Click(window, "TObject");
        window.unitNameEdit()->setPlainText(Q(c.typed));
        // click() sends no mouse event and does not move the focus, so the storing comes from the
        // button itself and not from leaving the editor.
        window.storeUnitButton()->click();

        core::TreeNode node = Node(window, "TObject");
        // The node holds the unit in code page 936, so the UTF-8 expectation is converted before
        // comparing.
        EXPECT_EQ(toCp936(Q(c.whole)), node->UnitName());
        EXPECT_EQ(c.record, node->Record().UnitName.Text());
        EXPECT_EQ("TObject", node->Caption());
        EXPECT_EQ("TObject", node->Record().Name.Text());
        // Storing a unit rewrites part of the record; Name and Level have to come through
        // unchanged.
        EXPECT_EQ(0, node->Record().Level);
        // Going to another node and back makes the editor load its text from the node. Without
        // this it might only show what was typed, with its blanks.
        Click(window, "TInterfacedObject");
        Click(window, "TObject");
        EXPECT_EQ(Q(c.whole), window.unitNameEdit()->toPlainText());
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
    }
}

// Saved and opened again through the window, a unit longer than its record
// comes back whole.
TEST_F(EditingTest, AWholeUnitSurvivesSaveAndOpen) {
    // At 27 bytes the name is longer than the 16 the record holds, so it can only come back whole
    // if the file keeps it outside the record as well.
    const std::string unit = "Vcl.Controls.Extended.Unit1";
    ASSERT_EQ(27u, unit.size());
    MainWindow& window = StartWith(kTree);
    Click(window, "TControl");
    window.unitNameEdit()->setPlainText(Q(unit));
    window.storeUnitButton()->click();
    // One answer for saving and one for opening, both naming the same file.
    dialogs->FileAnswers = {Q(dir / "units.dvcl"), Q(dir / "units.dvcl")};
    Pick(window, commands::SaveFileAs);
    window.tree().Clear();
    Pick(window, commands::OpenFile);
    // Only the save reports success. The list also shows that opening neither asked nor
    // complained.
    EXPECT_EQ(std::vector{Q("保存成功！")}, dialogs->MessageTexts());

    window.tree().FullExpand();
    Click(window, "TControl");
    EXPECT_EQ(Q(unit), window.unitNameEdit()->toPlainText());
    // The record still holds just the first 16 bytes, "Vcl.Controls.Ext".
    EXPECT_EQ(unit.substr(0, 16), Node(window, "TControl")->Record().UnitName.Text());
}

TEST_F(EditingTest, EnterInTheUnitNameStoresItAsTheButtonDoes) {
    MainWindow& window = StartWith(kTree);
    Click(window, "TObject");
    // Emptied first because the keys below insert at the cursor and would otherwise be added to
    // "System".
    window.unitNameEdit()->setPlainText("");
    QTest::keyClicks(window.unitNameEdit(), "Classes");
    QTest::keyClick(window.unitNameEdit(), Qt::Key_Return);
    EXPECT_EQ("Classes", Node(window, "TObject")->Record().UnitName.Text());
    // The Return key stores the name and must not also leave a line break in the editor.
    EXPECT_EQ("Classes", window.unitNameEdit()->toPlainText());
}

// A unit name typed and left without Enter is kept in the node it was typed
// for, as the button would store it, before whatever the user does next.
TEST_F(EditingTest, AUnitNameTypedAndLeftIsStoredBeforeTheNextCommand) {
    // Each case is another way of leaving the editor without Enter. The ones that would replace
    // the tree or close the window ask about unsaved changes, and Cancel stops them, so the node
    // is still there to examine afterwards.
    struct Case {
        const char* label;
        std::function<void(MainWindow&)> leave;
        bool asks;  // whether the unsaved tree is asked about (and Cancel answered)
    } cases[] = {
        {"select another node", [](MainWindow& w) { Click(w, "TComponent"); }, false},
        {"save", [](MainWindow& w) { Pick(w, commands::SaveFile); }, false},
        {"export",
         [this](MainWindow& w) {
             // Queued inside the action, since only this export asks for a file to write; the
             // lambda captures the fixture to reach the dialogs.
             dialogs->FileAnswers = {Q(dir / "branch.txt")};
             Pick(w, commands::ExportAsIndentedText);
         },
         false},
        {"refresh", [](MainWindow& w) { Pick(w, commands::ReloadFile); }, true},
        {"open",
         [this](MainWindow& w) {
             dialogs->FileAnswers = {Q(dir / "tree.dvcl")};
             Pick(w, commands::OpenFile);
         },
         true},
        {"exit", [](MainWindow& w) { EXPECT_FALSE(w.close()); }, true},
    };
    for (const Case& c : cases) {
        MainWindow& window = StartWith(kTree);
        // Saving and reloading work on the current file, so one is set without going through a
        // dialog.
        window.fileState().CurrentFile = dir / "tree.dvcl";
        WriteFile(dir / "tree.dvcl", "");
        Click(window, "TPersistent");
        // Selecting the old text makes the typed name replace "Classes".
        window.unitNameEdit()->selectAll();
        // A leading blank and 20 letters, with no Enter. The record is expected to hold the first
        // 16 letters, so the name is trimmed before it is cut, just as with the button.
        QTest::keyClicks(window.unitNameEdit(), " ABCDEFGHIJKLMNOPQRST");
        dialogs->Messages.clear();
        // Only the cases with asks set use this answer; in the others it stays in the queue.
        dialogs->ButtonAnswers = {QMessageBox::Cancel};
        c.leave(window);

        EXPECT_EQ("ABCDEFGHIJKLMNOP", Node(window, "TPersistent")->Record().UnitName.Text())
            << c.label;
        // Selecting TComponent loads its unit into the same editor, so this shows that the pending
        // text went to the node it was typed for and not to the newly selected one.
        EXPECT_EQ("Comps", Node(window, "TComponent")->Record().UnitName.Text()) << c.label;
        // The text of the first message is compared, not just its presence, because a command may
        // report something else, such as a successful save.
        EXPECT_EQ(c.asks, !dialogs->Messages.empty() &&
                              dialogs->Messages[0].Text == Q("树已修改，是否保存？"))
            << c.label << ": " << Shown();
        // The stored name has to be a single undo step on top of the list, including after a save,
        // an export or a cancelled question.
        Pick(window, commands::Undo);
        EXPECT_EQ("Classes", Node(window, "TPersistent")->Record().UnitName.Text())
            << c.label << ": one step undoes it";
    }
}

// Before an import, an undo or a redo, the typed name is a step of its own:
// undo takes it back first, and after it there is nothing to redo.
TEST_F(EditingTest, AUnitNameTypedAndLeftIsAStepBeforeImportUndoAndRedo) {
    // Types over the old unit and leaves it without Enter, so the next command finds it still
    // pending.
    const auto typeUnitName = [](MainWindow& window, const char* typed) {
        Click(window, "TPersistent");
        window.unitNameEdit()->selectAll();
        QTest::keyClicks(window.unitNameEdit(), typed);
    };
    const auto unitName = [](MainWindow& window) {
        return std::string(Node(window, "TPersistent")->Record().UnitName.Text());
    };
    std::filesystem::create_directory(dir / "sources");
    // One unit with one class is enough for the import to change the tree and so make a step.
    WriteFile(dir / "sources/u.pas",
              "unit U;\ninterface\ntype TNew = class end;\nimplementation\nend.\n");
    MainWindow& window = StartWith(kTree);
    typeUnitName(window, "Typed");
    dialogs->FolderAnswers = {Q(dir / "sources")};
    Pick(window, commands::ImportSources);
    EXPECT_EQ("Typed", unitName(window));
    // The import is the latest step, although the typed name was still pending when the command
    // was picked; the name was stored first and lies below it.
    EXPECT_EQ("撤销 从源码导入 / 重做 (disabled)", UndoItems(window));
    // Takes back the import alone. The typed unit is still in place and its own step comes up
    // next.
    Pick(window, commands::Undo);
    EXPECT_EQ("Typed", unitName(window));
    EXPECT_EQ("撤销 更改单元 / 重做 从源码导入", UndoItems(window));

    typeUnitName(window, "Other");
    // An import is waiting to be redone here. Undo first stores "Other" as a new step, which
    // discards that redo, and then takes the same step back, so the unit returns to "Typed".
    Pick(window, commands::Undo);
    EXPECT_EQ("Typed", unitName(window));
    EXPECT_EQ("Typed", window.unitNameEdit()->toPlainText());
    // The redo item now names the unit change and no longer the import, which shows that storing
    // the text cleared the older redo.
    EXPECT_EQ("撤销 更改单元 / 重做 更改单元", UndoItems(window));
    Pick(window, commands::Redo);
    EXPECT_EQ("Other", unitName(window));

    // Puts "Other" back on the redo side, so the Redo below has something it could wrongly bring
    // back.
    Pick(window, commands::Undo);
    typeUnitName(window, "Third");
    // Storing "Third" happens before the redo and empties the redo list, so the command finds
    // nothing to do and "Third" stays.
    Pick(window, commands::Redo);
    EXPECT_EQ("Third", unitName(window));
    EXPECT_EQ("撤销 更改单元 / 重做 (disabled)", UndoItems(window));
    // A single undo leads from "Third" to "Typed", with no step left over from "Other".
    Pick(window, commands::Undo);
    EXPECT_EQ("Typed", unitName(window));
}

// Typing that stores the same name, and typing for a node then deleted, make no step.
TEST_F(EditingTest, AUnitNameTypedToNoEffectStoresNothing) {
    MainWindow& window = StartWith(kTree);
    Click(window, "TPersistent");
    window.unitNameEdit()->selectAll();
    // Once the blanks are trimmed this equals the unit already stored, so leaving the editor must
    // not create a step.
    QTest::keyClicks(window.unitNameEdit(), " Classes ");
    Click(window, "TComponent");
    EXPECT_EQ("撤销 (disabled) / 重做 (disabled)", UndoItems(window));
    EXPECT_EQ("Comps", window.unitNameEdit()->toPlainText());

    // Typed into the existing text without selecting it; the exact result does not matter because
    // the node is about to be deleted.
    QTest::keyClicks(window.unitNameEdit(), "Typed");
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    Pick(window, commands::Delete);
    // The deletion has to be the latest step. A unit change stored after it, for a node no longer
    // in the tree, would show up here instead.
    EXPECT_EQ("撤销 删除 / 重做 (disabled)", UndoItems(window));
}

// Goes to the model directly with the call an item editor makes when it commits, because a
// single-line editor is no way to hand over a line break. The change is accepted, but only the
// text before the break becomes the caption.
TEST_F(EditingTest, APastedBreakEndsACaption) {
    MainWindow& window = StartWith(kTree);
    EXPECT_TRUE(
        window.model().setData(IndexOf(window, "TObject"), Q("TRoot\nTSecond"), Qt::EditRole));
    EXPECT_EQ("TRoot", window.tree().FirstNode()->Caption());
}

// --- Find -------------------------------------------------------------------

// Which captions match is the search's own affair; the window asks, selects
// the hit, brings it into view and says when there is none.
TEST_F(EditingTest, FindAsksForATextAndShowsTheHit) {
    // The expanded column lists what this Find opened, since the tree is fully collapsed before
    // it. "TCONTROL" matches TControl whatever the case of the letters and opens its three
    // ancestors. Cancel and blanks leave the earlier search in force, so Find next stays enabled;
    // a search without a match disables it.
    struct Case {
        const char* label;
        std::optional<QString> answer;  // none: Cancel
        const char* selected;
        const char* message;  // null: none
        bool findNextEnabled;
        const char* expanded;
    } cases[] = {
        {"cancelled", std::nullopt, "TInterfacedObject", nullptr, true, ""},
        {"blanks only", Q("   "), "TInterfacedObject", nullptr, true, ""},
        {"deepest", Q("TCONTROL"), "TControl", nullptr, true, "TObject TPersistent TComponent"},
        {"Chinese", Q("组件"), "\xb4\xb0\xcc\xe5\xd7\xe9\xbc\xfe", nullptr, true, ""},
        {"no match", Q("zzz"), "TInterfacedObject", "没找到!", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartWith(kFindTree);
        // A previous search, and every branch collapsed.
        Find(Q("exc"));
        // The earlier Find may have opened branches to show its hit. Closing them makes the later
        // check see only what the Find under test expands.
        window.tree().FullCollapse();
        // Sets a known selection, which has to stay when the search is cancelled, blank or without
        // a match.
        Click(window, "TInterfacedObject");
        // Drops the input box of the earlier Find, so that exactly one is counted below.
        dialogs->Inputs.clear();
        Find(c.answer);

        ASSERT_EQ(1u, dialogs->Inputs.size());
        EXPECT_EQ(Q("输入数据"), dialogs->Inputs[0].Caption);
        EXPECT_EQ("", dialogs->Inputs[0].Prompt);
        // The box opens empty although a search for "exc" came before; the previous text is not
        // offered again.
        EXPECT_EQ("", dialogs->Inputs[0].Value);
        EXPECT_EQ(255, dialogs->Inputs[0].MaxLength);
        EXPECT_EQ(c.selected, SelectedCaption(window));
        if (c.message)
            ExpectOnlyMessage(c.message, "提示");
        else
            EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
        EXPECT_EQ(c.findNextEnabled, window.command(commands::FindNext)->isEnabled());
        // The hit is brought into view: its ancestors are expanded.
        EXPECT_EQ(c.expanded, Expanded(window));
        EXPECT_EQ(c.expanded, ViewExpanded(window));
        EXPECT_EQ(IndexOf(window, c.selected), window.treeView()->currentIndex());
        EXPECT_FALSE(window.treeView()->visualRect(window.treeView()->currentIndex()).isEmpty());
    }
}

TEST_F(EditingTest, FindNextGoesOnToTheLastHitAndStops) {
    MainWindow& window = StartWith(kFindTree);
    Click(window, "TControl");

    // Before any successful Find there is nothing to go on from.
    Pick(window, commands::FindNext);
    // Without a search the command neither moves the selection nor shows a message.
    EXPECT_EQ("TControl", SelectedCaption(window));
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();

    // In kFindTree the text occurs in nodes 0, 5 and 6, counted in tree order from zero: TObject,
    // TInterfacedObject and TAggregatedObject.
    Find(Q("object"));
    EXPECT_EQ("TObject", SelectedCaption(window));
    // From the last hit, not from the selection.
    Click(window, "TInterfacedObject");
    Pick(window, commands::FindNext);
    // The search goes on from hit 0 and so reaches 5, the node just clicked. Had it started from
    // the selection, it would have skipped to 6.
    EXPECT_EQ(5, window.search().LastHit());
    EXPECT_EQ("TInterfacedObject", SelectedCaption(window));
    Pick(window, commands::FindNext);
    EXPECT_EQ(6, window.search().LastHit());
    EXPECT_EQ("TAggregatedObject", SelectedCaption(window));
    // Reaching the last hit does not disable the command; only the attempt that finds nothing more
    // does.
    EXPECT_TRUE(window.command(commands::FindNext)->isEnabled());
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();

    // Past the last hit: no wrap-around, and asking again says the same.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        dialogs->Messages.clear();
        Pick(window, commands::FindNext);
        ExpectOnlyMessage("已经是最后一个！", "提示");
        EXPECT_FALSE(window.command(commands::FindNext)->isEnabled());
        // The failed attempt keeps the last hit and the selection, so a repeat starts from the
        // same place and fails the same way.
        EXPECT_EQ(6, window.search().LastHit());
        EXPECT_EQ("TAggregatedObject", SelectedCaption(window));
    }

    // A Find that fails stops Find next, although the old text remains.
    dialogs->Messages.clear();
    Find(Q("zzz"));
    ExpectOnlyMessage("没找到!", "提示");
    Pick(window, commands::FindNext);
    // Still the one message from the failed Find: Find next adds none of its own.
    EXPECT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_EQ("TAggregatedObject", SelectedCaption(window));

    // A new search begins at the top of the tree, not at the selected node 6: it hits TComponent
    // first, and Find next then reaches TControl.
    Find(Q("tc"));
    EXPECT_TRUE(window.command(commands::FindNext)->isEnabled());
    Pick(window, commands::FindNext);
    EXPECT_EQ("TControl", SelectedCaption(window));
}

TEST_F(EditingTest, FindAndFindNextBringTheHitToTheMiddleOfTheView) {
    // Far more nodes than the view shows, the hits far from either end.
    std::string outline;
    for (int i = 0; i < 120; ++i)
        outline += (i == 50 || i == 80 ? "Hit" : "Node") + std::to_string(i) + "\tU\n";
    MainWindow& window = StartWith(outline);
    QTreeView* view = window.treeView();
    // Compares the middle of the hit's row with the middle of the viewport and allows one row
    // height of difference, since rows need not line up with the exact centre.
    auto expectInTheMiddle = [&](const char* caption) {
        EXPECT_EQ(caption, SelectedCaption(window));
        const QRect rect = view->visualRect(IndexOf(window, caption));
        EXPECT_NEAR(view->viewport()->height() / 2, rect.center().y(), rect.height()) << caption;
    };
    Find(Q("hit"));
    expectInTheMiddle("Hit50");
    Pick(window, commands::FindNext);
    expectInTheMiddle("Hit80");
}

// --- The view ---------------------------------------------------------------

TEST_F(EditingTest, LongCaptionsScrollSidewaysUncut) {
    const std::string longest(50, 'W');  // the longest caption a record holds
    // Short captions fill the first screen; the long one, deeper, is further down.
    std::string outline;
    for (int i = 0; i < 100; ++i) outline += "Node" + std::to_string(i) + "\tU\n";
    outline += "TObject\tSystem\n   TPersistent\tClasses\n      " + longest + "\tU\n";
    MainWindow& window = StartWith(outline);
    // The long caption is two levels down and takes part in the layout only when its ancestors are
    // expanded.
    window.tree().FullExpand();
    QTreeView* view = window.treeView();
    QScrollBar* sideways = view->horizontalScrollBar();
    QScrollBar* downwards = view->verticalScrollBar();
    // Measured with the view's own font, so the test does not depend on the fonts of the machine;
    // the assertion below makes sure the caption really is too wide.
    const int textWidth = view->fontMetrics().horizontalAdvance(Q(longest));
    ASSERT_GT(textWidth, view->viewport()->width())
        << "the test needs a caption wider than the view";
    // As the user drags the scroll bar.
    auto scrollDown = [&](int value) {
        // Unlike setValue, this goes through the slider's move action, as a drag does.
        downwards->setSliderPosition(value);
        // A view may put off layout and scroll bar updates to the event loop, so pending events
        // are handled before anything is measured.
        QApplication::processEvents();
    };

    scrollDown(0);
    // The sideways range follows the rows in view, so the long caption further down does not yet
    // count.
    EXPECT_EQ(0, sideways->maximum()) << "only short captions in view";

    // In view, the item holds its image and the whole text, and the view scrolls to its end.
    scrollDown(downwards->maximum());
    const QModelIndex index = IndexOf(window, longest);
    EXPECT_GE(view->visualRect(index).width(), view->iconSize().width() + textWidth);
    EXPECT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    // At the far end of the range the right edge of the item lies within the viewport, so the end
    // of the text can be read.
    EXPECT_LE(view->visualRect(index).right(), view->viewport()->width());

    scrollDown(0);
    EXPECT_EQ(0, sideways->maximum()) << "back among short captions";

    // Once no caption is too long, there is nothing to scroll.
    scrollDown(downwards->maximum());
    Click(window, longest);
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    Pick(window, commands::Delete);
    // A deletion that failed would leave the long caption in place and make the last check
    // misleading, so the test stops here in that case.
    ASSERT_EQ(std::string::npos, TreeOutline(window.tree()).find(longest)) << "deleted";
    QApplication::processEvents();
    EXPECT_EQ(0, sideways->maximum());
}

// --- Ancestry and the context menu ------------------------------------------

// The whole ancestry, and the declaration's place when there is one, as the
// line's tooltip holds them; the line shows as much of the ancestry's end as fits.
QString Ancestry(MainWindow& window) {
    // The label is found by its object name. The function returns a value, so it can use only
    // EXPECT macros; gtest's ASSERT macros need a void function.
    const QLabel* line = window.statusBar()->findChild<QLabel*>("ancestry");
    const QString shown = line->text();
    const QString ancestry = line->toolTip().section('\n', 0, 0);
    // True when the tooltip has a single line, that is, no declaration. The visible text must then
    // be the end of the ancestry once a leading "…" is taken off. With a declaration the line also
    // carries the file in brackets, so that comparison would not hold.
    if (ancestry == line->toolTip()) {
        EXPECT_TRUE(ancestry.endsWith(shown.startsWith(Q("…")) ? shown.mid(1) : shown))
            << shown.toStdString();
    }
    return line->toolTip();
}

TEST_F(EditingTest, TheSelectedClassShowsItsAncestryWithUnits) {
    MainWindow& window = StartWith(kTree + std::string("TNoUnit\n"));
    const std::string path = "TObject (System) › TPersistent (Classes) › TComponent (Comps) › ";
    Click(window, "TControl");
    EXPECT_EQ(Q(path + "TControl (Controls)"), Ancestry(window));
    EXPECT_EQ(Q(path + "TControl (Controls)"),
              window.model().data(IndexOf(window, "TControl"), Qt::ToolTipRole).toString());
    // TControl stays selected while its unit is changed, so the line has to be refreshed by the
    // change itself and not by a new selection.
    window.unitNameEdit()->setPlainText("Ctrls");
    window.storeUnitButton()->click();
    EXPECT_EQ(Q(path + "TControl (Ctrls)"), Ancestry(window));
    // Too long for a narrow window, the line leaves out whole ancestors from the root.
    window.resize(window.minimumSize());
    // Reads the label directly, because Ancestry returns the tooltip, which keeps the full path
    // however narrow the window is.
    const QString shown = window.statusBar()->findChild<QLabel*>("ancestry")->text();
    EXPECT_TRUE(shown.startsWith(Q("… › "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(Q("› TControl (Ctrls)"))) << shown.toStdString();
    EXPECT_EQ(Q(path + "TControl (Ctrls)"), Ancestry(window));
    Click(window, "TNoUnit");
    EXPECT_EQ("TNoUnit", Ancestry(window));
    // A command's tip, shown there as the pointer passes over a menu, leaves it.
    window.command(commands::Find)->showStatusText(&window);
    EXPECT_EQ("TNoUnit", Ancestry(window));
}

// The selected class's declaration follows its ancestry, on the line and in
// the tooltips; a narrow line drops ancestors before the declaration's file
// name and keeps what folders still fit.
TEST_F(EditingTest, TheAncestryShowsWhereTheSelectedClassIsDeclared) {
    MainWindow& window = StartWith(kTree);
    const std::string file = "/home/user/src/vcl/源码/Controls.pas";
    // A path is a file name: the file system's bytes, not code page 936.
    window.tree().SetLocation(Node(window, "TControl"), {file, 120});
    // An ancestor gets a declaration too. The expected texts mention only the place of TControl,
    // the selected class.
    window.tree().SetLocation(Node(window, "TObject"), {"/src/System.pas", 7});
    Click(window, "TControl");
    const QString ancestry =
        Q("TObject (System) › TPersistent (Classes) › TComponent (Comps) › TControl (Controls)");
    EXPECT_EQ(ancestry + Q("\n声明位置：") + Q(file) + ":120", Ancestry(window));
    EXPECT_EQ(Ancestry(window),
              window.model().data(IndexOf(window, "TControl"), Qt::ToolTipRole).toString());
    auto* line = window.statusBar()->findChild<QLabel*>("ancestry");
    // Wide enough for the ancestry and the whole path, so nothing is shortened.
    window.resize(1600, window.height());
    EXPECT_EQ(ancestry + " (" + Q(file) + ":120)", line->text());

    window.resize(400, window.height());
    const QString shown = line->text();
    EXPECT_TRUE(shown.startsWith(Q("… › TControl (Controls) (…/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(Q("/Controls.pas:120)"))) << shown.toStdString();
    // Takes what follows "(…" and drops the closing bracket, leaving the visible end of the path
    // with its line number. It has to be a true ending of the full path and longer than the file
    // name alone.
    const QString folders = shown.section(Q("(…"), 1).chopped(1);
    EXPECT_TRUE(Q(file + ":120").endsWith(folders)) << "whole folders cut from the front";
    EXPECT_GT(folders.size(), Q("/Controls.pas:120").size()) << "the room left holds folders";
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width());

    // No room for the file name beside the class: the class stays whole.
    window.resize(window.minimumSize());
    EXPECT_EQ(Q("… › TControl (Controls)"), line->text());

    // A class without a declaration shows its ancestry alone, as before.
    Click(window, "Exception");
    EXPECT_EQ(Q("TObject (System) › Exception (SysUtils)"), Ancestry(window));
}

// Right click selects the node under the pointer and offers the node commands
// and exports, enabled as the menus enable them.
TEST_F(EditingTest, TheContextMenuActsOnTheNodeUnderThePointer) {
    MainWindow& window = StartWith(kTree);
    window.tree().FullExpand();
    Click(window, "TObject");
    QStringList offered;
    // Queued before the menu is requested, because the request returns only after the menu has
    // closed. The timer fires in the menu's own event loop, notes the actions and closes it.
    QTimer::singleShot(0, [&] {
        // If no menu is open, the list stays empty and the comparison at the end fails.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    offered << action->objectName() + (action->isEnabled() ? "" : "(disabled)");
            // Without this the menu would stay open and the request below would not return.
            menu->close();
        }
    });
    // The signal is sent directly with a position over TComponent while TObject is selected, so
    // the next check shows that the selection moved to the node under the pointer.
    emit window.treeView()->customContextMenuRequested(PointOn(window, "TComponent"));
    EXPECT_EQ("TComponent", SelectedCaption(window));
    // The order counts, as the lists are compared joined into one text. Opening the declaration is
    // disabled because the nodes of this tree have no location, while Find next is enabled
    // although no search has run.
    const QStringList nodeCommandsAndExports = {commands::AddRoot,
                                                commands::AddChild,
                                                commands::AddSibling,
                                                commands::Delete,
                                                commands::Rename,
                                                commands::Find,
                                                commands::FindNext,
                                                commands::LocateClass,
                                                commands::ExpandCurrent,
                                                commands::CollapseCurrent,
                                                commands::ExpandAll,
                                                commands::CollapseAll,
                                                commands::CountNodes,
                                                commands::OpenDeclaration + QString("(disabled)"),
                                                commands::InheritanceDiagram,
                                                commands::ExportAsIndentedText,
                                                commands::ExportAsPaths,
                                                commands::ExportAsHtml};
    EXPECT_EQ(nodeCommandsAndExports.join(' ').toStdString(), offered.join(' ').toStdString());
}

// --- Count, expand and collapse ---------------------------------------------

TEST_F(EditingTest, CountShowsChildrenOfTheSelectedNodeAndAllNodes) {
    // Only direct children are counted: TObject has four descendants but reports 2. The total of 8
    // is the seven nodes of kTree and the Chinese root.
    struct Case {
        const char* selected;
        const char* text;
    } cases[] = {
        {"TControl", "当前节点儿子个数：0\r\n节点总个数：8"},
        {"TObject", "当前节点儿子个数：2\r\n节点总个数：8"},
        {"TPersistent", "当前节点儿子个数：1\r\n节点总个数：8"},
    };
    // One window serves the three cases, since counting changes nothing in the tree.
    MainWindow& window = StartWith(kFindTree);
    window.tree().FullExpand();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // Needed because the window is shared: the message of the previous case would otherwise
        // make two.
        dialogs->Messages.clear();
        Click(window, c.selected);
        Pick(window, commands::CountNodes);
        ExpectOnlyMessage(c.text, "^^");
    }
}

TEST_F(EditingTest, ExpandAndCollapseCommands) {
    // Expanding the current node opens its whole branch but not the other root. Collapsing it
    // closes that node alone: with TObject closed, TPersistent and TComponent still count as
    // expanded below it.
    struct Case {
        const char* label;
        bool expandedBefore;
        const char* selected;
        const char* command;
        const char* expanded;
    } cases[] = {
        {"expand current", false, "TObject", commands::ExpandCurrent,
         "TObject TPersistent TComponent"},
        {"collapse current, a root", true, "TObject", commands::CollapseCurrent,
         "TPersistent TComponent TInterfacedObject"},
        {"collapse current, a child", true, "TPersistent", commands::CollapseCurrent,
         "TObject TComponent TInterfacedObject"},
        {"expand all", false, "TObject", commands::ExpandAll, kAllExpanded},
        {"collapse all", true, "TComponent", commands::CollapseAll, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartWith(kTree);
        if (c.expandedBefore) window.tree().FullExpand();
        window.tree().Select(Node(window, c.selected));
        Pick(window, c.command);
        EXPECT_EQ(c.expanded, Expanded(window));
        EXPECT_EQ(c.expanded, ViewExpanded(window));
        EXPECT_EQ(kTree, TreeOutline(window.tree()));
        // The selection stays even when the node disappears into a collapsed branch, as TComponent
        // does under "collapse all".
        EXPECT_EQ(c.selected, SelectedCaption(window));
    }
}

TEST_F(EditingTest, CollapsedNodeShowsItsBranchAsItWasWhenExpandedAgain) {
    MainWindow& window = StartWith(kTree);
    window.tree().FullExpand();
    window.tree().Select(Node(window, "TObject"));
    Pick(window, commands::CollapseCurrent);
    // An empty rectangle means that the row is hidden.
    EXPECT_TRUE(window.treeView()->visualRect(IndexOf(window, "TControl")).isEmpty());
    // Expanded through the view this time, as a click on its arrow would do. The tree has to learn
    // of it, and the inner nodes return open because their own state was kept.
    window.treeView()->expand(IndexOf(window, "TObject"));
    EXPECT_EQ(kAllExpanded, Expanded(window));
    EXPECT_FALSE(window.treeView()->visualRect(IndexOf(window, "TControl")).isEmpty());
}

// A leaf the view was asked to expand, alone or with its whole branch, gains a
// child: the child stays hidden until the user expands the leaf.
TEST_F(EditingTest, ALeafThatGainsAChildAfterExpandingEverythingCollapsesAgain) {
    // The ways in which a view can come to treat the childless TControl as expanded.
    const struct {
        const char* label;
        std::function<void(MainWindow&)> expand;
    } cases[] = {
        {"expand all", [](MainWindow& w) { Pick(w, commands::ExpandAll); }},
        {"expand current", [](MainWindow& w) { Pick(w, commands::ExpandCurrent); }},
        {"'+' on the leaf",
         [](MainWindow& w) {
             Pick(w, commands::ExpandAll);
             Click(w, "TControl");
             QTest::keyClick(w.treeView(), Qt::Key_Plus);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartWith(kTree);
        window.tree().Select(Node(window, "TObject"));
        c.expand(window);
        Click(window, "TControl");
        Pick(window, commands::AddChild);
        // Escape closes the caption editor but keeps the node, which is called "newnode7" because
        // seven nodes existed before it.
        Press(Editor(window), Qt::Key_Escape);
        EXPECT_EQ(Expanded(window), ViewExpanded(window));

        Click(window, "TControl");
        // If the view held an expansion of the former leaf that the tree did not know of, this
        // command would leave the child visible.
        Pick(window, commands::CollapseCurrent);
        EXPECT_FALSE(window.treeView()->isExpanded(IndexOf(window, "TControl")));
        EXPECT_TRUE(window.treeView()->visualRect(IndexOf(window, "newnode7")).isEmpty());
    }
}

// --- Nothing selected ---------------------------------------------------------

TEST_F(EditingTest, NodeCommandsDoNothingWithoutASelectedNode) {
    MainWindow& window = StartWith(kTree);
    window.tree().FullExpand();
    // With one branch closed and the others open, a stray expand and a stray collapse would both
    // show in the comparison.
    window.tree().Collapse(Node(window, "TInterfacedObject"));
    const std::string expanded = Expanded(window);
    window.tree().Select(nullptr);
    // A Yes is ready so that a Delete which asked after all would go through and change the
    // outline.
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    window.unitNameEdit()->setPlainText("Typed");

    // These commands act on the selected node. Adding a root is not among them, as it works
    // without one.
    for (QAction* command :
         {window.command(commands::AddChild), window.command(commands::AddSibling),
          window.command(commands::Delete), window.command(commands::Rename),
          window.command(commands::CountNodes), window.command(commands::ExpandCurrent),
          window.command(commands::CollapseCurrent)}) {
        SCOPED_TRACE(command->objectName().toStdString());
        Pick(command);
        EXPECT_EQ(kTree, TreeOutline(window.tree()));
        EXPECT_EQ(expanded, Expanded(window));
        EXPECT_EQ(expanded, ViewExpanded(window));
        EXPECT_EQ(nullptr, window.tree().Selected());
        EXPECT_FALSE(Editing(window));
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
    }
    // The editor still holds "Typed", but with no node to store it in, the button must leave the
    // tree alone.
    window.storeUnitButton()->click();
    EXPECT_EQ(kTree, TreeOutline(window.tree()));
}

}  // namespace
