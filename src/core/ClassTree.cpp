#include "ClassTree.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "Error.h"

namespace core {

namespace {

TreeObserver g_noObserver;

// The parent of the roots' holder and of the top of a detached branch.
constexpr NodeId kNoNode = 0xFFFFFFFF;
// A slot that holds no child; any node may take it.
constexpr NodeId kFreeSlot = 0xFFFFFFFF;
// The roots' holder: every node has a parent inside the store.
constexpr NodeId kHolder = 0;
// The branch size of an open branch (see ClassTree::AppendsAtEnd).
constexpr std::int32_t kOpen = 0;

// Records added after loading are kept in blocks of this many, so that a
// record never moves while its node exists.
constexpr std::size_t kRecordBlock = 4096;

}  // namespace

// Everything about a node but its record, 24 bytes.
struct NodeLinks {
    NodeId Parent = kNoNode;
    std::int32_t Row = 0;
    // Itself and every node below it; positions are counted from these.
    std::int32_t BranchSize = 1;
    // Its children are Slots[FirstSlot] .. Slots[FirstSlot + ChildCount - 1].
    std::uint32_t FirstSlot = 0;
    std::int32_t ChildCount = 0;
    std::uint8_t Image = 0;
    std::uint8_t SelectedImage = 0;
    bool Expanded = false;
    // Its caption differs from the record's name and is in NodeStore::Captions.
    bool OwnCaption = false;
};

// The nodes of one tree, numbered by NodeId: records in large blocks (a loaded
// file's records stay the block they were inflated into), links in one array,
// and every list of children in one array of slots. The roots' holder is node
// 0 and has no record. A deleted node's number is used again.
class NodeStore {
  public:
    NodeStore() : Links(1) {}

    std::vector<NodeLinks> Links;
    std::vector<NodeId> Slots;
    // Captions that differ from their record's name, which for loaded trees
    // is none: a million captions cost no extra memory.
    std::unordered_map<NodeId, std::string> Captions;

    void AdoptRecords(std::unique_ptr<std::byte[]> records, std::size_t count) {
        m_loadedRecords = std::move(records);
        m_loadedCount = count;
        Links.resize(count + 1);
    }

    const NodeRecord& Record(NodeId id) const {
        const std::size_t index = id - 1;
        // The bytes were written as records; a block of bytes may hold them.
        if (index < m_loadedCount)
            return reinterpret_cast<const NodeRecord*>(m_loadedRecords.get())[index];
        const std::size_t added = index - m_loadedCount;
        return m_addedRecords[added / kRecordBlock][added % kRecordBlock];
    }
    NodeRecord& Record(NodeId id) {
        return const_cast<NodeRecord&>(std::as_const(*this).Record(id));
    }
    int Level(NodeId id) const { return id == kHolder ? -1 : Record(id).Level; }

    std::string_view Caption(NodeId id) const {
        return Links[id].OwnCaption ? std::string_view(Captions.find(id)->second)
                                    : Record(id).Name.Text();
    }

    NodeId Child(NodeId parent, int row) const { return Slots[Links[parent].FirstSlot + row]; }

    NodeId NextOutsideBranch(NodeId id) const {
        for (NodeId n = id; Links[n].Parent != kNoNode; n = Links[n].Parent) {
            const NodeId parent = Links[n].Parent;
            if (Links[n].Row + 1 < Links[parent].ChildCount) return Child(parent, Links[n].Row + 1);
        }
        return kHolder;
    }
    NodeId Next(NodeId id) const {
        return Links[id].ChildCount > 0 ? Child(id, 0) : NextOutsideBranch(id);
    }

    NodeId NewNode(const NodeRecord& record) {
        NodeId id;
        if (!m_freeIds.empty()) {
            id = m_freeIds.back();
            m_freeIds.pop_back();
            Links[id] = NodeLinks();
        } else {
            id = static_cast<NodeId>(Links.size());
            if (id - 1 - m_loadedCount == m_addedRecords.size() * kRecordBlock)
                m_addedRecords.push_back(std::make_unique<NodeRecord[]>(kRecordBlock));
            Links.emplace_back();
        }
        Record(id) = record;
        return id;
    }

    // Frees the node and its whole branch, whose top is out of the tree.
    void FreeBranch(NodeId top) {
        std::vector<NodeId> branch;
        for (NodeId n = top; n != kHolder; n = Next(n)) branch.push_back(n);
        for (NodeId id : branch) {
            NodeLinks& links = Links[id];
            std::fill_n(Slots.begin() + links.FirstSlot, links.ChildCount, kFreeSlot);
            if (links.OwnCaption) Captions.erase(id);
            links = NodeLinks();
            m_freeIds.push_back(id);
        }
    }

    void SetCaption(NodeId id, std::string_view caption) {
        NodeLinks& links = Links[id];
        links.OwnCaption = caption != Record(id).Name.Text();
        if (links.OwnCaption)
            Captions[id] = caption;
        else
            Captions.erase(id);
    }

    void InsertChild(NodeId parent, int row, NodeId child) {
        NodeLinks& links = Links[parent];
        std::size_t end = links.FirstSlot + links.ChildCount;
        if (end < Slots.size() && Slots[end] != kFreeSlot) {
            // The slot after the list is taken: the list moves to the end
            // with room to grow, so appending stays cheap.
            const std::size_t first = Slots.size();
            Slots.resize(first + std::max(1, 2 * links.ChildCount), kFreeSlot);
            std::copy_n(Slots.begin() + links.FirstSlot, links.ChildCount, Slots.begin() + first);
            std::fill_n(Slots.begin() + links.FirstSlot, links.ChildCount, kFreeSlot);
            links.FirstSlot = static_cast<std::uint32_t>(first);
            end = first + links.ChildCount;
        }
        if (end == Slots.size()) Slots.push_back(kFreeSlot);
        const auto first = Slots.begin() + links.FirstSlot;
        std::copy_backward(first + row, first + links.ChildCount, first + links.ChildCount + 1);
        first[row] = child;
        ++links.ChildCount;
        RenumberRows(parent, row);
    }

    void RemoveChild(NodeId parent, int row) {
        NodeLinks& links = Links[parent];
        const auto first = Slots.begin() + links.FirstSlot;
        std::copy(first + row + 1, first + links.ChildCount, first + row);
        first[--links.ChildCount] = kFreeSlot;
        RenumberRows(parent, row);
    }

  private:
    void RenumberRows(NodeId parent, int fromRow) {
        const NodeLinks& links = Links[parent];
        for (int row = fromRow; row < links.ChildCount; ++row) Links[Child(parent, row)].Row = row;
    }

    std::unique_ptr<std::byte[]> m_loadedRecords;
    std::size_t m_loadedCount = 0;
    std::vector<std::unique_ptr<NodeRecord[]>> m_addedRecords;
    std::vector<NodeId> m_freeIds;
};

std::string_view TreeNode::Caption() const {
    return m_store->Caption(m_id);
}
const NodeRecord& TreeNode::Record() const {
    return m_store->Record(m_id);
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

TreeNode TreeNode::Child(int row) const {
    return {m_store, m_store->Child(m_id, row)};
}

TreeNode TreeNode::Next() const {
    return Named(m_store, m_store->Next(m_id));
}

TreeNode TreeNode::NextOutsideBranch() const {
    return Named(m_store, m_store->NextOutsideBranch(m_id));
}

bool TreeNode::IsInBranchOf(TreeNode ancestor) const {
    if (!ancestor || ancestor.m_store != m_store) return false;
    for (NodeId n = m_id; n != kNoNode; n = m_store->Links[n].Parent)
        if (n == ancestor.m_id) return true;
    return false;
}

DetachedBranch::DetachedBranch(DetachedBranch&& other) noexcept
    : m_store(std::move(other.m_store)), m_top(std::exchange(other.m_top, 0)) {}

DetachedBranch& DetachedBranch::operator=(DetachedBranch&& other) noexcept {
    if (this != &other) {
        DetachedBranch dropped(std::move(*this));
        m_store = std::move(other.m_store);
        m_top = std::exchange(other.m_top, 0);
    }
    return *this;
}

DetachedBranch::~DetachedBranch() {
    if (m_top) m_store->FreeBranch(m_top);
}

TreeNode DetachedBranch::Top() const {
    return TreeNode::Named(m_store.get(), m_top);
}

ClassTree::ClassTree() : m_store(std::make_shared<NodeStore>()), m_observer(&g_noObserver) {}

ClassTree::~ClassTree() = default;

ClassTree::ClassTree(ClassTree&& other) : ClassTree() {
    SwapContents(other);
}

// The numbering goes with the nodes it numbers.
void ClassTree::SwapContents(ClassTree& other) {
    std::swap(m_store, other.m_store);
    std::swap(m_selected, other.m_selected);
    std::swap(m_numberedPrefix, other.m_numberedPrefix);
    std::swap(m_listedFrom, other.m_listedFrom);
    std::swap(m_order, other.m_order);
    std::swap(m_positions, other.m_positions);
    std::swap(m_lookupWork, other.m_lookupWork);
}

ClassTree ClassTree::FromRecords(std::unique_ptr<std::byte[]> records, int count, int selectedImage,
                                 const std::function<void(const NodeRecord&)>& placed) {
    ClassTree tree;
    NodeStore& store = *tree.m_store;
    store.AdoptRecords(std::move(records), static_cast<std::size_t>(count));
    std::vector<NodeLinks>& links = store.Links;

    // A record's parent is the nearest earlier record of a lower level: on
    // the path down to the previous record, the node one level above it.
    std::vector<NodeId> path;  // path[level]: the previous record's ancestor there
    for (NodeId id = 1; id <= static_cast<NodeId>(count); ++id) {
        NodeRecord& record = store.Record(id);
        const int previousLevel = static_cast<int>(path.size()) - 1;
        const int level = record.Level > 0 && previousLevel >= 0
                              ? std::min(previousLevel, record.Level - 1) + 1
                              : 0;
        const NodeId parent = level > 0 ? path[level - 1] : kHolder;
        // The record keeps the depth the node really has: a file cannot make the
        // exports indent by a level no tree holds (2^31 levels is gigabytes of blanks).
        record.Level = level;
        path.resize(level + 1);
        path[level] = id;
        links[id].Parent = parent;
        links[id].Row = links[parent].ChildCount++;
        links[id].SelectedImage = static_cast<std::uint8_t>(selectedImage);
        placed(record);
    }

    // Each list of children gets its slots, in order of the parents.
    std::uint32_t slot = 0;
    for (NodeLinks& l : links) {
        l.FirstSlot = slot;
        slot += l.ChildCount;
    }
    store.Slots.resize(slot);
    for (NodeId id = 1; id < links.size(); ++id)
        store.Slots[links[links[id].Parent].FirstSlot + links[id].Row] = id;
    // Later records lie in earlier records' branches only.
    for (NodeId id = static_cast<NodeId>(count); id >= 1; --id)
        links[links[id].Parent].BranchSize += links[id].BranchSize;
    tree.m_numberedPrefix = tree.m_listedFrom = count;
    return tree;
}

int ClassTree::NodeCount() const {
    return m_store->Links[kHolder].BranchSize - 1;
}

int ClassTree::RootCount() const {
    return m_store->Links[kHolder].ChildCount;
}

TreeNode ClassTree::Root(int row) const {
    return Handle(m_store->Child(kHolder, row));
}

void ClassTree::Clear() {
    ClassTree empty;
    Assign(std::move(empty));
}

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

TreeNode ClassTree::Append(NodeId parent, std::string_view caption, const NodeRecord& record) {
    NodeStore& store = *m_store;
    // Loading and importing append at the end of the tree, where the new
    // node's number is its position and its branch is left open.
    const bool atEnd = AppendsAtEnd(parent);
    if (atEnd) OpenBranchesTo(parent);

    NodeRecord placed = record;
    placed.Level = store.Level(parent) + 1;
    const NodeId id = store.NewNode(placed);
    store.SetCaption(id, caption);
    m_observer->BeforeInsert(ObserverParent(parent), store.Links[parent].ChildCount);
    if (!atEnd) {
        CloseBranchesBelow(kHolder);
        PositionsChangeFrom(EndOfBranch(parent));
    }
    store.Links[id].Parent = parent;
    store.InsertChild(parent, store.Links[parent].ChildCount, id);
    if (atEnd) {
        store.Links[id].BranchSize = kOpen;
        ++store.Links[kHolder].BranchSize;
        NumberAtEnd(id);
    } else {
        GrowBranches(parent, 1);
    }
    m_observer->AfterInsert();
    return Handle(id);
}

void ClassTree::NumberAtEnd(NodeId id) {
    const int position = m_numberedPrefix;
    if (m_listedFrom == position && id == static_cast<NodeId>(position + 1)) {
        ++m_listedFrom;
    } else {
        m_order.resize(position - m_listedFrom);
        m_order.push_back(id);
        if (m_positions.size() <= id) m_positions.resize(m_store->Links.size());
        m_positions[id] = position;
    }
    m_numberedPrefix = position + 1;
}

bool ClassTree::AppendsAtEnd(NodeId parent) const {
    if (m_numberedPrefix != NodeCount()) return false;
    if (parent == kHolder) return true;
    const std::int32_t size = m_store->Links[parent].BranchSize;
    return size == kOpen || NumberedPosition(parent) + size == NodeCount();
}

// Open branches are the last node's and those above it, so they are found by
// walking up from the last node; all of them are open or none is.
void ClassTree::CloseBranchesBelow(NodeId stop) {
    if (m_numberedPrefix != NodeCount() || NodeCount() == 0) return;
    std::vector<NodeLinks>& links = m_store->Links;
    for (NodeId n = NodeAt(NodeCount() - 1).m_id; n != stop && links[n].BranchSize == kOpen;
         n = links[n].Parent)
        links[n].BranchSize = NodeCount() - NumberedPosition(n);
}

void ClassTree::OpenBranchesTo(NodeId parent) {
    CloseBranchesBelow(parent);
    std::vector<NodeLinks>& links = m_store->Links;
    for (NodeId n = parent; n != kHolder && links[n].BranchSize != kOpen; n = links[n].Parent)
        links[n].BranchSize = kOpen;
}

void ClassTree::PositionsChangeFrom(int position) {
    m_numberedPrefix = std::min(m_numberedPrefix, position);
    m_listedFrom = std::min(m_listedFrom, m_numberedPrefix);
    m_lookupWork = 0;
}

bool ClassTree::IsNumbered(NodeId id) const {
    if (id == kHolder) return true;
    if (id <= static_cast<NodeId>(m_listedFrom)) return true;
    if (id >= m_positions.size()) return false;
    const int position = m_positions[id];
    return position >= m_listedFrom && position < m_numberedPrefix &&
           m_order[position - m_listedFrom] == id;
}

int ClassTree::NumberedPosition(NodeId id) const {
    if (id == kHolder) return -1;
    return id <= static_cast<NodeId>(m_listedFrom) ? static_cast<int>(id - 1) : m_positions[id];
}

int ClassTree::PositionOrPrefix(NodeId id) const {
    return IsNumbered(id) ? NumberedPosition(id) : m_numberedPrefix;
}

int ClassTree::EndOfBranch(NodeId id) const {
    if (id == kHolder) return NodeCount();
    return IsNumbered(id) ? NumberedPosition(id) + m_store->Links[id].BranchSize : m_numberedPrefix;
}

int ClassTree::PlaceUnder(NodeId holder, int row) const {
    return row < m_store->Links[holder].ChildCount ? PositionOrPrefix(m_store->Child(holder, row))
                                                   : EndOfBranch(holder);
}

TreeNode ClassTree::NodeAt(int position) const {
    if (position < 0 || position >= NodeCount())
        throw InvalidIndex(NodeCount() == 0 ? "the tree is empty"
                                            : std::to_string(position) + " is outside 0 to " +
                                                  std::to_string(NodeCount() - 1));
    if (position >= m_numberedPrefix && !NumberIfWorthIt()) return Handle(FindNode(position));
    return Handle(position < m_listedFrom ? static_cast<NodeId>(position + 1)
                                          : m_order[position - m_listedFrom]);
}

int ClassTree::PositionOf(TreeNode node) const {
    if (!IsNumbered(node.m_id) && !NumberIfWorthIt()) return CountPosition(node.m_id);
    return NumberedPosition(node.m_id);
}

bool ClassTree::NumberIfWorthIt() const {
    if (m_lookupWork < NodeCount() - m_numberedPrefix) return false;
    const NodeId last = m_numberedPrefix == 0 ? kHolder : NodeAt(m_numberedPrefix - 1).m_id;
    m_order.resize(m_numberedPrefix - m_listedFrom);
    m_positions.resize(m_store->Links.size());
    for (NodeId n = m_store->Next(last); n != kHolder; n = m_store->Next(n)) {
        m_positions[n] = m_listedFrom + static_cast<std::int32_t>(m_order.size());
        m_order.push_back(n);
    }
    m_numberedPrefix = NodeCount();
    return true;
}

// A node stands one after its parent and after the branches of its earlier
// siblings; those are summed from whichever end of the list is nearer.
int ClassTree::CountPosition(NodeId node) const {
    const NodeStore& store = *m_store;
    int offset = 0;
    NodeId n = node;
    for (; !IsNumbered(n); n = store.Links[n].Parent) {
        const NodeId parent = store.Links[n].Parent;
        const int row = store.Links[n].Row;
        const int count = store.Links[parent].ChildCount;
        int before = 0;
        if (row <= count / 2) {
            for (int r = 0; r < row; ++r) before += store.Links[store.Child(parent, r)].BranchSize;
        } else {
            before = store.Links[parent].BranchSize - 1;
            for (int r = row; r < count; ++r)
                before -= store.Links[store.Child(parent, r)].BranchSize;
        }
        offset += 1 + before;
        m_lookupWork += 1 + std::min(row, count - row);
    }
    return NumberedPosition(n) + offset;
}

// Descends from the top into the child whose branch holds the position,
// scanning each list of children from the nearer end.
NodeId ClassTree::FindNode(int position) const {
    const NodeStore& store = *m_store;
    auto size = [&](NodeId parent, int row) {
        return store.Links[store.Child(parent, row)].BranchSize;
    };
    NodeId holder = kHolder;
    int offset = position;  // among the nodes below holder, from 0
    for (;;) {
        const int below = store.Links[holder].BranchSize - 1;
        int row = 0;
        int start = 0;  // offset of the branch at `row`
        if (offset < below / 2) {
            while (start + size(holder, row) <= offset) start += size(holder, row++);
        } else {
            row = store.Links[holder].ChildCount - 1;
            start = below - size(holder, row);
            while (start > offset) start -= size(holder, --row);
        }
        m_lookupWork += 1 + std::min(row, store.Links[holder].ChildCount - row);
        const NodeId child = store.Child(holder, row);
        if (start == offset) return child;
        holder = child;
        offset -= start + 1;
    }
}

void ClassTree::GrowBranches(NodeId node, int delta) {
    std::vector<NodeLinks>& links = m_store->Links;
    for (NodeId n = node; n != kNoNode; n = links[n].Parent) links[n].BranchSize += delta;
}

void ClassTree::CollapseIfChildless(NodeId node) {
    // A node left without children has no expand button and so is not expanded.
    NodeLinks& links = m_store->Links[node];
    if (node == kHolder || links.ChildCount > 0 || !links.Expanded) return;
    links.Expanded = false;
    m_observer->ExpansionChanged(Handle(node), false);
}

void ClassTree::Delete(TreeNode node) {
    Detach(node);
}

DetachedBranch ClassTree::Detach(TreeNode node) {
    NodeStore& store = *m_store;
    const NodeId id = node.m_id;
    const NodeId parent = store.Links[id].Parent;
    const int row = store.Links[id].Row;
    const int siblings = store.Links[parent].ChildCount;

    const bool selectionLost = m_selected && Selected().IsInBranchOf(node);
    NodeId newSelection = 0;
    if (selectionLost) {
        if (row + 1 < siblings)
            newSelection = store.Child(parent, row + 1);
        else if (row > 0)
            newSelection = store.Child(parent, row - 1);
        else
            newSelection = parent;
        m_selected = 0;
    }

    m_observer->BeforeRemove(ObserverParent(parent), row);
    CloseBranchesBelow(kHolder);
    PositionsChangeFrom(PositionOrPrefix(id));
    GrowBranches(parent, -store.Links[id].BranchSize);
    store.RemoveChild(parent, row);
    // Outside the tree the branch ends at its own top.
    store.Links[id].Parent = kNoNode;
    m_observer->AfterRemove();
    CollapseIfChildless(parent);

    if (selectionLost) {
        m_selected = newSelection;
        m_observer->SelectionChanged(Selected());
    }
    return DetachedBranch(m_store, id);
}

void ClassTree::Insert(TreeNode parent, int row, DetachedBranch branch) {
    if (branch.m_store != m_store) throw std::logic_error("branch of another tree");
    NodeStore& store = *m_store;
    const NodeId holder = HolderOf(parent);
    const NodeId top = std::exchange(branch.m_top, 0);
    m_observer->BeforeInsert(ObserverParent(holder), row);
    CloseBranchesBelow(kHolder);
    PositionsChangeFrom(PlaceUnder(holder, row));
    store.Links[top].Parent = holder;
    store.InsertChild(holder, row, top);
    GrowBranches(holder, store.Links[top].BranchSize);
    m_observer->AfterInsert();
    // The branch comes back with the expanded states it left with.
    m_observer->ExpansionChanged(Handle(top), true);
}

void ClassTree::MoveTo(TreeNode node, TreeNode dest) {
    const NodeId newParent = HolderOf(dest);
    if (newParent != kHolder && Handle(newParent).IsInBranchOf(node)) return;
    const std::vector<NodeLinks>& links = m_store->Links;
    const int lastRow =
        links[newParent].ChildCount - (newParent == links[node.m_id].Parent ? 1 : 0);
    MoveTo(node, dest, lastRow);
    SetExpandedInBranch(node, false);
    if (dest && !dest.Expanded()) {
        m_store->Links[dest.m_id].Expanded = true;
        m_observer->ExpansionChanged(dest, false);
    }
}

void ClassTree::MoveTo(TreeNode node, TreeNode dest, int row) {
    NodeStore& store = *m_store;
    const NodeId id = node.m_id;
    const NodeId newParent = HolderOf(dest);
    const NodeId oldParent = store.Links[id].Parent;
    const int oldRow = store.Links[id].Row;
    if (newParent == oldParent && row == oldRow) return;

    // The observer counts the destination row before the node leaves its place.
    const int observerRow = newParent == oldParent && row > oldRow ? row + 1 : row;
    m_observer->BeforeMove(ObserverParent(oldParent), oldRow, ObserverParent(newParent),
                           observerRow);
    CloseBranchesBelow(kHolder);
    PositionsChangeFrom(std::min(PositionOrPrefix(id), PlaceUnder(newParent, observerRow)));
    const int size = store.Links[id].BranchSize;
    store.RemoveChild(oldParent, oldRow);
    GrowBranches(oldParent, -size);
    store.Links[id].Parent = newParent;
    store.InsertChild(newParent, row, id);
    GrowBranches(newParent, size);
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

void ClassTree::SetCaption(TreeNode node, std::string_view caption) {
    m_store->SetCaption(node.m_id, caption);
    m_observer->NodeChanged(node);
}

void ClassTree::Rename(TreeNode node, std::string_view caption) {
    m_store->Record(node.m_id).Name.Assign(caption);
    SetCaption(node, caption);
}

void ClassTree::SetRecord(TreeNode node, const NodeRecord& record) {
    NodeStore& store = *m_store;
    const std::string caption(node.Caption());
    NodeRecord& stored = store.Record(node.m_id);
    const std::int32_t level = stored.Level;
    stored = record;
    stored.Level = level;
    store.SetCaption(node.m_id, caption);
    m_observer->NodeChanged(node);
}

void ClassTree::SetImage(TreeNode node, int image) {
    m_store->Links[node.m_id].Image = static_cast<std::uint8_t>(image);
    m_observer->NodeChanged(node);
}

void ClassTree::SetSelectedImage(TreeNode node, int image) {
    m_store->Links[node.m_id].SelectedImage = static_cast<std::uint8_t>(image);
    m_observer->NodeChanged(node);
}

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

void ClassTree::Collapse(TreeNode node) {
    NodeLinks& links = m_store->Links[node.m_id];
    if (!links.Expanded) return;
    links.Expanded = false;
    m_observer->ExpansionChanged(node, false);
}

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

void ClassTree::Select(TreeNode node) {
    const NodeId id = node ? node.m_id : 0;
    if (id == m_selected) return;
    m_selected = id;
    m_observer->SelectionChanged(node);
}

}  // namespace core
