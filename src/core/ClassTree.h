#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NodeRecord.h"

namespace core {

class ClassTree;
class NodeStore;

// A node's number in its tree's storage, stable while the node exists.
using NodeId = std::uint32_t;

// One class of the tree: its caption, its record, and its row among its
// siblings. A TreeNode is a small handle, passed by value, that names a node
// held by its ClassTree; it reads like a pointer (`node->Caption()`, `if
// (node)`), and a default or null handle names no node. Nodes are changed
// only through their ClassTree, which keeps rows and positions and tells its
// observer.
class TreeNode {
  public:
    TreeNode() = default;
    TreeNode(std::nullptr_t) {}

    explicit operator bool() const { return m_store != nullptr; }
    const TreeNode* operator->() const { return this; }
    bool operator==(const TreeNode&) const = default;

    std::string_view Caption() const;
    const NodeRecord& Record() const;
    // Number of ancestors: 0 for a root.
    int Level() const { return Record().Level; }
    // Place among its siblings, from 0.
    int Row() const;
    // None for a root.
    TreeNode Parent() const;
    // Direct children only, not the whole branch.
    int ChildCount() const;
    bool HasChildren() const { return ChildCount() > 0; }
    TreeNode Child(int row) const;
    // The node after this one in pre-order; none after the last.
    TreeNode Next() const;
    // The first node after this one in pre-order that is not in its branch.
    TreeNode NextOutsideBranch() const;
    bool Expanded() const;
    // Indices into the view's two node images: shown normally, and while selected.
    int Image() const;
    int SelectedImage() const;
    // True when this node is `ancestor` or lies in its branch.
    bool IsInBranchOf(TreeNode ancestor) const;
    // The number a view may keep for this node; ClassTree::NodeWithId turns it back.
    NodeId Id() const { return m_id; }

  private:
    friend class ClassTree;
    friend class DetachedBranch;
    TreeNode(const NodeStore* store, NodeId id) : m_store(store), m_id(id) {}
    // None for the roots' holder and for the parent of a branch's top.
    static TreeNode Named(const NodeStore* store, NodeId id);

    const NodeStore* m_store = nullptr;
    NodeId m_id = 0;
};

// Visits the node and every node of its branch, in pre-order.
template <typename Visit>
void ForEachInBranch(TreeNode node, Visit visit) {
    const TreeNode end = node->NextOutsideBranch();
    for (TreeNode n = node; n != end; n = n->Next()) visit(n);
}

// A branch that ClassTree::Detach took out of its tree, held whole until it
// is put back with ClassTree::Insert or dropped.
class DetachedBranch {
  public:
    DetachedBranch() = default;
    DetachedBranch(DetachedBranch&& other) noexcept;
    DetachedBranch& operator=(DetachedBranch&& other) noexcept;
    ~DetachedBranch();

    explicit operator bool() const { return m_top != 0; }
    TreeNode Top() const;

  private:
    friend class ClassTree;
    DetachedBranch(std::shared_ptr<NodeStore> store, NodeId top)
        : m_store(std::move(store)), m_top(top) {}

    std::shared_ptr<NodeStore> m_store;
    NodeId m_top = 0;
};

// Told before and after every change, so that a view can follow the tree.
// A null parent stands for the list of roots.
class TreeObserver {
  public:
    virtual ~TreeObserver() = default;
    virtual void BeforeInsert(TreeNode /*parent*/, int /*row*/) {}
    virtual void AfterInsert() {}
    virtual void BeforeRemove(TreeNode /*parent*/, int /*row*/) {}
    virtual void AfterRemove() {}
    virtual void BeforeMove(TreeNode /*oldParent*/, int /*oldRow*/, TreeNode /*newParent*/,
                            int /*newRow*/) {}
    virtual void AfterMove() {}
    virtual void BeforeReset() {}
    virtual void AfterReset() {}
    // Caption, record or images of one node changed.
    virtual void NodeChanged(TreeNode /*node*/) {}
    // Expanded states changed: of `node` alone, or of every node in its branch
    // (of the whole tree when `node` is null).
    virtual void ExpansionChanged(TreeNode /*node*/, bool /*wholeBranch*/) {}
    // The selected node is now `node` (null: none).
    virtual void SelectionChanged(TreeNode /*node*/) {}
};

// The ordered forest of nodes. A node's position is its place in pre-order
// over all nodes, expanded or not, counted from 0. Each node knows the size of
// its branch, so that an edit costs its depth and no renumbering: lookups
// count positions after an edit from branch sizes, and number every node once
// counting has cost as much, so that walks by position stay linear.
class ClassTree {
  public:
    ClassTree();
    ~ClassTree();
    ClassTree(ClassTree&& other);
    ClassTree& operator=(ClassTree&&) = delete;
    ClassTree(const ClassTree&) = delete;
    ClassTree& operator=(const ClassTree&) = delete;

    // A tree of the `count` records that `records` holds as a file stores
    // them, in pre-order, each placed under the nearest earlier record of a
    // lower level (a root when there is none) and given the level it gets
    // there. The block becomes the tree's own storage. `placed` is called for
    // each record as it is placed; every node shows `selectedImage` while
    // selected.
    static ClassTree FromRecords(std::unique_ptr<std::byte[]> records, int count, int selectedImage,
                                 const std::function<void(const NodeRecord&)>& placed);

    void SetObserver(TreeObserver* observer) { m_observer = observer; }

    // Every node of every branch.
    int NodeCount() const;
    void Clear();
    // Replaces every node, and the selection, with those of `other`.
    void Assign(ClassTree&& other);

    // Appends a root after the last root.
    TreeNode AppendRoot(std::string_view caption, const NodeRecord& record);
    // Appends after the last child of `parent` (after the last root when null);
    // the parent's expanded state does not change.
    TreeNode AppendChild(TreeNode parent, std::string_view caption, const NodeRecord& record);

    int RootCount() const;
    TreeNode Root(int row) const;
    TreeNode FirstNode() const { return RootCount() > 0 ? Root(0) : nullptr; }
    // The node at a pre-order position; throws "Invalid index" outside
    // 0 .. NodeCount()-1.
    TreeNode NodeAt(int position) const;
    int PositionOf(TreeNode node) const;
    // The node a view kept by its Id; it must still be in the tree.
    TreeNode NodeWithId(NodeId id) const { return Handle(id); }

    // Removes the node with its branch. When the branch held the selection, the
    // next sibling, else the previous one, else the parent becomes selected.
    void Delete(TreeNode node);
    // Takes the node with its branch out of the tree as Delete does, and hands
    // it over whole: captions, records, images and expanded states.
    DetachedBranch Detach(TreeNode node);
    // Puts a branch that Detach took out of this tree back as child `row` of
    // `parent` (a root when null), at the depth it was taken from. The
    // selection stays.
    void Insert(TreeNode parent, int row, DetachedBranch branch);
    // Moves the node with its branch after the last child of `dest` (after the
    // last root when null). Refused when dest lies in the node's branch. The
    // branch arrives collapsed, dest is expanded, the selection stays, and
    // the records of the moved nodes take their new depths.
    void MoveTo(TreeNode node, TreeNode dest);
    // Moves the node with its branch to be child `row` of `dest` (a root when
    // null), dest lying outside the branch. The records take their new depths;
    // expanded states and the selection stay.
    void MoveTo(TreeNode node, TreeNode dest, int row);

    void SetCaption(TreeNode node, std::string_view caption);
    // Sets the caption and the record's name (the caption's first 50 bytes).
    void Rename(TreeNode node, std::string_view caption);
    // The record's level stays the node's depth.
    void SetRecord(TreeNode node, const NodeRecord& record);
    void SetImage(TreeNode node, int image);
    void SetSelectedImage(TreeNode node, int image);

    // Expands the node, and with `recurse` every node of its branch. A node
    // without children cannot be expanded.
    void Expand(TreeNode node, bool recurse);
    void Collapse(TreeNode node);
    void FullExpand();
    void FullCollapse();

    TreeNode Selected() const { return Handle(m_selected); }
    void Select(TreeNode node);

  private:
    TreeNode Handle(NodeId id) const { return TreeNode::Named(m_store.get(), id); }
    NodeId HolderOf(TreeNode parent) const { return parent ? parent.m_id : 0; }
    TreeNode Append(NodeId parent, std::string_view caption, const NodeRecord& record);
    void SwapContents(ClassTree& other);
    void SetExpandedInBranch(TreeNode node, bool expanded);
    void CollapseIfChildless(NodeId node);
    void ShiftLevels(TreeNode node, int levelShift);
    // Adds `delta` to the branch sizes of `node` and of every node above it.
    void GrowBranches(NodeId node, int delta);

    // Positions before m_numberedPrefix are numbered: those before
    // m_listedFrom are each node's id less one, as they are after loading and
    // appending at the end, and the rest are listed in m_order and
    // m_positions. While every node is numbered, the branches that end with
    // the tree, the last node's and those above it, are left open: their
    // sizes follow from their positions, and appending at the end costs no
    // walk up the tree. Every other edit, once the observer has been told
    // (which may look positions up) and before the tree changes, closes them
    // and then cuts both back to the first position it may change; lookups
    // list the rest once they have cost as much as that.
    bool AppendsAtEnd(NodeId parent) const;
    // Numbers the node just appended at the end of a numbered tree.
    void NumberAtEnd(NodeId id);
    void OpenBranchesTo(NodeId parent);
    void CloseBranchesBelow(NodeId stop);
    void PositionsChangeFrom(int position);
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
    // The observer's name for a node that holds children: null for the roots' holder.
    TreeNode ObserverParent(NodeId holder) const { return Handle(holder); }

    std::shared_ptr<NodeStore> m_store;
    NodeId m_selected = 0;
    TreeObserver* m_observer = nullptr;
    mutable int m_numberedPrefix = 0;
    mutable int m_listedFrom = 0;
    // The node at each listed position from m_listedFrom on, and each listed
    // node's position by id.
    mutable std::vector<NodeId> m_order;
    mutable std::vector<std::int32_t> m_positions;
    // Steps the lookups took since the last edit.
    mutable std::int64_t m_lookupWork = 0;
};

}  // namespace core

template <>
struct std::hash<core::TreeNode> {
    std::size_t operator()(const core::TreeNode& node) const noexcept {
        return std::hash<core::NodeId>()(node.Id());
    }
};
