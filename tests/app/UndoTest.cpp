/*
 * Drives the main window through menu picks, typed captions, drags and key presses, then checks
 * undo and redo by comparing snapshots taken before and after the edits. StartLoaded gives a test
 * a window with a known seven-node tree and an empty history. State turns the tree and its view
 * into text, SavedBytes gives what a save would write, and UndoItems gives the menu's two labels,
 * so a step that restores the captions but loses a record, an image or an expanded branch still
 * fails. Dialog answers have to be queued before the command that asks for them.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/ClassTreeModel.h"
#include "app/CommandIds.h"
#include "core/TreeFile.h"

using namespace testing_support;

namespace {

// TControl's record in the file says depth 4 where the tree has it at 3, as
// a hand-made file may; the loader gives the record the depth of its node.
const std::vector<core::NodeRecord> kRecords = {
    core::MakeNodeRecord("TObject", "System", 0),
    core::MakeNodeRecord("TPersistent", "Classes", 1),
    core::MakeNodeRecord("TComponent", "Comps", 2),
    core::MakeNodeRecord("TControl", "Controls", 4),
    core::MakeNodeRecord("Exception", "SysUtils", 1),
    core::MakeNodeRecord("TInterfacedObject", "Intf", 0),
    core::MakeNodeRecord("TAggregatedObject", "Aggr", 1),
};

// What undo must bring back, one line a node: depth and caption, the record,
// the images, and the expanded state in the tree (+) and in the view (v);
// then the selection, in the tree and in the view.
std::string State(MainWindow& window) {
    std::string text;
    for (core::TreeNode n = window.tree().FirstNode(); n; n = n->Next()) {
        const core::NodeRecord& rec = n->Record();
        // Children are tested first, so whatever the view remembers about a leaf cannot make two
        // snapshots differ.
        const bool shown =
            n->HasChildren() && window.treeView()->isExpanded(window.model().indexOf(n));
        // Three blanks a level: a node at depth 2 is indented by six.
        text +=
            std::string(3 * static_cast<std::size_t>(n->Level()), ' ') + std::string(n->Caption());
        // The record's own depth is printed beside the indentation, which comes from the node, so
        // the two can be seen to part.
        text += " [" + std::string(rec.Name.Text()) + "|" + std::string(rec.UnitName.Text()) + "|" +
                std::to_string(rec.Level) + "|" + std::to_string(rec.SavedPosition) + "]";
        text += " images " + std::to_string(n->Image()) + "/" + std::to_string(n->SelectedImage());
        text += std::string(n->Expanded() ? " +" : "") + (shown ? " v" : "") + "\n";
    }
    core::TreeNode current = window.model().nodeFromIndex(window.treeView()->currentIndex());
    return text + "selected " + SelectedCaption(window) + ", current " +
           (current ? std::string(current->Caption()) : "<none>") + "\n";
}

// Exports print the records' depths, so after any edit, undo or redo each
// record must hold the depth its node has in the tree.
void ExpectRecordsAtTheirNodesDepths(MainWindow& window) {
    // A mismatch does not stop the loop, so one run names the captions of all nodes whose records
    // are off.
    for (core::TreeNode n = window.tree().FirstNode(); n; n = n->Next())
        EXPECT_EQ(n->Level(), n->Record().Level) << n->Caption();
}

// The bytes that saving the tree would write.
std::string SavedBytes(MainWindow& window) {
    // Covers what State does not print: two trees that look alike must also encode to the same
    // bytes.
    core::NoProgress progress;
    return core::EncodeTreeFile(window.tree(), progress);
}

class UndoTest : public WindowTest {
  protected:
    // The window as started with kRecords in the last file; in-place editing
    // needs it active.
    MainWindow& StartLoaded() {
        // The tree file and the ini that names it must be on disk before the window starts,
        // because the window loads its last file at startup.
        std::string payload;
        for (const core::NodeRecord& rec : kRecords) payload += RecordBytes(rec);
        WriteFile(TreePath(), TreeFileBytes(payload));
        WriteFile(IniPath(), "[lastfile]\nLastPathSave=" + TreePath() + "\n");
        MainWindow& window = StartActive();
        // Seven records must give seven nodes; a tree loaded short would make the later
        // comparisons meaningless.
        EXPECT_EQ(static_cast<int>(kRecords.size()), window.tree().NodeCount());
        return window;
    }
    std::string TreePath() const { return dir / "tree.dvcl"; }
    // Deletes the node with this caption, and its branch, through the menu, answering Yes to the
    // question.
    void ClickAndDelete(MainWindow& window, const char* caption) {
        Click(window, caption);
        // Assigning replaces answers left over from earlier steps. With an empty queue the
        // scripted dialog would press the box's default button instead.
        dialogs->ButtonAnswers = {QMessageBox::Yes};
        Pick(window, commands::Delete);
    }
};

// Runs each kind of edit on a fresh window, then undo, redo and undo again. The second undo shows
// that a redone step can be taken back just like the first time.
TEST_F(UndoTest, EachEditIsUndoneAndRedoneExactly) {
    using Act = std::function<void(MainWindow&)>;
    // Escape closes the caption editor and keeps the new node under its given caption, so the
    // history gets one step. Typing a caption would add a rename as a second step.
    auto addAndCancel = [](const char* command) -> Act {
        // The command is captured by value because the action runs long after addAndCancel has
        // returned.
        return [command](MainWindow& w) {
            Pick(w, command);
            Press(Editor(w), Qt::Key_Escape);
        };
    };
    // A null target drops on the empty space of the view, which moves the branch to the roots.
    auto drop = [](const char* dragged, const char* target) -> Act {
        return [=](MainWindow& w) {
            DragAndDrop(w, dragged, target ? PointOn(w, target) : EmptySpace(w));
        };
    };
    const Act deleteSelected = [this](MainWindow& w) {
        dialogs->ButtonAnswers = {QMessageBox::Yes};
        Pick(w, commands::Delete);
    };
    struct Case {
        const char* label;
        // The step's name as the menu shows it after 撤销 or 重做.
        const char* step;
        bool expandAll;
        const char* collapsed;  // a node collapsed before the edit, if any
        const char* selected;
        Act edit;
    } cases[] = {
        {"add a root", "添加根", true, nullptr, "TComponent", addAndCancel(commands::AddRoot)},
        {"add a child under a collapsed node", "添加子节点", false, nullptr, "TObject",
         addAndCancel(commands::AddChild)},
        {"add a sibling of a child", "添加同级节点", true, nullptr, "Exception",
         addAndCancel(commands::AddSibling)},
        {"rename in place", "改名", true, nullptr, "TPersistent",
         [](MainWindow& w) {
             Pick(w, commands::Rename);
             Type(Editor(w), "TBase");
             Press(Editor(w), Qt::Key_Return);
         }},
        {"change the unit", "更改单元", true, nullptr, "TComponent",
         [](MainWindow& w) {
             w.unitNameEdit()->setPlainText("Forms");
             w.storeUnitButton()->click();
         }},
        {"delete a branch holding expanded nodes", "删除", true, nullptr, "TPersistent",
         deleteSelected},
        {"delete an only child", "删除", true, nullptr, "TAggregatedObject", deleteSelected},
        {"move onto a collapsed node", "移动", true, "TInterfacedObject", "TPersistent",
         drop("TPersistent", "TInterfacedObject")},
        {"move into a later sibling", "移动", true, nullptr, "TPersistent",
         drop("TPersistent", "Exception")},
        {"move an only child to the roots", "移动", true, nullptr, "TAggregatedObject",
         drop("TAggregatedObject", nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartLoaded();
        // Expansion and selection are part of State, so they are set up before the first snapshot.
        // Collapsing comes after expanding: in the move onto TInterfacedObject, that node alone is
        // closed while the other branches stay open.
        if (c.expandAll) window.tree().FullExpand();
        if (c.collapsed) window.tree().Collapse(Node(window, c.collapsed));
        Click(window, c.selected);
        const std::string before = State(window);
        const std::string beforeBytes = SavedBytes(window);
        // The snapshots around this call are the two states that undo and redo must switch
        // between.
        c.edit(window);
        ExpectRecordsAtTheirNodesDepths(window);
        const std::string after = State(window);
        const std::string afterBytes = SavedBytes(window);
        // An edit that did nothing would let the undo comparisons pass without proving anything,
        // so the case stops here.
        ASSERT_NE(before, after);
        // For the rename this reads "撤销 改名 / 重做 (disabled)": one step to undo and none to redo.
        EXPECT_EQ("撤销 " + std::string(c.step) + " / 重做 (disabled)", UndoItems(window));

        struct Turn {
            const char* name;
            const char* command;
            // The references point at the four snapshots above, which outlive the turns. The menu
            // text is built for each turn, so it is held by value.
            const std::string& state;
            const std::string& bytes;
            std::string items;
        } turns[] = {
            {"undo", commands::Undo, before, beforeBytes,
             "撤销 (disabled) / 重做 " + std::string(c.step)},
            {"redo", commands::Redo, after, afterBytes,
             "撤销 " + std::string(c.step) + " / 重做 (disabled)"},
            {"undo again", commands::Undo, before, beforeBytes,
             "撤销 (disabled) / 重做 " + std::string(c.step)},
        };
        for (const Turn& turn : turns) {
            SCOPED_TRACE(turn.name);
            Pick(window, turn.command);
            ExpectRecordsAtTheirNodesDepths(window);
            EXPECT_EQ(turn.state, State(window));
            // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
            // runs of binary data.
            EXPECT_TRUE(turn.bytes == SavedBytes(window)) << "the saved bytes differ";
            EXPECT_EQ(turn.items, UndoItems(window));
            // The unit name editor shows the selected node's unit name as the record now has it.
            EXPECT_EQ(Q(std::string(window.tree().Selected()->Record().UnitName.Text())),
                      window.unitNameEdit()->toPlainText());
        }
        // The delete question is the one message allowed here; an error box raised by an edit, an
        // undo or a redo would show up.
        for (const AskedMessage& m : dialogs->Messages) EXPECT_EQ(Q("确实要删除吗？"), m.Text);
    }
}

// Chains different edits in one history, where a later step works on nodes that earlier steps made
// or moved. Undoing to the end must give the loaded file and redoing to the end the edited tree,
// byte for byte.
TEST_F(UndoTest, MixedEditsAreUndoneBackToTheLoadedFileAndRedoneAgain) {
    MainWindow& window = StartLoaded();
    window.tree().FullExpand();
    Click(window, "TComponent");
    const std::string loaded = State(window);
    const std::string loadedBytes = SavedBytes(window);

    // Adding and then typing a caption makes two steps, an add and a rename.
    Pick(window, commands::AddChild);
    Type(Editor(window), "TWinControl");
    Press(Editor(window), Qt::Key_Return);
    window.unitNameEdit()->setPlainText("Controls");
    window.storeUnitButton()->click();
    // TPersistent takes its whole branch along, including the TWinControl just added, so undoing
    // the earlier steps works only once this move has been undone.
    DragAndDrop(window, "TPersistent", PointOn(window, "TInterfacedObject"));
    ClickAndDelete(window, "Exception");
    Pick(window, commands::AddRoot);
    Type(Editor(window), Q("根类"));
    Press(Editor(window), Qt::Key_Return);
    Pick(window, commands::AddSibling);
    // No caption is typed this time, so the sibling adds a single step and the eight steps end
    // with an add.
    Press(Editor(window), Qt::Key_Escape);
    const std::string edited = State(window);
    const std::string editedBytes = SavedBytes(window);

    std::vector<std::string> undone;
    while (window.command(commands::Undo)->isEnabled()) {
        // The text is read before the pick, since afterwards the command names the next step.
        undone.push_back(window.command(commands::Undo)->text().toStdString());
        Pick(window, commands::Undo);
        ExpectRecordsAtTheirNodesDepths(window);
    }
    // Newest first. The eight entries are add child, rename, change unit, move, delete, add root,
    // rename and add sibling, read backwards.
    EXPECT_EQ(
        (std::vector<std::string>{"撤销 添加同级节点", "撤销 改名", "撤销 添加根", "撤销 删除",
                                  "撤销 移动", "撤销 更改单元", "撤销 改名", "撤销 添加子节点"}),
        undone);
    EXPECT_EQ(loaded, State(window));
    EXPECT_TRUE(loadedBytes == SavedBytes(window)) << "the saved bytes differ";

    // Runs until the history is used up, so a redo step lost on the way shows as a state other
    // than the edited one.
    while (window.command(commands::Redo)->isEnabled()) {
        Pick(window, commands::Redo);
        ExpectRecordsAtTheirNodesDepths(window);
    }
    EXPECT_EQ(edited, State(window));
    EXPECT_TRUE(editedBytes == SavedBytes(window)) << "the saved bytes differ";
}

TEST_F(UndoTest, UndoAndRedoAreEnabledByTheHistoryNotByTheNodeCount) {
    MainWindow& window = StartLoaded();
    EXPECT_EQ("撤销 (disabled) / 重做 (disabled)", UndoItems(window)) << "with nodes";

    // The first deletion takes five nodes and the second the remaining two, which leaves the tree
    // empty with two steps to undo.
    ClickAndDelete(window, "TObject");
    ClickAndDelete(window, "TInterfacedObject");
    ASSERT_EQ(0, window.tree().NodeCount());
    EXPECT_EQ("撤销 删除 / 重做 (disabled)", UndoItems(window)) << "on an empty tree";

    // The keys, from the tree view, without opening the menu.
    window.treeView()->setFocus();
    // Undo must work with no node left in the tree. It brings back the branch deleted last and
    // selects its top node.
    QTest::keyClick(window.treeView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("TInterfacedObject", SelectedCaption(window));
    QTest::keyClick(window.treeView(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(0, window.tree().NodeCount());
    // Redo emptied the tree again, so two undos are needed: the first returns two nodes and the
    // second five, seven in all.
    QTest::keyClick(window.treeView(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.treeView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(static_cast<int>(kRecords.size()), window.tree().NodeCount());
    EXPECT_EQ("撤销 (disabled) / 重做 删除", UndoItems(window));

    // A new edit drops what could have been redone.
    Click(window, "TObject");
    // Two deletions could be redone at this point. The rename discards both and becomes the only
    // step.
    Pick(window, commands::Rename);
    Type(Editor(window), "TBase");
    Press(Editor(window), Qt::Key_Return);
    EXPECT_EQ("撤销 改名 / 重做 (disabled)", UndoItems(window));

    // What changes nothing is no step.
    window.unitNameEdit()->setPlainText("System");
    window.storeUnitButton()->click();
    window.tree().FullExpand();
    // TComponent lies below TPersistent, and a node cannot move into its own branch, so the drop
    // is refused. The tree was expanded first so that the target is visible.
    DragAndDrop(window, "TPersistent", PointOn(window, "TComponent"));
    EXPECT_EQ("撤销 改名 / 重做 (disabled)", UndoItems(window));
}

// Open and refresh replace the tree, and steps recorded for the old nodes no longer apply. New and
// save leave the nodes in place, as does a refresh whose file is gone, so there the history must
// survive.
TEST_F(UndoTest, OpenAndRefreshForgetTheHistoryButNewAndSaveDoNot) {
    struct Case {
        const char* label;
        const char* command;
        bool fileGone;
        bool forgotten;
    } cases[] = {
        {"new", commands::NewFile, false, false},
        {"open", commands::OpenFile, false, true},
        {"refresh", commands::ReloadFile, false, true},
        {"refresh of a file that is gone", commands::ReloadFile, true, false},
        {"save", commands::SaveFile, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartLoaded();
        ClickAndDelete(window, "TObject");
        ClickAndDelete(window, "TInterfacedObject");
        // Two deletions and one undo leave a step on both sides, so losing either the undo or the
        // redo half is noticed.
        Pick(window, commands::Undo);
        const std::string edited = TreeOutline(window.tree());
        if (c.fileGone) std::filesystem::remove(TreePath());
        // The string_view makes this a comparison of text and not of pointers. New gets a fresh
        // name, the other commands the loaded file.
        dialogs->FileAnswers = {
            Q(std::string_view(c.command) == commands::NewFile ? dir / "new.dvcl" : TreePath())};
        dialogs->ButtonAnswers = {QMessageBox::No};  // the edits are not saved first
        Pick(window, c.command);

        EXPECT_EQ(c.forgotten ? "撤销 (disabled) / 重做 (disabled)" : "撤销 删除 / 重做 删除",
                  UndoItems(window));
        const std::string shown = TreeOutline(window.tree());
        // With the history kept, one undo and one redo come back to the edited tree. With it
        // forgotten, both must leave the tree as the command left it.
        Pick(window, commands::Undo);
        Pick(window, commands::Redo);
        EXPECT_EQ(c.forgotten ? shown : edited, TreeOutline(window.tree()));
    }
}

// The text fields have an undo of their own, and while one has the focus the keys must reach it
// and not the window's commands.
TEST_F(UndoTest, CtrlZAndCtrlYWhileTypingActOnTheTypingNotTheTree) {
    MainWindow& window = StartLoaded();
    ClickAndDelete(window, "TInterfacedObject");
    Pick(window, commands::Undo);  // a step to redo, which Ctrl+Y must leave alone
    const std::string edited = TreeOutline(window.tree());

    Click(window, "TObject");
    window.unitNameEdit()->setFocus();
    ASSERT_EQ("System", window.unitNameEdit()->toPlainText());
    QTest::keyClicks(window.unitNameEdit(), "abc");
    // Read back and not assumed, because where the letters land depends on the cursor.
    const QString typed = window.unitNameEdit()->toPlainText();
    ASSERT_NE("System", typed);
    // The three letters were typed in one go and count as one step for the editor, so a single
    // Ctrl+Z removes them.
    QTest::keyClick(window.unitNameEdit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("System", window.unitNameEdit()->toPlainText());
    EXPECT_EQ(edited, TreeOutline(window.tree()));
    QTest::keyClick(window.unitNameEdit(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(typed, window.unitNameEdit()->toPlainText());

    // The same check for the in-place caption editor, a line edit with its own history.
    Pick(window, commands::Rename);
    QLineEdit* editor = Editor(window);
    ASSERT_NE(nullptr, editor);
    Type(editor, "TBase");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("TObject", editor->text());
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ("TBase", editor->text());
    // The last undo leaves the editor open on the old caption. Neither the tree nor the step
    // waiting to be redone may have changed.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Editing(window));
    EXPECT_EQ(edited, TreeOutline(window.tree()));
    EXPECT_EQ("撤销 (disabled) / 重做 删除", UndoItems(window));
}

}  // namespace
