#pragma once

#include <QTreeView>

// The window's tree view. It keeps to the depth the model shows children to
// (see ClassTreeModel::kLevelsShown) where Qt's own view would go deeper: when
// it reveals a node, and when a whole branch is expanded.
class ClassTreeView : public QTreeView {
    Q_OBJECT

  public:
    using QTreeView::QTreeView;

    // Expands every node of the branch under `index` (of the whole tree for
    // the invalid index) whose children are shown, and lays the view out once.
    void expandBranch(const QModelIndex& index);
    // A node below the levels shown is revealed by its deepest shown ancestor.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    // '*' expands the current branch, as far as children are shown.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QModelIndex shownNodeOnPathTo(const QModelIndex& index) const;
};
