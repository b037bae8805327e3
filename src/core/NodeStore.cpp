#include "NodeStore.h"

#include <algorithm>

namespace core {

std::uint32_t SharedTexts::Number(std::string_view text) {
    const auto found = m_numbers.find(text);
    if (found != m_numbers.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(m_texts.size());
    m_numbers.emplace(m_texts.emplace_back(text), number);
    return number;
}

void NodeStore::PlaceRecords(std::unique_ptr<std::byte[]> records, std::size_t count,
                             const std::function<void(const NodeRecord&)>& placed) {
    m_loadedRecords = std::move(records);
    m_loadedCount = count;
    Links.resize(count + 1);

    // A record's parent is the nearest earlier record of a lower level: on
    // the path down to the previous record, the node one level above it.
    std::vector<NodeId> path;  // path[level]: the previous record's ancestor there
    for (NodeId id = 1; id <= static_cast<NodeId>(count); ++id) {
        NodeRecord& record = Record(id);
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
        Links[id].Parent = parent;
        Links[id].Row = Links[parent].ChildCount++;
        placed(record);
    }

    // Each list of children gets its slots, in order of the parents.
    std::uint32_t slot = 0;
    for (NodeLinks& l : Links) {
        l.FirstSlot = slot;
        slot += l.ChildCount;
    }
    Slots.resize(slot);
    m_usedSlots = slot;
    for (NodeId id = 1; id < Links.size(); ++id)
        Slots[Links[Links[id].Parent].FirstSlot + Links[id].Row] = id;
    // Later records lie in earlier records' branches only.
    for (NodeId id = static_cast<NodeId>(count); id >= 1; --id)
        Links[Links[id].Parent].BranchSize += Links[id].BranchSize;
}

NodeId NodeStore::NewNode(const NodeRecord& record) {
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

void NodeStore::FreeBranch(NodeId top) {
    std::vector<NodeId> branch;
    for (NodeId n = top; n != kNoNode; n = Next(n)) branch.push_back(n);
    for (NodeId id : branch) {
        NodeLinks& links = Links[id];
        std::fill_n(Slots.begin() + links.FirstSlot, links.ChildCount, kFreeSlot);
        m_usedSlots -= links.ChildCount;
        if (links.OwnCaption) Captions.erase(id);
        if (links.OwnUnitName) m_unitNames.erase(id);
        if (id < m_locations.size()) m_locations[id] = StoredLocation();
        links = NodeLinks();
        m_freeIds.push_back(id);
    }
    CompactSlotsIfSparse();
}

void NodeStore::SetCaption(NodeId id, std::string_view caption) {
    NodeLinks& links = Links[id];
    links.OwnCaption = caption != Record(id).Name.Text();
    if (links.OwnCaption)
        Captions[id] = caption;
    else
        Captions.erase(id);
}

void NodeStore::SetUnitName(NodeId id, std::string_view unitName) {
    NodeRecord& record = Record(id);
    record.UnitName.Assign(unitName);
    NodeLinks& links = Links[id];
    links.OwnUnitName = unitName != record.UnitName.Text();
    if (links.OwnUnitName)
        m_unitNames[id] = m_texts.Number(unitName);
    else
        m_unitNames.erase(id);
}

void NodeStore::SetLocation(NodeId id, SourceLocation location) {
    if (!location || location.Line <= 0) {
        if (id < m_locations.size()) m_locations[id] = StoredLocation();
        return;
    }
    if (m_locations.size() < Links.size()) m_locations.resize(Links.size());
    m_locations[id] = {m_texts.Number(location.File), location.Line};
}

void NodeStore::InsertChild(NodeId parent, int row, NodeId child) {
    NodeLinks& links = Links[parent];
    if (!HasRoomAfter(links)) {
        CompactSlotsIfSparse();
        if (!HasRoomAfter(links)) MoveToEnd(links);
    }
    const std::size_t end = links.FirstSlot + links.ChildCount;
    if (end == Slots.size()) Slots.push_back(kFreeSlot);
    const auto first = Slots.begin() + links.FirstSlot;
    std::copy_backward(first + row, first + links.ChildCount, first + links.ChildCount + 1);
    first[row] = child;
    ++links.ChildCount;
    ++m_usedSlots;
    Links[child].Parent = parent;
    RenumberRows(parent, row);
}

bool NodeStore::HasRoomAfter(const NodeLinks& links) const {
    // A node with no children may still name a slot past the end of compacted slots.
    const std::size_t end = links.FirstSlot + links.ChildCount;
    return end == Slots.size() || (end < Slots.size() && Slots[end] == kFreeSlot);
}

void NodeStore::MoveToEnd(NodeLinks& links) {
    // With room to grow, so that appending stays cheap.
    const std::size_t first = Slots.size();
    Slots.resize(first + std::max(1, 2 * links.ChildCount), kFreeSlot);
    std::copy_n(Slots.begin() + links.FirstSlot, links.ChildCount, Slots.begin() + first);
    std::fill_n(Slots.begin() + links.FirstSlot, links.ChildCount, kFreeSlot);
    links.FirstSlot = static_cast<std::uint32_t>(first);
}

void NodeStore::CompactSlotsIfSparse() {
    // Small arrays are left alone: packing them often would gain little.
    constexpr std::size_t kLeastSlotsToPack = 4096;
    const std::size_t freeSlots = Slots.size() - m_usedSlots;
    if (freeSlots < kLeastSlotsToPack || freeSlots <= m_usedSlots) return;
    // Each list lies in consecutive slots and starts with its row 0; packed in
    // order, no list is written over before it is read.
    std::size_t packed = 0;
    for (const NodeId child : Slots) {
        if (child == kFreeSlot) continue;
        const NodeLinks& links = Links[child];
        if (links.Row == 0) Links[links.Parent].FirstSlot = static_cast<std::uint32_t>(packed);
        Slots[packed++] = child;
    }
    Slots.resize(packed);
    Slots.shrink_to_fit();
}

void NodeStore::LinkBranch(NodeId top, NodeId holder, int row) {
    InsertChild(holder, row, top);
    GrowBranches(holder, Links[top].BranchSize);
}

void NodeStore::UnlinkBranch(NodeId top) {
    const NodeId parent = Links[top].Parent;
    GrowBranches(parent, -Links[top].BranchSize);
    RemoveChild(parent, Links[top].Row);
    Links[top].Parent = kNoNode;
}

void NodeStore::RemoveChild(NodeId parent, int row) {
    NodeLinks& links = Links[parent];
    const auto first = Slots.begin() + links.FirstSlot;
    std::copy(first + row + 1, first + links.ChildCount, first + row);
    first[--links.ChildCount] = kFreeSlot;
    --m_usedSlots;
    RenumberRows(parent, row);
}

void NodeStore::RenumberRows(NodeId parent, int fromRow) {
    const NodeLinks& links = Links[parent];
    for (int row = fromRow; row < links.ChildCount; ++row) Links[Child(parent, row)].Row = row;
}

void NodeStore::GrowBranches(NodeId node, int delta) {
    for (NodeId n = node; n != kNoNode; n = Links[n].Parent) Links[n].BranchSize += delta;
}

}  // namespace core
