#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ClassTreeModel.h"
#include "TreeFile.h"
#include "WindowFixture.h"

using namespace testing_support;

namespace {

// TControl's record says depth 4 where the tree has it at 3, as a file may;
// a move sets it to 3, and undoing the move must bring the 4 back.
const std::vector<core::TNodeRec> kRecords = {
    core::MakeNodeRec("TObject", "System", 0),
    core::MakeNodeRec("TPersistent", "Classes", 1),
    core::MakeNodeRec("TComponent", "Comps", 2),
    core::MakeNodeRec("TControl", "Controls", 4),
    core::MakeNodeRec("Exception", "SysUtils", 1),
    core::MakeNodeRec("TInterfacedObject", "Intf", 0),
    core::MakeNodeRec("TAggregatedObject", "Aggr", 1),
};

// What undo must bring back, one line a node: depth and caption, the record,
// the images, and the expanded state in the tree (+) and in the view (v);
// then the selection, in the tree and in the view.
std::string State(Tfrmmain& window) {
    std::string text;
    for (const core::TTreeNode* n = window.Tree().GetFirstNode(); n; n = n->GetNext()) {
        const core::TNodeRec& rec = n->Data();
        const bool shown = n->HasChildren() && window.tv1->isExpanded(window.Model().IndexOf(n));
        text += std::string(3 * static_cast<std::size_t>(n->Level()), ' ') + std::string(n->Text());
        text += " [" + std::string(rec.Name.Text()) + "|" + std::string(rec.UnitName.Text()) + "|" +
                std::to_string(rec.Level) + "|" + std::to_string(rec.Index) + "]";
        text +=
            " images " + std::to_string(n->ImageIndex()) + "/" + std::to_string(n->SelectedIndex());
        text += std::string(n->Expanded() ? " +" : "") + (shown ? " v" : "") + "\n";
    }
    const core::TTreeNode* current = window.Model().NodeFromIndex(window.tv1->currentIndex());
    return text + "selected " + SelectedCaption(window) + ", current " +
           (current ? std::string(current->Text()) : "<none>") + "\n";
}

// The bytes that saving the tree would write.
std::string SavedBytes(Tfrmmain& window) {
    core::NoProgress progress;
    return core::EncodeTreeFile(window.Tree(), progress);
}

// The undo and redo commands as the menu shows them once opened.
std::string UndoItems(Tfrmmain& window) {
    OpenMenusTo(window.N36);
    auto item = [](QAction* action) {
        return action->text().toStdString() + (action->isEnabled() ? "" : " (disabled)");
    };
    return item(window.N36) + " / " + item(window.N37);
}

class UndoTest : public WindowTest {
  protected:
    // The window as started with kRecords in the last file; in-place editing
    // needs it active.
    Tfrmmain& StartLoaded() {
        std::string payload;
        for (const core::TNodeRec& rec : kRecords) payload += RecordBytes(rec);
        WriteFile(TreePath(), TreeFileBytes(payload));
        WriteFile(IniPath(), "[lastfile]\nLastPathSave=" + TreePath() + "\n");
        Tfrmmain& window = StartActive();
        EXPECT_EQ(static_cast<int>(kRecords.size()), window.Tree().Count());
        return window;
    }
    std::string TreePath() const { return dir / "tree.dvcl"; }
    void ClickAndDelete(Tfrmmain& window, const char* caption) {
        Click(window, caption);
        dialogs->ButtonAnswers = {QMessageBox::Yes};
        Pick(window, window.N14);
    }
};

TEST_F(UndoTest, EachEditIsUndoneAndRedoneExactly) {
    using Act = std::function<void(Tfrmmain&)>;
    auto addAndCancel = [](QAction* Tfrmmain::*command) -> Act {
        return [command](Tfrmmain& w) {
            Pick(w, w.*command);
            Press(Editor(w), Qt::Key_Escape);
        };
    };
    auto drop = [](const char* dragged, const char* target) -> Act {
        return [=](Tfrmmain& w) {
            DragAndDrop(w, dragged, target ? PointOn(w, target) : EmptySpace(w));
        };
    };
    const Act deleteSelected = [this](Tfrmmain& w) {
        dialogs->ButtonAnswers = {QMessageBox::Yes};
        Pick(w, w.N14);
    };
    struct Case {
        const char* label;
        const char* step;
        bool expandAll;
        const char* collapsed;  // a node collapsed before the edit, if any
        const char* selected;
        Act edit;
    } cases[] = {
        {"add a root", "添加根", true, nullptr, "TComponent", addAndCancel(&Tfrmmain::N12)},
        {"add a child under a collapsed node", "添加子节点", false, nullptr, "TObject",
         addAndCancel(&Tfrmmain::N13)},
        {"add a sibling of a child", "添加同级节点", true, nullptr, "Exception",
         addAndCancel(&Tfrmmain::N24)},
        {"rename in place", "改名", true, nullptr, "TPersistent",
         [](Tfrmmain& w) {
             Pick(w, w.N15);
             Type(Editor(w), "TBase");
             Press(Editor(w), Qt::Key_Return);
         }},
        {"change the unit", "更改单元", true, nullptr, "TComponent",
         [](Tfrmmain& w) {
             w.edit1->setPlainText("Forms");
             w.Button5->click();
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
        Tfrmmain& window = StartLoaded();
        if (c.expandAll) window.Tree().FullExpand();
        if (c.collapsed) window.Tree().Collapse(Node(window, c.collapsed));
        Click(window, c.selected);
        const std::string before = State(window);
        const std::string beforeBytes = SavedBytes(window);
        c.edit(window);
        const std::string after = State(window);
        const std::string afterBytes = SavedBytes(window);
        ASSERT_NE(before, after);
        EXPECT_EQ("撤销 " + std::string(c.step) + " / 重做 (disabled)", UndoItems(window));

        struct Turn {
            const char* name;
            QAction* Tfrmmain::*command;
            const std::string& state;
            const std::string& bytes;
            std::string items;
        } turns[] = {
            {"undo", &Tfrmmain::N36, before, beforeBytes,
             "撤销 (disabled) / 重做 " + std::string(c.step)},
            {"redo", &Tfrmmain::N37, after, afterBytes,
             "撤销 " + std::string(c.step) + " / 重做 (disabled)"},
            {"undo again", &Tfrmmain::N36, before, beforeBytes,
             "撤销 (disabled) / 重做 " + std::string(c.step)},
        };
        for (const Turn& turn : turns) {
            SCOPED_TRACE(turn.name);
            Pick(window, window.*turn.command);
            EXPECT_EQ(turn.state, State(window));
            EXPECT_TRUE(turn.bytes == SavedBytes(window)) << "the saved bytes differ";
            EXPECT_EQ(turn.items, UndoItems(window));
            // edit1 shows the selected node's unit name as the record now has it.
            EXPECT_EQ(Q(std::string(window.Tree().Selected()->Data().UnitName.Text())),
                      window.edit1->toPlainText());
        }
        for (const AskedMessage& m : dialogs->Messages) EXPECT_EQ(Q("确实要删除吗？"), m.Text);
    }
}

TEST_F(UndoTest, MixedEditsAreUndoneBackToTheLoadedFileAndRedoneAgain) {
    Tfrmmain& window = StartLoaded();
    window.Tree().FullExpand();
    Click(window, "TComponent");
    const std::string loaded = State(window);
    const std::string loadedBytes = SavedBytes(window);

    Pick(window, window.N13);
    Type(Editor(window), "TWinControl");
    Press(Editor(window), Qt::Key_Return);
    window.edit1->setPlainText("Controls");
    window.Button5->click();
    DragAndDrop(window, "TPersistent", PointOn(window, "TInterfacedObject"));
    ClickAndDelete(window, "Exception");
    Pick(window, window.N12);
    Type(Editor(window), Q("根类"));
    Press(Editor(window), Qt::Key_Return);
    Pick(window, window.N24);
    Press(Editor(window), Qt::Key_Escape);
    const std::string edited = State(window);
    const std::string editedBytes = SavedBytes(window);

    std::vector<std::string> undone;
    while (window.N36->isEnabled()) {
        undone.push_back(window.N36->text().toStdString());
        Pick(window, window.N36);
    }
    EXPECT_EQ(
        (std::vector<std::string>{"撤销 添加同级节点", "撤销 改名", "撤销 添加根", "撤销 删除",
                                  "撤销 移动", "撤销 更改单元", "撤销 改名", "撤销 添加子节点"}),
        undone);
    EXPECT_EQ(loaded, State(window));
    EXPECT_TRUE(loadedBytes == SavedBytes(window)) << "the saved bytes differ";

    while (window.N37->isEnabled()) Pick(window, window.N37);
    EXPECT_EQ(edited, State(window));
    EXPECT_TRUE(editedBytes == SavedBytes(window)) << "the saved bytes differ";
}

TEST_F(UndoTest, UndoAndRedoAreEnabledByTheHistoryNotByTheNodeCount) {
    Tfrmmain& window = StartLoaded();
    EXPECT_EQ("撤销 (disabled) / 重做 (disabled)", UndoItems(window)) << "with nodes";

    ClickAndDelete(window, "TObject");
    ClickAndDelete(window, "TInterfacedObject");
    ASSERT_EQ(0, window.Tree().Count());
    EXPECT_EQ("撤销 删除 / 重做 (disabled)", UndoItems(window)) << "on an empty tree";

    // The keys, from the tree view, without opening the menu.
    window.tv1->setFocus();
    QTest::keyClick(window.tv1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("TInterfacedObject", SelectedCaption(window));
    QTest::keyClick(window.tv1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(0, window.Tree().Count());
    QTest::keyClick(window.tv1, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.tv1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(static_cast<int>(kRecords.size()), window.Tree().Count());
    EXPECT_EQ("撤销 (disabled) / 重做 删除", UndoItems(window));

    // A new edit drops what could have been redone.
    Click(window, "TObject");
    Pick(window, window.N15);
    Type(Editor(window), "TBase");
    Press(Editor(window), Qt::Key_Return);
    EXPECT_EQ("撤销 改名 / 重做 (disabled)", UndoItems(window));

    // What changes nothing is no step.
    window.edit1->setPlainText("System");
    window.Button5->click();
    window.Tree().FullExpand();
    DragAndDrop(window, "TPersistent", PointOn(window, "TComponent"));
    EXPECT_EQ("撤销 改名 / 重做 (disabled)", UndoItems(window));
}

TEST_F(UndoTest, NewOpenAndRefreshForgetTheHistoryButSaveDoesNot) {
    struct Case {
        const char* label;
        QAction* Tfrmmain::*command;
        bool fileGone;
        bool forgotten;
    } cases[] = {
        {"new", &Tfrmmain::N2, false, true},
        {"open", &Tfrmmain::N3, false, true},
        {"refresh", &Tfrmmain::N26, false, true},
        {"refresh of a file that is gone", &Tfrmmain::N26, true, false},
        {"save", &Tfrmmain::N4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tfrmmain& window = StartLoaded();
        ClickAndDelete(window, "TObject");
        ClickAndDelete(window, "TInterfacedObject");
        Pick(window, window.N36);
        const std::string edited = TreeOutline(window.Tree());
        if (c.fileGone) std::filesystem::remove(TreePath());
        dialogs->FileAnswers = {Q(c.command == &Tfrmmain::N2 ? dir / "new.dvcl" : TreePath())};
        Pick(window, window.*c.command);

        EXPECT_EQ(c.forgotten ? "撤销 (disabled) / 重做 (disabled)" : "撤销 删除 / 重做 删除",
                  UndoItems(window));
        const std::string shown = TreeOutline(window.Tree());
        Pick(window, window.N36);
        Pick(window, window.N37);
        EXPECT_EQ(c.forgotten ? shown : edited, TreeOutline(window.Tree()));
    }
}

TEST_F(UndoTest, CtrlZAndCtrlYWhileTypingActOnTheTypingNotTheTree) {
    Tfrmmain& window = StartLoaded();
    ClickAndDelete(window, "TInterfacedObject");
    Pick(window, window.N36);  // a step to redo, which Ctrl+Y must leave alone
    const std::string edited = TreeOutline(window.Tree());

    Click(window, "TObject");
    window.edit1->setFocus();
    ASSERT_EQ("System", window.edit1->toPlainText());
    QTest::keyClicks(window.edit1, "abc");
    const QString typed = window.edit1->toPlainText();
    ASSERT_NE("System", typed);
    QTest::keyClick(window.edit1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("System", window.edit1->toPlainText());
    EXPECT_EQ(edited, TreeOutline(window.Tree()));
    QTest::keyClick(window.edit1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(typed, window.edit1->toPlainText());

    Pick(window, window.N15);
    QLineEdit* editor = Editor(window);
    ASSERT_NE(nullptr, editor);
    Type(editor, "TBase");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("TObject", editor->text());
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ("TBase", editor->text());
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Editing(window));
    EXPECT_EQ(edited, TreeOutline(window.Tree()));
    EXPECT_EQ("撤销 (disabled) / 重做 删除", UndoItems(window));
}

}  // namespace
