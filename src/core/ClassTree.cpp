#include "ClassTree.h"

#include <algorithm>
#include <utility>

#include "Error.h"

namespace core {

namespace {

TreeObserver g_noObserver;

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

std::unique_ptr<TreeNode> ClassTree::MakeHolder() {
    std::unique_ptr<TreeNode> holder(new TreeNode);
    holder->m_level = -1;
    holder->m_position = -1;
    return holder;
}

ClassTree::ClassTree() : m_root(MakeHolder()), m_observer(&g_noObserver) {}

ClassTree::~ClassTree() = default;

ClassTree::ClassTree(ClassTree&& other) : ClassTree() {
    SwapContents(other);
}

void ClassTree::Clear() {
    ClassTree empty;
    Assign(std::move(empty));
}

void ClassTree::Assign(ClassTree&& other) {
    m_observer->BeforeReset();
    SwapContents(other);
    m_observer->AfterReset();
    m_observer->SelectionChanged(m_selected);
}

// The numbering goes with the nodes it numbers.
void ClassTree::SwapContents(ClassTree& other) {
    std::swap(m_root, other.m_root);
    std::swap(m_selected, other.m_selected);
    std::swap(m_order, other.m_order);
    std::swap(m_numberedPrefix, other.m_numberedPrefix);
    std::swap(m_lookupWork, other.m_lookupWork);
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
    // Loading and importing append at the end of a numbered tree, where the
    // new node is numbered at once and its branch left open.
    const bool atEnd = m_numberedPrefix == NodeCount() && EndOfBranch(parent) == NodeCount();
    if (atEnd)
        OpenBranchesTo(parent);
    else
        InvalidateFrom(EndOfBranch(parent));
    m_observer->BeforeInsert(ObserverParent(parent), added->m_row);
    parent->m_children.push_back(std::move(node));
    if (atEnd) {
        ++m_root->m_branchSize;
        added->m_branchSize = kOpen;
        added->m_position = m_numberedPrefix++;
        m_order.resize(added->m_position);
        m_order.push_back(added);
    } else {
        GrowBranches(parent, 1);
    }
    m_observer->AfterInsert();
    return added;
}

TreeNode* ClassTree::NodeAt(int position) const {
    if (position < 0 || position >= NodeCount()) throw InvalidIndex();
    if (position >= m_numberedPrefix && !NumberIfWorthIt()) return FindNode(position);
    return m_order[position];
}

int ClassTree::PositionOf(const TreeNode* node) const {
    if (!IsNumbered(node) && !NumberIfWorthIt()) return CountPosition(node);
    return node->m_position;
}

// A node stands one after its parent and after the branches of its earlier
// siblings; those are summed from whichever end of the list is nearer.
int ClassTree::CountPosition(const TreeNode* node) const {
    int offset = 0;
    for (; !IsNumbered(node); node = node->m_parent) {
        const TreeNode* parent = node->m_parent;
        const int row = node->m_row;
        int before = 0;
        if (row <= parent->ChildCount() / 2) {
            for (int r = 0; r < row; ++r) before += parent->Child(r)->m_branchSize;
            m_lookupWork += row;
        } else {
            before = parent->m_branchSize - 1;
            for (int r = row; r < parent->ChildCount(); ++r)
                before -= parent->Child(r)->m_branchSize;
            m_lookupWork += parent->ChildCount() - row;
        }
        offset += 1 + before;
        ++m_lookupWork;
    }
    return node->m_position + offset;
}

// Descends from the top into the child whose branch holds the position,
// scanning each list of children from the nearer end.
TreeNode* ClassTree::FindNode(int position) const {
    const TreeNode* holder = m_root.get();
    int offset = position;  // among the nodes below holder, from 0
    for (;;) {
        const int below = holder->m_branchSize - 1;
        int row = 0;
        int start = 0;  // offset of the branch at `row`
        ++m_lookupWork;
        if (offset < below / 2) {
            while (start + holder->Child(row)->m_branchSize <= offset)
                start += holder->Child(row++)->m_branchSize;
            m_lookupWork += row;
        } else {
            row = holder->ChildCount() - 1;
            start = below - holder->Child(row)->m_branchSize;
            while (start > offset) start -= holder->Child(--row)->m_branchSize;
            m_lookupWork += holder->ChildCount() - row;
        }
        TreeNode* child = holder->Child(row);
        if (start == offset) return child;
        holder = child;
        offset -= start + 1;
    }
}

bool ClassTree::NumberIfWorthIt() const {
    if (m_lookupWork < NodeCount() - m_numberedPrefix) return false;
    EnsureNumbered();
    return true;
}

void ClassTree::EnsureNumbered() const {
    if (m_numberedPrefix == NodeCount()) return;
    m_order.resize(m_numberedPrefix);
    m_order.reserve(NodeCount());
    TreeNode* node = m_order.empty() ? FirstNode() : m_order.back()->Next();
    for (; node; node = node->Next()) {
        node->m_position = static_cast<std::int32_t>(m_order.size());
        m_order.push_back(node);
    }
    m_numberedPrefix = NodeCount();
}

void ClassTree::InvalidateFrom(int position) {
    CloseBranchesBelow(m_root.get());
    m_numberedPrefix = std::min(m_numberedPrefix, position);
    m_lookupWork = 0;
}

void ClassTree::InvalidateFromPlace(const TreeNode* holder, int row) {
    if (row < holder->ChildCount())
        InvalidateFrom(holder->Child(row));
    else
        InvalidateFrom(EndOfBranch(holder));
}

int ClassTree::EndOfBranch(const TreeNode* node) const {
    if (!IsNumbered(node)) return m_numberedPrefix;
    if (node->m_branchSize == kOpen) return NodeCount();
    return node->m_position + node->m_branchSize;
}

// Open branches are the last node's and those above it, so they are found by
// walking up from the last node; all of them are open or none is.
void ClassTree::CloseBranchesBelow(const TreeNode* stop) {
    if (m_numberedPrefix != NodeCount() || NodeCount() == 0) return;
    for (TreeNode* n = m_order.back(); n != stop && n->m_branchSize == kOpen; n = n->m_parent)
        n->m_branchSize = NodeCount() - n->m_position;
}

void ClassTree::OpenBranchesTo(TreeNode* parent) {
    CloseBranchesBelow(parent);
    for (TreeNode* n = parent; n != m_root.get() && n->m_branchSize != kOpen; n = n->m_parent)
        n->m_branchSize = kOpen;
}

void ClassTree::GrowBranches(TreeNode* node, int delta) {
    for (; node; node = node->m_parent) node->m_branchSize += delta;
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

    InvalidateFrom(node);
    m_observer->BeforeRemove(ObserverParent(parent), row);
    std::unique_ptr<TreeNode> removed = std::move(parent->m_children[row]);
    GrowBranches(parent, -node->m_branchSize);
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
    GrowBranches(holder, node->m_branchSize);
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
    GrowBranches(oldParent, -node->m_branchSize);
    moving->m_parent = newParent;
    newParent->m_children.insert(newParent->m_children.begin() + row, std::move(moving));
    RenumberRows(newParent, row);
    GrowBranches(newParent, node->m_branchSize);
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
