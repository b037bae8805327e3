/*
 * Answers lookups from the numbered prefix where it reaches, and otherwise climbs or descends the
 * tree adding up branch sizes. That counting adds to m_lookupWork, by which NumberIfWorthIt
 * decides when to extend the prefix to the whole tree. Edits come in through ChangesAt, or through
 * OpensForAppend and then AppendedAtEnd with the node linked in between. Branches are open only
 * while the prefix covers the whole tree, so counting never meets a size of 0.
 */
#include "PositionIndex.h"

#include <algorithm>

#include "NodeStore.h"

namespace core {

namespace {

// The branch size of an open branch.
constexpr std::int32_t kOpen = 0;

}  // namespace

PositionIndex::PositionIndex(NodeStore& store, int count)
    : m_store(&store), m_numberedPrefix(count), m_listedFrom(count) {}

int PositionIndex::NodeCount() const {
    return m_store->Links[kHolder].BranchSize - 1;
}

NodeId PositionIndex::NodeAt(int position) const {
    // After NumberIfWorthIt has run, the prefix covers the position and the line below holds for
    // it too. With m_listedFrom 3, position 2 is id 3 and position 5 is m_order[2].
    if (position >= m_numberedPrefix && !NumberIfWorthIt()) return FindNode(position);
    return position < m_listedFrom ? static_cast<NodeId>(position + 1)
                                   : m_order[position - m_listedFrom];
}

int PositionIndex::PositionOf(NodeId id) const {
    if (!IsNumbered(id) && !NumberIfWorthIt()) return CountPosition(id);
    return NumberedPosition(id);
}

void PositionIndex::ChangesAt(NodeId holder, int row) {
    // PlaceUnder needs real sizes: for an open branch EndOfBranch would add 0 and give the node's
    // own position, not the one after its branch.
    CloseBranchesBelow(kHolder);
    ChangesFrom(PlaceUnder(holder, row));
}

bool PositionIndex::OpensForAppend(NodeId parent) {
    if (m_numberedPrefix != NodeCount()) return false;
    if (parent != kHolder) {
        const std::int32_t size = m_store->Links[parent].BranchSize;
        // The parent's branch must end the tree. In a tree of five nodes, position 2 with size 3
        // does; with size 2 another node follows, and the new one would land before it.
        if (size != kOpen && NumberedPosition(parent) + size != NodeCount()) return false;
    }
    OpenBranchesTo(parent);
    return true;
}

void PositionIndex::AppendedAtEnd(NodeId id) {
    m_store->Links[id].BranchSize = kOpen;
    ++m_store->Links[kHolder].BranchSize;
    const int position = m_numberedPrefix;
    // The id-less-one rule grows only while nothing is listed and the new id continues it: id 4 at
    // position 3 needs no entry. Otherwise the node is listed, after entries left beyond the
    // prefix are dropped.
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

// Open branches are the last node's and those above it, so they are found by
// walking up from the last node; all of them are open or none is.
void PositionIndex::CloseBranchesBelow(NodeId stop) {
    if (m_numberedPrefix != NodeCount() || NodeCount() == 0) return;
    std::vector<NodeLinks>& links = m_store->Links;
    for (NodeId n = NodeAt(NodeCount() - 1); n != stop && links[n].BranchSize == kOpen;
         n = links[n].Parent)
        links[n].BranchSize = NodeCount() - NumberedPosition(n);
}

void PositionIndex::OpenBranchesTo(NodeId parent) {
    // Branches below `parent` no longer end the tree once the new node follows them, so their
    // sizes are fixed now, while the node count is still the old one.
    CloseBranchesBelow(parent);
    std::vector<NodeLinks>& links = m_store->Links;
    for (NodeId n = parent; n != kHolder && links[n].BranchSize != kOpen; n = links[n].Parent)
        links[n].BranchSize = kOpen;
}

void PositionIndex::ChangesFrom(int position) {
    m_numberedPrefix = std::min(m_numberedPrefix, position);
    m_listedFrom = std::min(m_listedFrom, m_numberedPrefix);
    m_lookupWork = 0;
}

bool PositionIndex::IsNumbered(NodeId id) const {
    if (id == kHolder) return true;
    if (id <= static_cast<NodeId>(m_listedFrom)) return true;
    if (id >= m_positions.size()) return false;
    const int position = m_positions[id];
    // Cutting the prefix leaves old entries in m_positions, so one counts only if it is in the
    // listed range and m_order still names this id there.
    return position >= m_listedFrom && position < m_numberedPrefix &&
           m_order[position - m_listedFrom] == id;
}

int PositionIndex::NumberedPosition(NodeId id) const {
    if (id == kHolder) return -1;
    return id <= static_cast<NodeId>(m_listedFrom) ? static_cast<int>(id - 1) : m_positions[id];
}

int PositionIndex::PositionOrPrefix(NodeId id) const {
    return IsNumbered(id) ? NumberedPosition(id) : m_numberedPrefix;
}

int PositionIndex::EndOfBranch(NodeId id) const {
    if (id == kHolder) return NodeCount();
    return IsNumbered(id) ? NumberedPosition(id) + m_store->Links[id].BranchSize : m_numberedPrefix;
}

int PositionIndex::PlaceUnder(NodeId holder, int row) const {
    return row < m_store->Links[holder].ChildCount ? PositionOrPrefix(m_store->Child(holder, row))
                                                   : EndOfBranch(holder);
}

bool PositionIndex::NumberIfWorthIt() const {
    // With 1000 nodes and a prefix of 400, lookups must take 600 steps before the remaining 600
    // nodes are numbered.
    if (m_lookupWork < NodeCount() - m_numberedPrefix) return false;
    const NodeId last = m_numberedPrefix == 0 ? kHolder : NodeAt(m_numberedPrefix - 1);
    m_order.resize(m_numberedPrefix - m_listedFrom);
    m_positions.resize(m_store->Links.size());
    for (NodeId n = m_store->Next(last); n != kNoNode; n = m_store->Next(n)) {
        m_positions[n] = m_listedFrom + static_cast<std::int32_t>(m_order.size());
        m_order.push_back(n);
    }
    m_numberedPrefix = NodeCount();
    return true;
}

// A node stands one after its parent and after the branches of its earlier
// siblings; those are summed from whichever end of the list is nearer.
int PositionIndex::CountPosition(NodeId node) const {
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
            // A parent of size 11 has 10 nodes below it. For row 3 of 4 with a branch of size 4, 6
            // come before, so the node stands 7 after its parent.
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
NodeId PositionIndex::FindNode(int position) const {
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
            // For offset 5 among roots of sizes 3 and 4, the last branch starts at 7 - 4 = 3. The
            // search goes on inside it at offset 5 - 4 = 1, its root taking one place.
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

}  // namespace core
