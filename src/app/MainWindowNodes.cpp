#include <QAbstractItemDelegate>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <string>

#include "BusyCursor.h"
#include "ClassTreeModel.h"
#include "CommandIds.h"
#include "DisplayText.h"
#include "MainWindow.h"
#include "MessageBoxes.h"

namespace {

// A node dragged onto another is the one step no command of the menu names.
constexpr char kMoveStep[] = "移动";
// The find box takes as many characters as a one-byte length counts, far more than a caption.
constexpr int kFindTextLimit = 255;

}  // namespace

void MainWindow::commitCaptionEdit() {
    const QModelIndex index = m_treeView->currentIndex();
    QWidget* editor = m_treeView->indexWidget(index);
    if (!editor) return;
    QAbstractItemDelegate* delegate = m_treeView->itemDelegateForIndex(index);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor);
}

void MainWindow::commitTypedText() {
    commitCaptionEdit();
    keepTypedUnitName();
}

void MainWindow::keepTypedUnitName() {
    core::TreeNode node = m_unitNameNode;
    if (!node || !m_unitNameEdit->document()->isModified()) return;
    m_unitNameEdit->document()->setModified(false);
    m_history.SetUnitName(node, typedUnitName(), kStoreUnitCaption);
}

// A unit name typed and left is a change of its own, which undo takes back
// first and after which there is nothing to redo, as after any other edit.
void MainWindow::undo() {
    commitTypedText();
    const BusyCursor busy;
    m_history.Undo();
    // The selected node's unit name may have changed back.
    showUnitName(m_tree.Selected());
}

void MainWindow::redo() {
    commitTypedText();
    const BusyCursor busy;
    m_history.Redo();
    showUnitName(m_tree.Selected());
}

void MainWindow::appendNode(core::TreeNode parent, const char* commandId) {
    const std::string caption = "newnode" + std::to_string(m_tree.NodeCount());
    const int level = parent ? parent->Level() + 1 : 0;
    editCaption(m_history.Add(parent, caption, core::MakeNodeRecord(caption, "", level),
                              tableCaption(commandId)));
}

void MainWindow::editCaption(core::TreeNode node) {
    m_treeView->setFocus();
    m_treeView->edit(m_model->indexOf(node));
}

void MainWindow::addRootNode() {
    appendNode(nullptr, commands::AddRoot);
}

void MainWindow::addChildNode() {
    if (core::TreeNode selected = m_tree.Selected()) appendNode(selected, commands::AddChild);
}

void MainWindow::addSiblingNode() {
    if (core::TreeNode selected = m_tree.Selected())
        appendNode(selected->Parent(), commands::AddSibling);
}

void MainWindow::deleteNode() {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    if (showMessage(*m_dialogs, QString::fromUtf8("确实要删除吗？"), "^^",
                    MessageKind::ConfirmDefaultNo) == Answer::Yes) {
        const BusyCursor busy;
        m_history.Delete(selected, tableCaption(commands::Delete));
    }
}

void MainWindow::renameNode() {
    if (core::TreeNode selected = m_tree.Selected()) editCaption(selected);
}

void MainWindow::find() {
    const std::optional<QString> answer =
        m_dialogs->inputText(QString::fromUtf8("输入数据"), QString(), QString(), kFindTextLimit);
    if (!answer) return;
    core::CaptionSearch::Outcome outcome;
    {
        const BusyCursor busy;
        outcome = m_search.Find(m_tree, toCp936(*answer));
    }
    showSearchOutcome(outcome);
}

void MainWindow::findNext() {
    core::CaptionSearch::Outcome outcome;
    {
        const BusyCursor busy;
        outcome = m_search.FindNext(m_tree);
    }
    showSearchOutcome(outcome);
}

void MainWindow::showSearchOutcome(core::CaptionSearch::Outcome outcome) {
    using Outcome = core::CaptionSearch::Outcome;
    switch (outcome) {
        case Outcome::Nothing:
            return;
        case Outcome::Found:
            goToClass(m_tree.NodeAt(m_search.LastHit()));
            break;
        case Outcome::NotFound:
            say("没找到!", "提示");
            break;
        case Outcome::NoFurtherHit:
            say("已经是最后一个！", "提示");
            break;
    }
    // A search that comes up empty disables Find next until the menu next
    // enables the commands.
    m_findNextAction->setEnabled(outcome == Outcome::Found);
}

void MainWindow::goToClass(core::TreeNode node) {
    // Showing a node deep in a big tree lays out the branches above it.
    const BusyCursor busy;
    m_tree.Select(node);
    // In the middle of the view, where the eye finds it, with the nodes around it.
    m_treeView->scrollTo(m_treeView->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void MainWindow::expandCurrent() {
    const BusyCursor busy;
    if (core::TreeNode selected = m_tree.Selected()) m_tree.Expand(selected, true);
}

void MainWindow::collapseCurrent() {
    if (core::TreeNode selected = m_tree.Selected()) m_tree.Collapse(selected);
}

void MainWindow::expandAll() {
    const BusyCursor busy;
    m_tree.FullExpand();
}

void MainWindow::collapseAll() {
    const BusyCursor busy;
    m_tree.FullCollapse();
}

void MainWindow::countNodes() {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    const std::string text = "当前节点儿子个数：" + std::to_string(selected->ChildCount()) +
                             "\r\n" + "节点总个数：" + std::to_string(m_tree.NodeCount());
    say(text.c_str());
}

void MainWindow::showUnitName(core::TreeNode node) {
    // With no node selected the editor keeps its text.
    if (!node) return;
    m_unitNameNode = node;
    m_unitNameEdit->setPlainText(fromCp936(node->UnitName()));
}

void MainWindow::moveNodeTo(const QPoint& point) {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    core::TreeNode target = m_model->nodeFromIndex(m_treeView->indexAt(point));
    // Dropping on its own parent (or a root on empty space) changes nothing;
    // the tree itself refuses to move a node into its own branch.
    if (target == selected->Parent()) return;
    const BusyCursor busy;
    m_history.MoveTo(selected, target, kMoveStep);
}

std::string MainWindow::typedUnitName() const {
    // Blanks and breaks at the ends go; a break left inside ends the name,
    // which is one line in every file and export.
    return toCp936(firstLine(trimBlanks(m_unitNameEdit->toPlainText())));
}

void MainWindow::storeUnitName() {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    m_unitNameEdit->document()->setModified(false);
    m_history.SetUnitName(selected, typedUnitName(), kStoreUnitCaption);
}
