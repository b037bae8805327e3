#pragma once

#include <cstdint>
#include <vector>

#include "NodeId.h"

namespace core {

class NodeStore;

// The pre-order positions of the nodes of one NodeStore's tree, over all
// nodes, expanded or not, counted from 0. The store's branch sizes make an
// edit cost its depth and no renumbering: lookups after an edit count
// positions from branch sizes, and number every node once counting has cost
// as much, so that walks by position stay linear.
//
// Positions before the numbered prefix are numbered: those before the listed
// part are each node's id less one, as they are after loading and appending at
// the end, and the rest are listed. While every node is numbered, the branches
// that end with the tree, the last node's and those above it, are left open
// (their size is 0 in the store): their sizes follow from their positions, so
// appending at the end costs no walk up the tree. Any other edit closes them
// and cuts the prefix back to the first position it may change.
class PositionIndex {
  public:
    // The index of `store`'s tree, whose nodes 1 .. `count` lie in pre-order,
    // as loading leaves them.
    PositionIndex(NodeStore& store, int count);

    // The node at a position in 0 .. node count - 1.
    NodeId NodeAt(int position) const;
    // The position of a node in the tree.
    int PositionOf(NodeId id) const;

    // Before an edit adds, removes or moves what stands, or would stand, at
    // `row` under `holder`: positions from there on may change. Called after
    // the tree's observer is told, as it may look positions up in the tree
    // before the edit, and before the links change.
    void ChangesAt(NodeId holder, int row);
    // Before a node is appended under `parent`: when it will end a tree whose
    // every node is numbered, opens the branches it will end and returns true,
    // and AppendedAtEnd follows; otherwise the append is an edit like any other.
    bool OpensForAppend(NodeId parent);
    // The node just made the last child of the parent OpensForAppend opened:
    // numbers it and counts it in the tree; its own branch is open.
    void AppendedAtEnd(NodeId id);

  private:
    int NodeCount() const;
    void OpenBranchesTo(NodeId parent);
    void CloseBranchesBelow(NodeId stop);
    void ChangesFrom(int position);
    // The roots' holder is numbered, at -1.
    bool IsNumbered(NodeId id) const;
    int NumberedPosition(NodeId id) const;
    // The node's position when numbered; one that is not lies at or after the prefix.
    int PositionOrPrefix(NodeId id) const;
    // The position after the node's branch, or the prefix when the node is not numbered.
    int EndOfBranch(NodeId id) const;
    // The position of what stands, or would stand, at `row` under `holder`.
    int PlaceUnder(NodeId holder, int row) const;
    int CountPosition(NodeId node) const;
    NodeId FindNode(int position) const;
    // Lists the positions after the numbered ones once the lookups since the
    // last edit have cost as much as that.
    bool NumberIfWorthIt() const;

    NodeStore* m_store;
    // Mutable: const lookups fill this cache, which never changes what they return.
    mutable int m_numberedPrefix;
    mutable int m_listedFrom;
    // The node at each listed position from m_listedFrom on, and each listed
    // node's position by id.
    mutable std::vector<NodeId> m_order;
    mutable std::vector<std::int32_t> m_positions;
    // Steps the lookups took since the last edit.
    mutable std::int64_t m_lookupWork = 0;
};

}  // namespace core
