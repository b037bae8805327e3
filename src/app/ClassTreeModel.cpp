/*
 * Presents a class tree to Qt's views as a one-column item model. Each index carries its node's
 * id, not a pointer: nodeFromIndex looks the id up in the tree, and indexOf builds an index from
 * the row the node has at that moment. Reads go straight to the tree, while an edit goes through
 * setData to the undo history. setData emits no signal of its own and relies on the observer
 * calls, which turn the tree's notifications into Qt's signals. Each Before call has to be paired
 * with its After call, with the tree changing in between.
 */
#include "ClassTreeModel.h"

#include <QStringList>

#include "DisplayText.h"
#include "FileNames.h"

using core::TreeNode;

ClassTreeModel::ClassTreeModel(core::UndoHistory& history, QList<QIcon> images,
                               const char* renameStep, QObject* parent)
    : QAbstractItemModel(parent),
      m_history(history),
      m_tree(history.Tree()),
      m_images(std::move(images)),
      m_renameStep(renameStep),
      m_shownSelected(m_tree.Selected()) {
    m_tree.SetObserver(this);
}

ClassTreeModel::~ClassTreeModel() {
    // The tree is still used here, so the history has to outlive the model.
    m_tree.SetObserver(nullptr);
}

// A null parent stands for the list of roots. The row is not checked here; index() does that first
// through hasIndex.
TreeNode ClassTreeModel::childAt(TreeNode parent, int row) const {
    return parent ? parent->Child(row) : m_tree.Root(row);
}

QModelIndex ClassTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    return createIndex(row, column, childAt(nodeFromIndex(parent), row).Id());
}

QModelIndex ClassTreeModel::parent(const QModelIndex& index) const {
    TreeNode node = nodeFromIndex(index);
    // A root's null parent becomes the invalid index, which is how Qt denotes the top level.
    return node ? indexOf(node->Parent()) : QModelIndex();
}

int ClassTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0) return 0;
    TreeNode node = nodeFromIndex(parent);
    return node ? node->ChildCount() : m_tree.RootCount();
}

int ClassTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QString ClassTreeModel::ancestryText(core::TreeNode node) {
    QStringList path;
    int shown = 0;
    for (TreeNode n = node; n; n = n->Parent()) {
        // The node itself counts towards the limit: on a path of 41 nodes, 40 are named and "…"
        // takes the place of the root.
        if (++shown > kAncestorsNamed) {
            path.prepend(QString::fromUtf8("…"));
            break;
        }
        const std::string_view unit = n->UnitName();
        path.prepend(fromCp936(n->Caption()) +
                     (unit.empty() ? QString() : " (" + fromCp936(unit) + ")"));
    }
    return path.join(QString::fromUtf8(kAncestrySeparator));
}

QString ClassTreeModel::locationText(core::TreeNode node) {
    const core::SourceLocation location = node->Location();
    if (!location) return {};
    const QString file = fileNameText(std::string(location.File));
    return location.Line > 0 ? file + ":" + QString::number(location.Line) : file;
}

QString ClassTreeModel::toolTipText(core::TreeNode node) {
    const QString location = locationText(node);
    return ancestryText(node) +
           (location.isEmpty() ? QString() : QString::fromUtf8("\n声明位置：") + location);
}

QVariant ClassTreeModel::data(const QModelIndex& index, int role) const {
    TreeNode node = nodeFromIndex(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return fromCp936(node->Caption());
        case Qt::DecorationRole: {
            const int image = node == m_tree.Selected() ? node->SelectedImage() : node->Image();
            // An image number outside the list, such as -1, gives a row without an icon.
            return image >= 0 && image < m_images.size() ? QVariant(m_images[image]) : QVariant();
        }
        case Qt::ToolTipRole:
            return toolTipText(node);
        default:
            return {};
    }
}

Qt::ItemFlags ClassTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;  // empty space takes a new root
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                          Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // With 4096 levels shown, the flag starts at Level() 4095. ClassTreeView reads it to decide
    // where expanding stops and which ancestor stands in for a deeper node.
    if (nodeFromIndex(index)->Level() >= kLevelsShown - 1) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool ClassTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TreeNode node = nodeFromIndex(index);
    if (!node || role != Qt::EditRole || value.typeId() != QMetaType::QString) return false;
    // An edit that leaves the shown text as it was keeps the caption's bytes,
    // even those the display could not show exactly.
    const QString caption = firstLine(value.toString());
    // Leaving here also keeps an unchanged edit from adding an undo step.
    if (caption == data(index, Qt::EditRole).toString()) return true;
    m_history.Rename(node, toCp936(caption), m_renameStep);
    return true;
}

Qt::DropActions ClassTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool ClassTreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) {
    return false;
}

TreeNode ClassTreeModel::nodeFromIndex(const QModelIndex& index) const {
    return index.isValid() ? m_tree.NodeWithId(static_cast<core::NodeId>(index.internalId()))
                           : nullptr;
}

QModelIndex ClassTreeModel::indexOf(TreeNode node) const {
    return node ? createIndex(node->Row(), 0, node.Id()) : QModelIndex();
}

void ClassTreeModel::BeforeInsert(TreeNode parent, int row) {
    beginInsertRows(indexOf(parent), row, row);
}

void ClassTreeModel::AfterInsert() {
    endInsertRows();
}

void ClassTreeModel::BeforeRemove(TreeNode parent, int row) {
    // Done while the branch is still in the tree, since childAt has to find its top node.
    // Otherwise the next SelectionChanged would ask for the index of a removed node.
    if (m_shownSelected && m_shownSelected->IsInBranchOf(childAt(parent, row)))
        m_shownSelected = nullptr;
    beginRemoveRows(indexOf(parent), row, row);
}

void ClassTreeModel::AfterRemove() {
    endRemoveRows();
}

void ClassTreeModel::BeforeMove(TreeNode oldParent, int oldRow, TreeNode newParent, int newRow) {
    // Qt counts the destination row as it is before the move, and newRow is passed on unconverted:
    // taking row 1 past row 3 under the same parent needs 4.
    beginMoveRows(indexOf(oldParent), oldRow, oldRow, indexOf(newParent), newRow);
}

void ClassTreeModel::AfterMove() {
    endMoveRows();
}

void ClassTreeModel::BeforeReset() {
    beginResetModel();
    // With nothing remembered, the next SelectionChanged redraws the new node alone.
    m_shownSelected = nullptr;
}

void ClassTreeModel::AfterReset() {
    endResetModel();
}

void ClassTreeModel::NodeChanged(TreeNode node) {
    const QModelIndex index = indexOf(node);
    // No roles are listed, which tells views that any of the node's data may have changed.
    emit dataChanged(index, index);
}

void ClassTreeModel::notifyImageChanged(TreeNode node) {
    if (!node) return;
    const QModelIndex index = indexOf(node);
    emit dataChanged(index, index, {Qt::DecorationRole});
}

void ClassTreeModel::ExpansionChanged(TreeNode node, bool wholeBranch) {
    emit expandedStatesChanged(node, wholeBranch);
}

// The remembered node only tells which row to redraw; data() picks the image by the tree's own
// selection, so that has to have moved on before the rows are painted again.
void ClassTreeModel::SelectionChanged(TreeNode node) {
    notifyImageChanged(m_shownSelected);
    m_shownSelected = node;
    notifyImageChanged(node);
    emit selectedNodeChanged(node);
}
