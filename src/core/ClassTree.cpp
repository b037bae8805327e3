/*
 * Edits and reads an ordered forest of nodes whose captions, records and links live in a shared
 * NodeStore, with TreeNode as a handle that looks its id up there. All roots are children of a
 * hidden holder node, so root and child edits run through the same code. An edit that relinks
 * nodes calls the observer's Before method, tells the position index which place changes while the
 * old links still stand, changes the store, then calls the After method; an append at the tree's
 * end tells the index afterwards instead. Selection is an id kept beside the store and reported
 * separately.
 */
#include "ClassTree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "Error.h"
#include "NodeStore.h"

namespace core {

namespace {

// Its empty methods let every edit call m_observer without a null test, so SetObserver must be
// given a real observer.
TreeObserver g_noObserver;

}  // namespace

// Like the accessors below, this goes straight through m_store, so a null handle must be tested
// for before the call.
std::string_view TreeNode::Caption() const {
    return m_store->Caption(m_id);
}
const NodeRecord& TreeNode::Record() const {
    return m_store->Record(m_id);
}
std::string_view TreeNode::UnitName() const {
    return m_store->UnitName(m_id);
}
SourceLocation TreeNode::Location() const {
    return m_store->Location(m_id);
}
int TreeNode::Row() const {
    return m_store->Links[m_id].Row;
}
int TreeNode::ChildCount() const {
    return m_store->Links[m_id].ChildCount;
}
bool TreeNode::Expanded() const {
    return m_store->Links[m_id].Expanded;
}
int TreeNode::Image() const {
    return m_store->Links[m_id].Image;
}
int TreeNode::SelectedImage() const {
    return m_store->Links[m_id].SelectedImage;
}

TreeNode TreeNode::Named(const NodeStore* store, NodeId id) {
    return id == kHolder || id == kNoNode ? nullptr : TreeNode(store, id);
}

TreeNode TreeNode::Parent() const {
    return Named(m_store, m_store->Links[m_id].Parent);
}

// Skips Named, so no result is turned into a null handle; `row` must lie in 0 to ChildCount() - 1.
TreeNode TreeNode::Child(int row) const {
    return {m_store, m_store->Child(m_id, row)};
}

TreeNode TreeNode::Next() const {
    return Named(m_store, m_store->Next(m_id));
}

TreeNode TreeNode::NextOutsideBranch() const {
    return Named(m_store, m_store->NextOutsideBranch(m_id));
}

// Climbs parent links by raw id, starting at the node itself, so a node is in its own branch.
// Handles of two different stores never match, even when their ids are equal.
bool TreeNode::IsInBranchOf(TreeNode ancestor) const {
    if (!ancestor || ancestor.m_store != m_store) return false;
    for (NodeId n = m_id; n != kNoNode; n = m_store->Links[n].Parent)
        if (n == ancestor.m_id) return true;
    return false;
}

// Clearing the source's top leaves one owner, so the branch is freed once.
DetachedBranch::DetachedBranch(DetachedBranch&& other) noexcept
    : m_store(std::move(other.m_store)), m_top(std::exchange(other.m_top, kNoNode)) {}

DetachedBranch& DetachedBranch::operator=(DetachedBranch&& other) noexcept {
    if (this != &other) {
        // Takes over the branch held until now together with its store, and frees it when this
        // block ends, after the new one is in place.
        DetachedBranch dropped(std::move(*this));
        m_store = std::move(other.m_store);
        m_top = std::exchange(other.m_top, kNoNode);
    }
    return *this;
}

// The shared store pointer keeps the store alive for this call even if the tree has gone or has
// been given other nodes.
DetachedBranch::~DetachedBranch() {
    if (m_top != kNoNode) m_store->FreeBranch(m_top);
}

TreeNode DetachedBranch::Top() const {
    return TreeNode::Named(m_store.get(), m_top);
}

// The index is built on *m_store, which works because m_store is declared before it in the class.
ClassTree::ClassTree()
    : m_store(std::make_shared<NodeStore>()), m_index(*m_store, 0), m_observer(&g_noObserver) {}

ClassTree::~ClassTree() = default;

// Starting as an empty tree gives `other` a valid empty store in the swap. The observer does not
// move across.
ClassTree::ClassTree(ClassTree&& other) : ClassTree() {
    SwapContents(other);
}

// The index and the selected id mean something only for their own store, so the three go together.
// Each tree keeps its own observer.
void ClassTree::SwapContents(ClassTree& other) {
    std::swap(m_store, other.m_store);
    std::swap(m_index, other.m_index);
    std::swap(m_selected, other.m_selected);
}

ClassTree ClassTree::FromRecords(std::unique_ptr<std::byte[]> records, int count,
                                 const std::function<void(const NodeRecord&)>& placed) {
    ClassTree tree;
    tree.m_store->PlaceRecords(std::move(records), static_cast<std::size_t>(count), placed);
    // The constructor indexed an empty store, so the index is built anew once the records are
    // placed.
    tree.m_index = PositionIndex(*tree.m_store, count);
    return tree;
}

// The holder's branch size includes the holder itself: three nodes give 4 - 1 = 3, and an empty
// tree 1 - 1 = 0.
int ClassTree::NodeCount() const {
    return m_store->Links[kHolder].BranchSize - 1;
}

int ClassTree::RootCount() const {
    return m_store->Links[kHolder].ChildCount;
}

TreeNode ClassTree::Root(int row) const {
    return NodeWithId(m_store->Child(kHolder, row));
}

// Swaps in a fresh store instead of emptying the old one. A branch detached earlier therefore
// belongs to another store afterwards, and Insert refuses it.
void ClassTree::Clear() {
    ClassTree empty;
    Assign(std::move(empty));
}

// `other` leaves with the old nodes, which live on until its owner drops it. Only this tree's
// observer is told, and it hears of the selection even when none is set.
void ClassTree::Assign(ClassTree&& other) {
    m_observer->BeforeReset();
    SwapContents(other);
    m_observer->AfterReset();
    m_observer->SelectionChanged(Selected());
}

TreeNode ClassTree::AppendRoot(std::string_view caption, const NodeRecord& record) {
    return Append(kHolder, caption, record);
}

TreeNode ClassTree::AppendChild(TreeNode parent, std::string_view caption,
                                const NodeRecord& record) {
    return Append(HolderOf(parent), caption, record);
}

TreeNode ClassTree::NodeAt(int position) const {
    // With five nodes, position 5 throws "5 is outside 0 to 4". An empty tree has its own text,
    // since its range would read "0 to -1".
    if (position < 0 || position >= NodeCount())
        throw InvalidIndex(NodeCount() == 0 ? "the tree is empty"
                                            : std::to_string(position) + " is outside 0 to " +
                                                  std::to_string(NodeCount() - 1));
    return NodeWithId(m_index.NodeAt(position));
}

int ClassTree::PositionOf(TreeNode node) const {
    return m_index.PositionOf(node.m_id);
}

// The reverse of NodeWithId. The handle's store is not compared, so `parent` must be a node of
// this tree.
NodeId ClassTree::HolderOf(TreeNode parent) {
    return parent ? parent.m_id : kHolder;
}

TreeNode ClassTree::Append(NodeId parent, std::string_view caption, const NodeRecord& record) {
    NodeStore& store = *m_store;
    // Loading and importing append at the end of the tree, which the index
    // follows without walking up it.
    const bool atEnd = m_index.OpensForAppend(parent);

    // The level in the caller's record is ignored; the copy takes the parent's depth plus one.
    NodeRecord placed = record;
    placed.Level = store.Level(parent) + 1;
    const NodeId id = store.NewNode(placed);
    store.SetCaption(id, caption);
    const int row = store.Links[parent].ChildCount;
    m_observer->BeforeInsert(NodeWithId(parent), row);
    // The two paths tell the index at different times: an append at the end is reported once the
    // node is linked, any other insertion while the old links still stand.
    if (atEnd) {
        store.InsertChild(parent, row, id);
        m_index.AppendedAtEnd(id);
    } else {
        m_index.ChangesAt(parent, row);
        store.LinkBranch(id, parent, row);
    }
    m_observer->AfterInsert();
    return NodeWithId(id);
}

void ClassTree::CollapseIfChildless(NodeId node) {
    // A node left without children has no expand button and so is not expanded.
    NodeLinks& links = m_store->Links[node];
    if (node == kHolder || links.ChildCount > 0 || !links.Expanded) return;
    links.Expanded = false;
    m_observer->ExpansionChanged(NodeWithId(node), false);
}

// The returned DetachedBranch is a temporary, so its destructor frees the branch at the end of
// this statement.
void ClassTree::Delete(TreeNode node) {
    Detach(node);
}

DetachedBranch ClassTree::Detach(TreeNode node) {
    NodeStore& store = *m_store;
    const NodeId id = node.m_id;
    const NodeId parent = store.Links[id].Parent;
    const int row = store.Links[id].Row;
    const int siblings = store.Links[parent].ChildCount;

    // Must be asked before the branch is unlinked, because the answer comes from climbing parent
    // links.
    const bool selectionLost = m_selected != kNoNode && Selected().IsInBranchOf(node);
    NodeId newSelection = kNoNode;
    if (selectionLost) {
        // Rows still count the leaving node here. Of rows 0 to 2, removing row 1 selects the node
        // at row 2, and removing row 2 selects the one at row 1. A lone root leaves nothing
        // selected.
        if (row + 1 < siblings)
            newSelection = store.Child(parent, row + 1);
        else if (row > 0)
            newSelection = store.Child(parent, row - 1);
        else if (parent != kHolder)
            newSelection = parent;
        // An observer that asks for Selected() during the removal gets none rather than a node on
        // its way out.
        m_selected = kNoNode;
    }

    m_observer->BeforeRemove(NodeWithId(parent), row);
    m_index.ChangesAt(parent, row);
    store.UnlinkBranch(id);
    m_observer->AfterRemove();
    // Waits until AfterRemove, so the observer hears of the parent's collapse with the removal
    // complete.
    CollapseIfChildless(parent);

    if (selectionLost) {
        m_selected = newSelection;
        m_observer->SelectionChanged(Selected());
    }
    return DetachedBranch(m_store, id);
}

void ClassTree::Insert(TreeNode parent, int row, DetachedBranch branch) {
    // Ids are valid only within their own store. An empty or moved-from branch has no store and is
    // refused here too.
    if (branch.m_store != m_store) throw std::logic_error("branch of another tree");
    const NodeId holder = HolderOf(parent);
    // Taking the top out of `branch` keeps its destructor from freeing nodes that are now back in
    // the tree.
    const NodeId top = std::exchange(branch.m_top, kNoNode);
    m_observer->BeforeInsert(NodeWithId(holder), row);
    m_index.ChangesAt(holder, row);
    m_store->LinkBranch(top, holder, row);
    m_observer->AfterInsert();
    // The branch comes back with the expanded states it left with.
    m_observer->ExpansionChanged(NodeWithId(top), true);
}

void ClassTree::MoveTo(TreeNode node, TreeNode dest) {
    const NodeId newParent = HolderOf(dest);
    if (newParent != kHolder && NodeWithId(newParent).IsInBranchOf(node)) return;
    const std::vector<NodeLinks>& links = m_store->Links;
    // The row is counted as if the node had already left: under a parent with four children the
    // last row is 3 for one of them and 4 for a newcomer.
    const int lastRow =
        links[newParent].ChildCount - (newParent == links[node.m_id].Parent ? 1 : 0);
    // Does nothing when the node is already last under `dest`; the branch is still collapsed and
    // `dest` expanded below.
    MoveTo(node, dest, lastRow);
    SetExpandedInBranch(node, false);
    if (dest && !dest.Expanded()) {
        m_store->Links[dest.m_id].Expanded = true;
        m_observer->ExpansionChanged(dest, false);
    }
}

// `row` is the node's final place, counted without the node itself. Unlike the form above, this
// one does not check that `dest` lies outside the branch.
void ClassTree::MoveTo(TreeNode node, TreeNode dest, int row) {
    NodeStore& store = *m_store;
    const NodeId id = node.m_id;
    const NodeId newParent = HolderOf(dest);
    const NodeId oldParent = store.Links[id].Parent;
    const int oldRow = store.Links[id].Row;
    if (newParent == oldParent && row == oldRow) return;

    // The observer counts the destination row before the node leaves its place.
    const int observerRow = newParent == oldParent && row > oldRow ? row + 1 : row;
    // Moving row 1 to row 3 under the same parent is announced as 4, before the child now at row 4
    // or at the end; moving row 3 to row 1 stays 1.
    m_observer->BeforeMove(NodeWithId(oldParent), oldRow, NodeWithId(newParent), observerRow);
    // Positions change from the earlier of the two places.
    m_index.ChangesAt(oldParent, oldRow);
    // Takes the observer's row because the node is still linked at its old place, so both index
    // calls must come before the unlinking.
    m_index.ChangesAt(newParent, observerRow);
    store.UnlinkBranch(id);
    store.LinkBranch(id, newParent, row);
    // The node's level is still the old one here: going from depth 3 to a parent at depth 0 shifts
    // the whole branch by 0 + 1 - 3 = -2.
    ShiftLevels(node, store.Level(newParent) + 1 - store.Level(id));
    m_observer->AfterMove();
    CollapseIfChildless(oldParent);
}

// Records follow the depths, so exports print the tree the user sees.
void ClassTree::ShiftLevels(TreeNode node, int levelShift) {
    if (levelShift == 0) return;
    NodeStore& store = *m_store;
    ForEachInBranch(node, [&](TreeNode n) { store.Record(n.m_id).Level += levelShift; });
}

// Leaves the record's name alone; Rename changes both.
void ClassTree::SetCaption(TreeNode node, std::string_view caption) {
    m_store->SetCaption(node.m_id, caption);
    m_observer->NodeChanged(node);
}

void ClassTree::Rename(TreeNode node, std::string_view caption) {
    // Set before the caption, so the single NodeChanged sent by SetCaption finds both updated.
    m_store->Record(node.m_id).Name.Assign(caption);
    SetCaption(node, caption);
}

// Records are equal only when every byte is, level included, so the same class taken at two depths
// compares as different.
bool NodeContent::operator==(const NodeContent& other) const {
    return Caption == other.Caption &&
           std::memcmp(&Record, &other.Record, sizeof(NodeRecord)) == 0 &&
           UnitName == other.UnitName && Location() == other.Location();
}

void ClassTree::SetUnitName(TreeNode node, std::string_view unitName) {
    m_store->SetUnitName(node.m_id, unitName);
    m_observer->NodeChanged(node);
}

void ClassTree::SetLocation(TreeNode node, SourceLocation location) {
    m_store->SetLocation(node.m_id, location);
    m_observer->NodeChanged(node);
}

// Copies the text out of the store, so the result stays usable after the node is changed or freed.
NodeContent ClassTree::ContentOf(TreeNode node) const {
    const SourceLocation location = node.Location();
    return {std::string(node.Caption()), node.Record(), std::string(node.UnitName()),
            std::string(location.File), location.Line};
}

void ClassTree::SetContent(TreeNode node, const NodeContent& content) {
    NodeStore& store = *m_store;
    NodeRecord& stored = store.Record(node.m_id);
    // The content may have been taken at another depth, so the level is saved across the
    // overwrite.
    const std::int32_t level = stored.Level;
    stored = content.Record;
    stored.Level = level;
    // Calls the store's setters, not this class's own, so the observer gets one NodeChanged for
    // the whole content.
    store.SetCaption(node.m_id, content.Caption);
    store.SetUnitName(node.m_id, content.UnitName);
    store.SetLocation(node.m_id, content.Location());
    m_observer->NodeChanged(node);
}

void ClassTree::SetImage(TreeNode node, int image) {
    // Image indices are kept in eight bits, so only 0 to 255 survive the cast.
    m_store->Links[node.m_id].Image = static_cast<std::uint8_t>(image);
    m_observer->NodeChanged(node);
}

void ClassTree::SetSelectedImage(TreeNode node, int image) {
    m_store->Links[node.m_id].SelectedImage = static_cast<std::uint8_t>(image);
    m_observer->NodeChanged(node);
}

void ClassTree::SetEverySelectedImage(int image) {
    m_observer->BeforeReset();
    // One pass over the links, past the roots' holder, costs a load next to nothing.
    std::vector<NodeLinks>& links = m_store->Links;
    for (auto l = links.begin() + 1; l != links.end(); ++l)
        l->SelectedImage = static_cast<std::uint8_t>(image);
    m_observer->AfterReset();
}

// Childless nodes end up not expanded whichever state is asked for. The observer gets one notice
// for the branch, even if no state changed.
void ClassTree::SetExpandedInBranch(TreeNode node, bool expanded) {
    std::vector<NodeLinks>& links = m_store->Links;
    ForEachInBranch(node, [&](TreeNode n) {
        links[n.m_id].Expanded = expanded && links[n.m_id].ChildCount > 0;
    });
    m_observer->ExpansionChanged(node, true);
}

void ClassTree::Expand(TreeNode node, bool recurse) {
    NodeLinks& links = m_store->Links[node.m_id];
    if (recurse) {
        SetExpandedInBranch(node, true);
    } else if (links.ChildCount > 0 && !links.Expanded) {
        links.Expanded = true;
        m_observer->ExpansionChanged(node, false);
    }
}

// Only this node's flag changes, so nodes below keep their states and show them again on the next
// Expand.
void ClassTree::Collapse(TreeNode node) {
    NodeLinks& links = m_store->Links[node.m_id];
    if (!links.Expanded) return;
    links.Expanded = false;
    m_observer->ExpansionChanged(node, false);
}

// Walks the linked nodes only, so branches held by a DetachedBranch keep their states.
void ClassTree::FullExpand() {
    std::vector<NodeLinks>& links = m_store->Links;
    for (TreeNode n = FirstNode(); n; n = n.Next())
        links[n.m_id].Expanded = links[n.m_id].ChildCount > 0;
    m_observer->ExpansionChanged(nullptr, true);
}

void ClassTree::FullCollapse() {
    std::vector<NodeLinks>& links = m_store->Links;
    for (TreeNode n = FirstNode(); n; n = n.Next()) links[n.m_id].Expanded = false;
    m_observer->ExpansionChanged(nullptr, true);
}

// The id is stored before the notice, so an observer that selects the same node again from
// SelectionChanged returns at the test and does not loop.
void ClassTree::Select(TreeNode node) {
    const NodeId id = node ? node.m_id : kNoNode;
    if (id == m_selected) return;
    m_selected = id;
    m_observer->SelectionChanged(node);
}

}  // namespace core
