/*
 * Checks that the Qt item model and the main window's tree view keep in step with the class tree
 * beneath them. The fixture builds a tree and an undo history over it, and diverts Qt's messages
 * into a list that the tests expect to stay empty. Two tests run a chain of edits, one straight on
 * the tree and one through the history, and after each step compare the tree's own outline with
 * one rebuilt through the model's indices. The others check which image a selected node shows, and
 * that expansion and selection travel both ways between tree and view.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <memory>

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/ClassTreeModel.h"
#include "app/MainWindow.h"
#include "app/NodeImages.h"
#include "core/Cp936.h"

using core::ClassTree;
using core::TreeNode;
using testing_support::BuildTree;
using testing_support::Find;
using testing_support::kSampleOutline;
using testing_support::TreeOutline;

namespace {

// Collects the model tester's complaints, which it reports as warnings.
QStringList g_warnings;

void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Warnings and anything graver are kept; nothing is passed on to the handler that was there
    // before.
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << message;
}

// The tree as the model shows it, in UTF-8 and in the layout of TreeOutline:
// 3 spaces per level, the caption shown, TAB, and the unit name of the node
// the index stands for.
std::string ModelOutline(const ClassTreeModel& model, const QModelIndex& parent = {},
                         int level = 0) {
    // Walks only through rowCount and index, as a view would, so a wrong row or parent in the
    // model shows up as a different text.
    std::string out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // The model hands out captions as Unicode, while the record keeps its unit name in CP936,
        // so only the latter is converted. A node at level 2 gets 3 * 2 = 6 spaces.
        out += std::string(3 * level, ' ') + index.data().toString().toStdString() + "\t" +
               core::Cp936ToUtf8(model.nodeFromIndex(index)->Record().UnitName.Text()) + "\n";
        out += ModelOutline(model, index, level + 1);
    }
    return out;
}

class ClassTreeModelTest : public ::testing::Test {
  protected:
    ClassTreeModelTest() {
        // The handler is global to the process, so the destructor has to put the old one back. A
        // test's model, tester and view are locals, gone before that, so complaints made while
        // they are torn down still land here.
        m_previousHandler = qInstallMessageHandler(RecordWarning);
        g_warnings.clear();
    }
    ~ClassTreeModelTest() override { qInstallMessageHandler(m_previousHandler); }

    // Declared before the history, which is built on it and is therefore destroyed first.
    ClassTree tree;
    core::UndoHistory history{tree};

  private:
    QtMessageHandler m_previousHandler;
};

}  // namespace

TEST_F(ClassTreeModelTest, FollowsEveryChangeOfTheTree) {
    tree.Assign(BuildTree(kSampleOutline));
    ClassTreeModel model(history, nodeImages(), "改名");
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView view;  // a view keeps persistent indices the moves must carry along
    view.setModel(&model);
    view.expandAll();

    // Each edit works on the tree the earlier ones left, so their order matters, and nodes are
    // looked up by caption only when the edit runs. B, for instance, sits under G by the time G is
    // deleted and goes with it. The renamed caption is given in CP936 bytes, which takes the
    // comparison through the conversion too.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"add root", [&] { tree.AppendRoot("H", core::NodeRecord{}); }},
        {"add child", [&] { tree.AppendChild(Find(tree, "C"), "I", core::NodeRecord{}); }},
        {"rename", [&] { tree.SetCaption(Find(tree, "I"), "\xd6\xd0"); }},
        {"move into another branch", [&] { tree.MoveTo(Find(tree, "B"), Find(tree, "G")); }},
        {"move to the end of its parent", [&] { tree.MoveTo(Find(tree, "A"), nullptr); }},
        {"move a root under a node", [&] { tree.MoveTo(Find(tree, "F"), Find(tree, "H")); }},
        {"delete a branch", [&] { tree.Delete(Find(tree, "G")); }},
        {"replace the tree", [&] { tree.Assign(BuildTree("X\n   Y\n")); }},
        {"delete the last node's parent", [&] { tree.Delete(Find(tree, "X")); }},
        {"clear", [&] { tree.Clear(); }},
    };
    for (const auto& [label, edit] : edits) {
        edit();
        EXPECT_EQ(core::Cp936ToUtf8(TreeOutline(tree)), ModelOutline(model)) << label;
        // The list is not emptied between edits, so after a complaint the later edits fail as
        // well; the first label reported is the one to look at.
        EXPECT_TRUE(g_warnings.isEmpty()) << label << ": " << g_warnings.join("\n").toStdString();
    }
}

TEST_F(ClassTreeModelTest, FollowsUndoAndRedoOfEveryKindOfStep) {
    tree.Assign(BuildTree(kSampleOutline));
    ClassTreeModel model(history, nodeImages(), "改名");
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();

    // These also build on each other: F goes under D, which by then is in A's branch through B and
    // E, so G must move out to the roots before A is deleted for the last edit to find it.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"add a child", [&] { history.Add(Find(tree, "C"), "H", core::NodeRecord{}, "add"); }},
        {"add a root", [&] { history.Add(nullptr, "I", core::NodeRecord{}, "add"); }},
        {"rename", [&] { history.Rename(Find(tree, "H"), "\xd6\xd0", "rename"); }},
        {"change the record", [&] { history.SetUnitName(Find(tree, "E"), "U", "unit"); }},
        {"move into a later sibling's branch",
         [&] { history.MoveTo(Find(tree, "B"), Find(tree, "E"), "move"); }},
        {"move a root under a node",
         [&] { history.MoveTo(Find(tree, "F"), Find(tree, "D"), "move"); }},
        {"move a child to the roots", [&] { history.MoveTo(Find(tree, "G"), nullptr, "move"); }},
        {"delete a branch", [&] { history.Delete(Find(tree, "A"), "delete"); }},
        {"delete the rest", [&] { history.Delete(Find(tree, "G"), "delete"); }},
    };
    for (const auto& [label, edit] : edits) {
        const std::string before = TreeOutline(tree);
        edit();
        const std::string after = TreeOutline(tree);
        // The second round undoes and redoes a step that has itself been redone. Ending on a redo
        // leaves the tree as the edit made it, which the next edit relies on.
        struct Turn {
            const char* name;
            void (core::UndoHistory::*run)();
            const std::string& expected;
        } turns[] = {{"undo", &core::UndoHistory::Undo, before},
                     {"redo", &core::UndoHistory::Redo, after},
                     {"undo again", &core::UndoHistory::Undo, before},
                     {"redo again", &core::UndoHistory::Redo, after}};
        for (const Turn& turn : turns) {
            SCOPED_TRACE(std::string(label) + ", " + turn.name);
            (history.*turn.run)();
            // Compared with the expected text first, then with the model, which tells a fault of
            // the history from one of the model.
            EXPECT_EQ(turn.expected, TreeOutline(tree));
            EXPECT_EQ(core::Cp936ToUtf8(TreeOutline(tree)), ModelOutline(model));
            EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
        }
    }
}

TEST_F(ClassTreeModelTest, SelectedNodeShowsItsSelectedImage) {
    tree.Assign(BuildTree(kSampleOutline));
    ClassTreeModel model(history, nodeImages(), "改名");
    TreeNode b = Find(tree, "B");
    TreeNode g = Find(tree, "G");
    tree.SetSelectedImage(b, 1);
    const QIcon image1 = nodeImages()[1];
    const QIcon image0 = nodeImages()[0];
    auto imageOf = [&](TreeNode node) {
        // QIcon has no equality operator, so the icons are compared by the pixels they draw at
        // size 16.
        return model.indexOf(node).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    EXPECT_EQ(image0.pixmap(16).toImage(), imageOf(b));

    // Created after SetSelectedImage, so that it counts the signals of the two selections alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    tree.Select(b);
    EXPECT_EQ(image1.pixmap(16).toImage(), imageOf(b));
    tree.Select(g);
    EXPECT_EQ(image0.pixmap(16).toImage(), imageOf(b)) << "B no longer selected";
    // One signal for selecting B, then two for selecting G: the node left and the node entered.
    // The assertion also guards the indexing below.
    ASSERT_EQ(3, changed.size());
    EXPECT_EQ(model.indexOf(b), changed[1][0].toModelIndex()) << "the old selection is redrawn";
    EXPECT_EQ(model.indexOf(g), changed[2][0].toModelIndex());
}

TEST_F(ClassTreeModelTest, ViewAndTreeAgreeOnExpansionAndSelection) {
    testing_support::TempDir dir;
    MainWindow window(std::make_unique<ScriptedDialogs>(),
                      core::StartFiles{.settingsFile = dir / "orvessa.ini"});
    // The window's own tree; the fixture's tree and history play no part in this test.
    ClassTree& t = window.tree();
    t.Assign(BuildTree(kSampleOutline));
    ClassTreeModel& model = window.model();
    auto viewExpanded = [&](std::string_view caption) {
        // The index is looked up anew on each call, because moves change a node's row and parent.
        return window.treeView()->isExpanded(model.indexOf(Find(t, caption)));
    };

    t.FullExpand();
    EXPECT_TRUE(viewExpanded("A") && viewExpanded("B") && viewExpanded("F"));
    t.MoveTo(Find(t, "B"), Find(t, "G"));
    EXPECT_FALSE(viewExpanded("B")) << "a moved branch arrives collapsed";
    EXPECT_TRUE(viewExpanded("G")) << "its new parent is expanded";
    t.Collapse(Find(t, "A"));
    EXPECT_FALSE(viewExpanded("A"));
    t.FullCollapse();
    EXPECT_FALSE(viewExpanded("F") || viewExpanded("G"));

    // From here the changes start in the view and must reach the tree.
    window.treeView()->expand(model.indexOf(Find(t, "F")));
    EXPECT_TRUE(Find(t, "F")->Expanded()) << "expanding in the view expands the node";
    window.treeView()->collapse(model.indexOf(Find(t, "F")));
    EXPECT_FALSE(Find(t, "F")->Expanded());

    window.treeView()->setCurrentIndex(model.indexOf(Find(t, "E")));
    EXPECT_EQ(Find(t, "E"), t.Selected()) << "clicking a node selects it";
    // C now lies under F, G and B, all collapsed, so the view has to open each of them to show it.
    t.Select(Find(t, "C"));
    EXPECT_EQ(model.indexOf(Find(t, "C")), window.treeView()->currentIndex());
    EXPECT_TRUE(window.treeView()->isExpanded(model.indexOf(Find(t, "B"))))
        << "the selection is brought into view";
    t.Delete(Find(t, "C"));
    // Whichever node the tree selects after the deletion, the view must have the same one as
    // current.
    EXPECT_EQ(model.indexOf(t.Selected()), window.treeView()->currentIndex());
}
