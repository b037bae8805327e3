#include "ClassTreeModel.h"

#include "Cp936.h"

using core::TTreeNode;

ClassTreeModel::ClassTreeModel(core::UndoHistory& history, QList<QIcon> images, QObject* parent)
    : QAbstractItemModel(parent),
      m_history(history),
      m_tree(history.Tree()),
      m_images(std::move(images)),
      m_shownSelected(m_tree.Selected()) {
    m_tree.SetObserver(this);
}

ClassTreeModel::~ClassTreeModel() {
    m_tree.SetObserver(nullptr);
}

TTreeNode* ClassTreeModel::Child(const TTreeNode* parent, int row) const {
    return parent ? parent->Item(row) : m_tree.Root(row);
}

QModelIndex ClassTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    return createIndex(row, column, Child(NodeFromIndex(parent), row));
}

QModelIndex ClassTreeModel::parent(const QModelIndex& index) const {
    const TTreeNode* node = NodeFromIndex(index);
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int ClassTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const TTreeNode* node = NodeFromIndex(parent);
    return node ? node->Count() : m_tree.RootCount();
}

int ClassTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant ClassTreeModel::data(const QModelIndex& index, int role) const {
    const TTreeNode* node = NodeFromIndex(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(core::Cp936ToUtf8(node->Text()));
        case Qt::DecorationRole: {
            const int image =
                node == m_tree.Selected() ? node->SelectedIndex() : node->ImageIndex();
            return image >= 0 && image < m_images.size() ? QVariant(m_images[image]) : QVariant();
        }
        default:
            return {};
    }
}

Qt::ItemFlags ClassTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;  // empty space takes a new root
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

bool ClassTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTreeNode* node = NodeFromIndex(index);
    if (!node || role != Qt::EditRole || value.typeId() != QMetaType::QString) return false;
    // An edit that leaves the shown text as it was keeps the caption's bytes,
    // even those the display could not show exactly.
    if (value.toString() == data(index, Qt::EditRole).toString()) return true;
    m_history.Rename(node, core::Utf8ToCp936(value.toString().toStdString()), "改名");
    return true;
}

Qt::DropActions ClassTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool ClassTreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) {
    return false;
}

TTreeNode* ClassTreeModel::NodeFromIndex(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex ClassTreeModel::IndexOf(const TTreeNode* node) const {
    return node ? createIndex(node->Index(), 0, const_cast<TTreeNode*>(node)) : QModelIndex();
}

void ClassTreeModel::BeforeInsert(TTreeNode* parent, int row) {
    beginInsertRows(IndexOf(parent), row, row);
}

void ClassTreeModel::AfterInsert() {
    endInsertRows();
}

void ClassTreeModel::BeforeRemove(TTreeNode* parent, int row) {
    if (m_shownSelected && m_shownSelected->IsInBranchOf(Child(parent, row)))
        m_shownSelected = nullptr;
    beginRemoveRows(IndexOf(parent), row, row);
}

void ClassTreeModel::AfterRemove() {
    endRemoveRows();
}

void ClassTreeModel::BeforeMove(TTreeNode* oldParent, int oldRow, TTreeNode* newParent,
                                int newRow) {
    beginMoveRows(IndexOf(oldParent), oldRow, oldRow, IndexOf(newParent), newRow);
}

void ClassTreeModel::AfterMove() {
    endMoveRows();
}

void ClassTreeModel::BeforeReset() {
    beginResetModel();
    m_shownSelected = nullptr;
}

void ClassTreeModel::AfterReset() {
    endResetModel();
}

void ClassTreeModel::NodeChanged(TTreeNode* node) {
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
}

void ClassTreeModel::NotifyImageChanged(TTreeNode* node) {
    if (!node) return;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DecorationRole});
}

void ClassTreeModel::ExpansionChanged(TTreeNode* node, bool wholeBranch) {
    emit ExpandedStatesChanged(node, wholeBranch);
}

void ClassTreeModel::SelectionChanged(TTreeNode* node) {
    NotifyImageChanged(m_shownSelected);
    m_shownSelected = node;
    NotifyImageChanged(node);
    emit SelectedNodeChanged(node);
}
