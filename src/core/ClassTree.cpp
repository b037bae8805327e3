#include "ClassTree.h"

#include <utility>

#include "Error.h"

namespace core {

namespace {

TreeObserver g_noObserver;

int BranchSize(TTreeNode* node) {
    int size = 0;
    ForEachInBranch(node, [&](TTreeNode*) { ++size; });
    return size;
}

}  // namespace

TTreeNode::~TTreeNode() {
    // Destroy the branch from a work list rather than by recursion, so that a
    // chain of a hundred thousand nodes cannot overflow the stack.
    std::vector<std::unique_ptr<TTreeNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<TTreeNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children) pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

TTreeNode* TTreeNode::GetNext() const {
    if (HasChildren()) return Item(0);
    return GetNextSkippingBranch();
}

TTreeNode* TTreeNode::GetNextSkippingBranch() const {
    for (const TTreeNode* node = this; node->m_parent; node = node->m_parent) {
        const TTreeNode* parent = node->m_parent;
        if (node->m_row + 1 < parent->Count()) return parent->Item(node->m_row + 1);
    }
    return nullptr;
}

bool TTreeNode::IsInBranchOf(const TTreeNode* ancestor) const {
    for (const TTreeNode* node = this; node; node = node->m_parent)
        if (node == ancestor) return true;
    return false;
}

ClassTree::ClassTree() : m_root(new TTreeNode), m_observer(&g_noObserver) {
    m_root->m_level = -1;
}

ClassTree::~ClassTree() = default;

ClassTree::ClassTree(ClassTree&& other)
    : m_root(std::exchange(other.m_root, std::unique_ptr<TTreeNode>(new TTreeNode))),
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

TTreeNode* ClassTree::AddObject(std::string_view text, const TNodeRec& data) {
    return Append(m_root.get(), text, data);
}

TTreeNode* ClassTree::AddChildObject(TTreeNode* parent, std::string_view text,
                                     const TNodeRec& data) {
    return Append(Holder(parent), text, data);
}

TTreeNode* ClassTree::Append(TTreeNode* parent, std::string_view text, const TNodeRec& data) {
    std::unique_ptr<TTreeNode> node(new TTreeNode);
    node->m_parent = parent;
    node->m_row = parent->Count();
    node->m_level = parent->m_level + 1;
    node->m_data = data;
    SetCaption(node.get(), text);

    TTreeNode* added = node.get();
    m_observer->BeforeInsert(ObserverParent(parent), added->m_row);
    parent->m_children.push_back(std::move(node));
    ++m_count;
    // A node appended after the last one in absolute order keeps every index;
    // loading and importing only ever append there.
    if (m_numberedPrefix == m_count - 1 &&
        (m_count == 1 || m_order[m_numberedPrefix - 1]->GetNext() == added)) {
        m_order.resize(m_numberedPrefix);
        added->m_absoluteIndex = m_numberedPrefix++;
        m_order.push_back(added);
    } else if (const TTreeNode* following = added->GetNextSkippingBranch()) {
        InvalidateFrom(following);
    }
    m_observer->AfterInsert();
    return added;
}

TTreeNode* ClassTree::GetNodeFromIndex(int index) const {
    if (index < 0 || index >= m_count) throw InvalidIndex();
    EnsureNumbered();
    return m_order[index];
}

int ClassTree::AbsoluteIndex(const TTreeNode* node) const {
    EnsureNumbered();
    return node->m_absoluteIndex;
}

void ClassTree::EnsureNumbered() const {
    if (m_numberedPrefix == m_count) return;
    m_order.resize(m_numberedPrefix);
    m_order.reserve(m_count);
    TTreeNode* node = m_order.empty() ? GetFirstNode() : m_order.back()->GetNext();
    for (; node; node = node->GetNext()) {
        node->m_absoluteIndex = static_cast<std::int32_t>(m_order.size());
        m_order.push_back(node);
    }
    m_numberedPrefix = m_count;
}

void ClassTree::InvalidateFrom(const TTreeNode* node) {
    // A node whose index is not among the valid ones lies after all of them.
    const int index = node->m_absoluteIndex;
    if (index < m_numberedPrefix && m_order[index] == node) m_numberedPrefix = index;
}

void ClassTree::InvalidateFromPlace(const TTreeNode* holder, int row) {
    if (row < holder->Count())
        InvalidateFrom(holder->Item(row));
    else if (const TTreeNode* following =
                 holder->m_parent ? holder->GetNextSkippingBranch() : nullptr)
        InvalidateFrom(following);
}

void ClassTree::RenumberRows(TTreeNode* parent, int fromRow) {
    for (int row = fromRow; row < parent->Count(); ++row) parent->m_children[row]->m_row = row;
}

void ClassTree::LoseChild(TTreeNode* parent, int row) {
    parent->m_children.erase(parent->m_children.begin() + row);
    RenumberRows(parent, row);
}

void ClassTree::CollapseIfChildless(TTreeNode* node) {
    // A node left without children has no expand button and so is not expanded.
    if (node->HasChildren() || !node->m_expanded) return;
    node->m_expanded = false;
    m_observer->ExpansionChanged(node, false);
}

void ClassTree::Delete(TTreeNode* node) {
    Detach(node);
}

std::unique_ptr<TTreeNode> ClassTree::Detach(TTreeNode* node) {
    TTreeNode* parent = node->m_parent;
    const int row = node->m_row;

    const bool selectionLost = m_selected && m_selected->IsInBranchOf(node);
    TTreeNode* newSelection = nullptr;
    if (selectionLost) {
        if (row + 1 < parent->Count())
            newSelection = parent->Item(row + 1);
        else if (row > 0)
            newSelection = parent->Item(row - 1);
        else
            newSelection = ObserverParent(parent);
        m_selected = nullptr;
    }

    const int branchSize = BranchSize(node);
    InvalidateFrom(node);
    m_observer->BeforeRemove(ObserverParent(parent), row);
    std::unique_ptr<TTreeNode> removed = std::move(parent->m_children[row]);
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

void ClassTree::Insert(TTreeNode* parent, int row, std::unique_ptr<TTreeNode> branch) {
    TTreeNode* holder = Holder(parent);
    TTreeNode* node = branch.get();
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

void ClassTree::MoveTo(TTreeNode* node, TTreeNode* dest) {
    TTreeNode* newParent = Holder(dest);
    if (newParent->IsInBranchOf(node)) return;
    const int lastRow = newParent->Count() - (newParent == node->m_parent ? 1 : 0);
    MoveTo(node, dest, lastRow);
    SetExpandedInBranch(node, false);
    if (dest && !dest->m_expanded) {
        dest->m_expanded = true;
        m_observer->ExpansionChanged(dest, false);
    }
}

void ClassTree::MoveTo(TTreeNode* node, TTreeNode* dest, int row) {
    TTreeNode* newParent = Holder(dest);
    TTreeNode* oldParent = node->m_parent;
    const int oldRow = node->m_row;
    if (newParent == oldParent && row == oldRow) return;

    // The observer counts the destination row before the node leaves its place.
    const int observerRow = newParent == oldParent && row > oldRow ? row + 1 : row;
    InvalidateFrom(node);
    InvalidateFromPlace(newParent, observerRow);
    m_observer->BeforeMove(ObserverParent(oldParent), oldRow, ObserverParent(newParent),
                           observerRow);
    std::unique_ptr<TTreeNode> moving = std::move(oldParent->m_children[oldRow]);
    LoseChild(oldParent, oldRow);
    moving->m_parent = newParent;
    newParent->m_children.insert(newParent->m_children.begin() + row, std::move(moving));
    RenumberRows(newParent, row);
    const int levelShift = newParent->m_level + 1 - node->m_level;
    // Records follow the depths, so exports print the tree the user sees.
    ForEachInBranch(node, [&](TTreeNode* n) {
        n->m_level += levelShift;
        n->m_data.Level = n->m_level;
    });
    m_observer->AfterMove();
    CollapseIfChildless(oldParent);
}

void ClassTree::SetCaption(TTreeNode* node, std::string_view text) {
    if (text == node->m_data.Name.Text())
        node->m_caption.reset();
    else
        node->m_caption = std::make_unique<std::string>(text);
}

void ClassTree::SetText(TTreeNode* node, std::string_view text) {
    SetCaption(node, text);
    m_observer->NodeChanged(node);
}

void ClassTree::Rename(TTreeNode* node, std::string_view text) {
    node->m_data.Name.Assign(text);
    SetText(node, text);
}

void ClassTree::SetData(TTreeNode* node, const TNodeRec& data) {
    const std::string caption(node->Text());
    node->m_data = data;
    SetCaption(node, caption);
    m_observer->NodeChanged(node);
}

void ClassTree::SetImageIndex(TTreeNode* node, int imageIndex) {
    node->m_imageIndex = static_cast<std::int16_t>(imageIndex);
    m_observer->NodeChanged(node);
}

void ClassTree::SetSelectedIndex(TTreeNode* node, int selectedIndex) {
    node->m_selectedIndex = static_cast<std::int16_t>(selectedIndex);
    m_observer->NodeChanged(node);
}

void ClassTree::SetExpandedInBranch(TTreeNode* node, bool expanded) {
    ForEachInBranch(node, [&](TTreeNode* n) { n->m_expanded = expanded && n->HasChildren(); });
    m_observer->ExpansionChanged(node, true);
}

void ClassTree::Expand(TTreeNode* node, bool recurse) {
    if (recurse) {
        SetExpandedInBranch(node, true);
    } else if (node->HasChildren() && !node->m_expanded) {
        node->m_expanded = true;
        m_observer->ExpansionChanged(node, false);
    }
}

void ClassTree::Collapse(TTreeNode* node) {
    if (!node->m_expanded) return;
    node->m_expanded = false;
    m_observer->ExpansionChanged(node, false);
}

void ClassTree::FullExpand() {
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) n->m_expanded = n->HasChildren();
    m_observer->ExpansionChanged(nullptr, true);
}

void ClassTree::FullCollapse() {
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) n->m_expanded = false;
    m_observer->ExpansionChanged(nullptr, true);
}

void ClassTree::Select(TTreeNode* node) {
    if (node == m_selected) return;
    m_selected = node;
    m_observer->SelectionChanged(node);
}

}  // namespace core
