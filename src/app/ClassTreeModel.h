#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

#include "core/ClassTree.h"
#include "core/UndoHistory.h"

// Shows the class tree of an undo history in a view. Every change to the tree
// reaches the view through the tree's notifications, wrapped in Qt's begin and
// end calls; the model holds no copy of the tree and nothing per node.
class ClassTreeModel : public QAbstractItemModel, private core::TreeObserver {
    Q_OBJECT

  public:
    // Qt's view lays out an expanded path by recursion, a stack frame per
    // level, walks up to the top for every row it lays out and draws each
    // row's branch lines level by level: a path tens of thousands of levels
    // deep exhausts the stack and takes minutes. Nodes this deep show no
    // children in a view; the tree keeps them and their expanded states.
    static constexpr int kLevelsShown = 4096;
    // More ancestors than these would not fit on a line: the nearest are named.
    static constexpr int kAncestorsNamed = 40;

    // An edit in place becomes an undo step named `renameStep`.
    ClassTreeModel(core::UndoHistory& history, QList<QIcon> images, const char* renameStep,
                   QObject* parent = nullptr);
    ~ClassTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames the node as a step of the history; the typed text is stored in
    // code page 936.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::DropActions supportedDropActions() const override;
    // Drops are carried out by the window, which moves the dragged branch;
    // the model itself accepts none.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // "TObject (System) › TPersistent (Classes) › …": the node's ancestry from
    // its root, each class with its unit, as far up as a line can show.
    static QString ancestryText(core::TreeNode node);
    // What stands between two classes of an ancestry.
    static constexpr char kAncestrySeparator[] = " › ";
    // "/src/StdCtrls.pas:120", where the node's class is declared; empty when unknown.
    static QString locationText(core::TreeNode node);
    // The ancestry, then the place of the declaration on a line of its own when there is one.
    static QString toolTipText(core::TreeNode node);

    // Null for the invalid index, which stands for the list of roots.
    core::TreeNode nodeFromIndex(const QModelIndex& index) const;
    QModelIndex indexOf(core::TreeNode node) const;

  signals:
    // The tree's expanded states changed: of `node` alone, or of its whole
    // branch (of the whole tree when null).
    void expandedStatesChanged(core::TreeNode node, bool wholeBranch);
    void selectedNodeChanged(core::TreeNode node);

  private:
    void BeforeInsert(core::TreeNode parent, int row) override;
    void AfterInsert() override;
    void BeforeRemove(core::TreeNode parent, int row) override;
    void AfterRemove() override;
    void BeforeMove(core::TreeNode oldParent, int oldRow, core::TreeNode newParent,
                    int newRow) override;
    void AfterMove() override;
    void BeforeReset() override;
    void AfterReset() override;
    void NodeChanged(core::TreeNode node) override;
    void ExpansionChanged(core::TreeNode node, bool wholeBranch) override;
    void SelectionChanged(core::TreeNode node) override;

    core::TreeNode childAt(core::TreeNode parent, int row) const;
    void notifyImageChanged(core::TreeNode node);

    core::UndoHistory& m_history;
    core::ClassTree& m_tree;
    QList<QIcon> m_images;
    const char* m_renameStep;
    // The node drawn with its "selected" image, which must be redrawn when
    // the selection moves on.
    core::TreeNode m_shownSelected = nullptr;
};
