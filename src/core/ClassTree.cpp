#include "ClassTree.h"

#include <utility>

#include "Error.h"

namespace core {

namespace {

TreeObserver g_noObserver;

int BranchSize(TreeNode* node) {
    int size = 0;
    ForEachInBranch(node, [&](TreeNode*) { ++size; });
    return size;
}

}  // namespace

TreeNode::~TreeNode() {
    // Destroy the branch from a work list rather than by recursion, so that a
    // chain of a hundred thousand nodes cannot overflow the stack.
    std::vector<std::unique_ptr<TreeNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<TreeNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children) pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

TreeNode* TreeNode::Next() const {
    if (HasChildren()) return Child(0);
    return NextOutsideBranch();
}

TreeNode* TreeNode::NextOutsideBranch() const {
    for (const TreeNode* node = this; node->m_parent; node = node->m_parent) {
        const TreeNode* parent = node->m_parent;
        if (node->m_row + 1 < parent->ChildCount()) return parent->Child(node->m_row + 1);
    }
    return nullptr;
}

bool TreeNode::IsInBranchOf(const TreeNode* ancestor) const {
    for (const TreeNode* node = this; node; node = node->m_parent)
        if (node == ancestor) return true;
    return false;
}

ClassTree::ClassTree() : m_root(new TreeNode), m_observer(&g_noObserver) {
    m_root->m_level = -1;
}

ClassTree::~ClassTree() = default;

ClassTree::ClassTree(ClassTree&& other)
    : m_root(std::exchange(other.m_root, std::unique_ptr<TreeNode>(new TreeNode))),
      m_count(std::exchange(other.m_count, 0)),
      m_selected(std::exchange(other.m_selected, nullptr)),
      m_observer(&g_noObserver),
      m_numberedPrefix(0) {
    other.m_root->m_level = -1;
    other.InvalidateOrder();
}

void ClassTree::Clear() {
    ClassTree empty;
    Assign(std::move(empty));
}

void ClassTree::Assign(ClassTree&& other) {
    m_observer->BeforeReset();
    std::swap(m_root, other.m_root);
    std::swap(m_count, other.m_count);
    std::swap(m_selected, other.m_selected);
    InvalidateOrder();
    other.InvalidateOrder();
    m_observer->AfterReset();
    m_observer->SelectionChanged(m_selected);
}

TreeNode* ClassTree::AppendRoot(std::string_view caption, const NodeRecord& record) {
    return Append(m_root.get(), caption, record);
}

TreeNode* ClassTree::AppendChild(TreeNode* parent, std::string_view caption,
                                 const NodeRecord& record) {
    return Append(Holder(parent), caption, record);
}

TreeNode* ClassTree::Append(TreeNode* parent, std::string_view caption, const NodeRecord& record) {
    std::unique_ptr<TreeNode> node(new TreeNode);
    node->m_parent = parent;
    node->m_row = parent->ChildCount();
    node->m_level = parent->m_level + 1;
    node->m_record = record;
    StoreCaption(node.get(), caption);

    TreeNode* added = node.get();
    m_observer->BeforeInsert(ObserverParent(parent), added->m_row);
    parent->m_children.push_back(std::move(node));
    ++m_count;
    // A node appended after the last one in pre-order keeps every position;
    // loading and importing only ever append there.
    if (m_numberedPrefix == m_count - 1 &&
        (m_count == 1 || m_order[m_numberedPrefix - 1]->Next() == added)) {
        m_order.resize(m_numberedPrefix);
        added->m_position = m_numberedPrefix++;
        m_order.push_back(added);
    } else if (const TreeNode* following = added->NextOutsideBranch()) {
        InvalidateFrom(following);
    }
    m_observer->AfterInsert();
    return added;
}

TreeNode* ClassTree::NodeAt(int position) const {
    if (position < 0 || position >= m_count) throw InvalidIndex();
    EnsureNumbered();
    return m_order[position];
}

int ClassTree::PositionOf(const TreeNode* node) const {
    EnsureNumbered();
    return node->m_position;
}

void ClassTree::EnsureNumbered() const {
    if (m_numberedPrefix == m_count) return;
    m_order.resize(m_numberedPrefix);
    m_order.reserve(m_count);
    TreeNode* node = m_order.empty() ? FirstNode() : m_order.back()->Next();
    for (; node; node = node->Next()) {
        node->m_position = static_cast<std::int32_t>(m_order.size());
        m_order.push_back(node);
    }
    m_numberedPrefix = m_count;
}

void ClassTree::InvalidateFrom(const TreeNode* node) {
    // A node whose position is not among the valid ones lies after all of them.
    const int position = node->m_position;
    if (position < m_numberedPrefix && m_order[position] == node) m_numberedPrefix = position;
}

void ClassTree::InvalidateFromPlace(const TreeNode* holder, int row) {
    if (row < holder->ChildCount())
        InvalidateFrom(holder->Child(row));
    else if (const TreeNode* following = holder->m_parent ? holder->NextOutsideBranch() : nullptr)
        InvalidateFrom(following);
}

void ClassTree::RenumberRows(TreeNode* parent, int fromRow) {
    for (int row = fromRow; row < parent->ChildCount(); ++row) parent->m_children[row]->m_row = row;
}

void ClassTree::LoseChild(TreeNode* parent, int row) {
    parent->m_children.erase(parent->m_children.begin() + row);
    RenumberRows(parent, row);
}

void ClassTree::CollapseIfChildless(TreeNode* node) {
    // A node left without children has no expand button and so is not expanded.
    if (node->HasChildren() || !node->m_expanded) return;
    node->m_expanded = false;
    m_observer->ExpansionChanged(node, false);
}

void ClassTree::Delete(TreeNode* node) {
    Detach(node);
}

std::unique_ptr<TreeNode> ClassTree::Detach(TreeNode* node) {
    TreeNode* parent = node->m_parent;
    const int row = node->m_row;

    const bool selectionLost = m_selected && m_selected->IsInBranchOf(node);
    TreeNode* newSelection = nullptr;
    if (selectionLost) {
        if (row + 1 < parent->ChildCount())
            newSelection = parent->Child(row + 1);
        else if (row > 0)
            newSelection = parent->Child(row - 1);
        else
            newSelection = ObserverParent(parent);
        m_selected = nullptr;
    }

    const int branchSize = BranchSize(node);
    InvalidateFrom(node);
    m_observer->BeforeRemove(ObserverParent(parent), row);
    std::unique_ptr<TreeNode> removed = std::move(parent->m_children[row]);
    m_count -= branchSize;
    LoseChild(parent, row);
    // Outside the tree the branch ends at its own top.
    removed->m_parent = nullptr;
    m_observer->AfterRemove();
    CollapseIfChildless(parent);

    if (selectionLost) {
        m_selected = newSelection;
        m_observer->SelectionChanged(newSelection);
    }
    return removed;
}

void ClassTree::Insert(TreeNode* parent, int row, std::unique_ptr<TreeNode> branch) {
    TreeNode* holder = Holder(parent);
    TreeNode* node = branch.get();
    InvalidateFromPlace(holder, row);
    m_observer->BeforeInsert(ObserverParent(holder), row);
    node->m_parent = holder;
    holder->m_children.insert(holder->m_children.begin() + row, std::move(branch));
    RenumberRows(holder, row);
    m_count += BranchSize(node);
    m_observer->AfterInsert();
    // The branch comes back with the expanded states it left with.
    m_observer->ExpansionChanged(node, true);
}

void ClassTree::MoveTo(TreeNode* node, TreeNode* dest) {
    TreeNode* newParent = Holder(dest);
    if (newParent->IsInBranchOf(node)) return;
    const int lastRow = newParent->ChildCount() - (newParent == node->m_parent ? 1 : 0);
    MoveTo(node, dest, lastRow);
    SetExpandedInBranch(node, false);
    if (dest && !dest->m_expanded) {
        dest->m_expanded = true;
        m_observer->ExpansionChanged(dest, false);
    }
}

void ClassTree::MoveTo(TreeNode* node, TreeNode* dest, int row) {
    TreeNode* newParent = Holder(dest);
    TreeNode* oldParent = node->m_parent;
    const int oldRow = node->m_row;
    if (newParent == oldParent && row == oldRow) return;

    // The observer counts the destination row before the node leaves its place.
    const int observerRow = newParent == oldParent && row > oldRow ? row + 1 : row;
    InvalidateFrom(node);
    InvalidateFromPlace(newParent, observerRow);
    m_observer->BeforeMove(ObserverParent(oldParent), oldRow, ObserverParent(newParent),
                           observerRow);
    std::unique_ptr<TreeNode> moving = std::move(oldParent->m_children[oldRow]);
    LoseChild(oldParent, oldRow);
    moving->m_parent = newParent;
    newParent->m_children.insert(newParent->m_children.begin() + row, std::move(moving));
    RenumberRows(newParent, row);
    const int levelShift = newParent->m_level + 1 - node->m_level;
    // Records follow the depths, so exports print the tree the user sees.
    ForEachInBranch(node, [&](TreeNode* n) {
        n->m_level += levelShift;
        n->m_record.Level = n->m_level;
    });
    m_observer->AfterMove();
    CollapseIfChildless(oldParent);
}

void ClassTree::StoreCaption(TreeNode* node, std::string_view caption) {
    if (caption == node->m_record.Name.Text())
        node->m_caption.reset();
    else
        node->m_caption = std::make_unique<std::string>(caption);
}

void ClassTree::SetCaption(TreeNode* node, std::string_view caption) {
    StoreCaption(node, caption);
    m_observer->NodeChanged(node);
}

void ClassTree::Rename(TreeNode* node, std::string_view caption) {
    node->m_record.Name.Assign(caption);
    SetCaption(node, caption);
}

void ClassTree::SetRecord(TreeNode* node, const NodeRecord& record) {
    const std::string caption(node->Caption());
    node->m_record = record;
    StoreCaption(node, caption);
    m_observer->NodeChanged(node);
}

void ClassTree::SetImage(TreeNode* node, int image) {
    node->m_image = static_cast<std::int16_t>(image);
    m_observer->NodeChanged(node);
}

void ClassTree::SetSelectedImage(TreeNode* node, int image) {
    node->m_selectedImage = static_cast<std::int16_t>(image);
    m_observer->NodeChanged(node);
}

void ClassTree::SetExpandedInBranch(TreeNode* node, bool expanded) {
    ForEachInBranch(node, [&](TreeNode* n) { n->m_expanded = expanded && n->HasChildren(); });
    m_observer->ExpansionChanged(node, true);
}

void ClassTree::Expand(TreeNode* node, bool recurse) {
    if (recurse) {
        SetExpandedInBranch(node, true);
    } else if (node->HasChildren() && !node->m_expanded) {
        node->m_expanded = true;
        m_observer->ExpansionChanged(node, false);
    }
}

void ClassTree::Collapse(TreeNode* node) {
    if (!node->m_expanded) return;
    node->m_expanded = false;
    m_observer->ExpansionChanged(node, false);
}

void ClassTree::FullExpand() {
    for (TreeNode* n = FirstNode(); n; n = n->Next()) n->m_expanded = n->HasChildren();
    m_observer->ExpansionChanged(nullptr, true);
}

void ClassTree::FullCollapse() {
    for (TreeNode* n = FirstNode(); n; n = n->Next()) n->m_expanded = false;
    m_observer->ExpansionChanged(nullptr, true);
}

void ClassTree::Select(TreeNode* node) {
    if (node == m_selected) return;
    m_selected = node;
    m_observer->SelectionChanged(node);
}

}  // namespace core
