#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NodeId.h"
#include "NodeRecord.h"
#include "SourceLocation.h"

namespace core {

// The roots' holder: every node in the tree has a parent inside the store.
constexpr NodeId kHolder = 0;

// A slot that holds no child; any list of children may grow into it. No
// node's number reaches it.
constexpr NodeId kFreeSlot = 0xFFFFFFFE;

// Everything about a node but its record, 24 bytes.
struct NodeLinks {
    NodeId Parent = kNoNode;
    std::int32_t Row = 0;
    // Itself and every node below it; positions are counted from these. A
    // PositionIndex may leave it open (0) for a branch that ends with the tree.
    std::int32_t BranchSize = 1;
    // Its children are Slots[FirstSlot] .. Slots[FirstSlot + ChildCount - 1].
    std::uint32_t FirstSlot = 0;
    std::int32_t ChildCount = 0;
    std::uint8_t Image = 0;
    std::uint8_t SelectedImage = 0;
    bool Expanded : 1 = false;
    // Its caption differs from the record's name and is in NodeStore::Captions.
    bool OwnCaption : 1 = false;
    // Its whole unit name is longer than the record's and is in NodeStore's table.
    bool OwnUnitName : 1 = false;
};

static_assert(sizeof(NodeLinks) == 24);

// Texts that many nodes share, such as unit names and source paths, each held
// once and named by a number.
class SharedTexts {
  public:
    std::uint32_t Number(std::string_view text);
    std::string_view Text(std::uint32_t number) const { return m_texts[number]; }

  private:
    // A deque never moves its strings, so the views that key the numbers stay valid.
    std::deque<std::string> m_texts;
    std::unordered_map<std::string_view, std::uint32_t> m_numbers;
};

// The nodes of one tree, numbered by NodeId: records in large blocks (a loaded
// file's records stay the block they were inflated into), links in one array,
// and every list of children in one array of slots. The roots' holder is node
// 0 and has no record. A deleted node's number is used again; the slots that
// lists leave behind are reclaimed once they are most of the array.
class NodeStore {
  public:
    NodeStore() : Links(1) {}

    std::vector<NodeLinks> Links;
    std::vector<NodeId> Slots;
    // Captions that differ from their record's name, which for loaded trees
    // is none: a million captions cost no extra memory.
    std::unordered_map<NodeId, std::string> Captions;

    // Makes the `count` records that `records` holds as a file stores them,
    // in pre-order, nodes 1 .. count of an empty store, each placed under the
    // nearest earlier record of a lower level (a root when there is none) and
    // given the level it gets there. The block becomes the store's own
    // records. `placed` is called for each record as it is placed.
    void PlaceRecords(std::unique_ptr<std::byte[]> records, std::size_t count,
                      const std::function<void(const NodeRecord&)>& placed);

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
    // The whole unit name; the record holds its first 16 bytes.
    std::string_view UnitName(NodeId id) const {
        return Links[id].OwnUnitName ? m_texts.Text(m_unitNames.find(id)->second)
                                     : Record(id).UnitName.Text();
    }
    SourceLocation Location(NodeId id) const {
        if (id >= m_locations.size() || m_locations[id].Line == 0) return {};
        return {m_texts.Text(m_locations[id].File), m_locations[id].Line};
    }

    NodeId Child(NodeId parent, int row) const { return Slots[Links[parent].FirstSlot + row]; }

    // kNoNode after the last node of the tree, or of a branch out of it.
    NodeId NextOutsideBranch(NodeId id) const {
        for (NodeId n = id; Links[n].Parent != kNoNode; n = Links[n].Parent) {
            const NodeId parent = Links[n].Parent;
            if (Links[n].Row + 1 < Links[parent].ChildCount) return Child(parent, Links[n].Row + 1);
        }
        return kNoNode;
    }
    NodeId Next(NodeId id) const {
        return Links[id].ChildCount > 0 ? Child(id, 0) : NextOutsideBranch(id);
    }

    // A node outside the tree, with the record and no children.
    NodeId NewNode(const NodeRecord& record);
    // Frees the node and its whole branch, whose top is out of the tree.
    void FreeBranch(NodeId top);
    void SetCaption(NodeId id, std::string_view caption);
    // Sets the record's unit name, cut to fit, and keeps the whole one.
    void SetUnitName(NodeId id, std::string_view unitName);
    // A location without a file, or at no line, leaves the node without one.
    void SetLocation(NodeId id, SourceLocation location);

    // Makes `child` child `row` of `parent`; branch sizes stay as they are.
    void InsertChild(NodeId parent, int row, NodeId child);
    // Links the branch whose top is `top` as child `row` of `holder`, which
    // with every node above it grows by the branch.
    void LinkBranch(NodeId top, NodeId holder, int row);
    // Takes the branch out of its parent's list, which with every node above
    // it shrinks by the branch; out of the tree, the branch ends at its top.
    void UnlinkBranch(NodeId top);

  private:
    // Records added after loading are kept in blocks of this many, so that a
    // record never moves while its node exists.
    static constexpr std::size_t kRecordBlock = 4096;

    // A list with no free slot after it moves to the end of the slots.
    bool HasRoomAfter(const NodeLinks& links) const;
    void MoveToEnd(NodeLinks& links);
    // Packs the lists to the front of the slots when the free ones are more than
    // those in use, so that slots left by deleted nodes and moved lists go back.
    void CompactSlotsIfSparse();

    void RemoveChild(NodeId parent, int row);
    void RenumberRows(NodeId parent, int fromRow);
    // Adds `delta` to the branch sizes of `node` and of every node above it.
    void GrowBranches(NodeId node, int delta);

    std::unique_ptr<std::byte[]> m_loadedRecords;
    std::size_t m_loadedCount = 0;
    std::vector<std::unique_ptr<NodeRecord[]>> m_addedRecords;
    std::vector<NodeId> m_freeIds;
    // The unit names and source paths of the nodes.
    SharedTexts m_texts;
    // Unit names longer than their records', by node.
    std::unordered_map<NodeId, std::uint32_t> m_unitNames;
    // By node, made when the first node gets a location: most trees have none.
    struct StoredLocation {
        std::uint32_t File = 0;
        std::int32_t Line = 0;  // 0: none
    };
    std::vector<StoredLocation> m_locations;
    // The slots that hold a child: the ChildCount of every node together.
    std::size_t m_usedSlots = 0;
};

}  // namespace core
