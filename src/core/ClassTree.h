#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "NodeId.h"
#include "NodeRecord.h"
#include "PositionIndex.h"
#include "SourceLocation.h"

namespace core {

class ClassTree;
class NodeStore;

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
    // The whole unit name, of which the record holds the first 16 bytes.
    std::string_view UnitName() const;
    // Where the class is declared; none when the tree does not know.
    SourceLocation Location() const;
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
    // The one way from a number to a handle: none for kNoNode and for the
    // roots' holder, which is no node to a reader.
    static TreeNode Named(const NodeStore* store, NodeId id);

    const NodeStore* m_store = nullptr;
    NodeId m_id = kNoNode;
};

// Everything a node says about its class, as undo keeps it.
struct NodeContent {
    std::string Caption;
    NodeRecord Record;
    std::string UnitName;
    std::string File;
    int Line = 0;

    SourceLocation Location() const { return {File, Line}; }
    bool operator==(const NodeContent& other) const;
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

    explicit operator bool() const { return m_top != kNoNode; }
    TreeNode Top() const;

  private:
    friend class ClassTree;
    DetachedBranch(std::shared_ptr<NodeStore> store, NodeId top)
        : m_store(std::move(store)), m_top(top) {}

    std::shared_ptr<NodeStore> m_store;
    NodeId m_top = kNoNode;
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
// over all nodes, expanded or not, counted from 0.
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
    // each record as it is placed.
    static ClassTree FromRecords(std::unique_ptr<std::byte[]> records, int count,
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
    // The node a view kept by its Id; it must still be in the tree. The roots'
    // holder and kNoNode give none.
    TreeNode NodeWithId(NodeId id) const { return TreeNode::Named(m_store.get(), id); }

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
    // Sets the record's unit name (its first 16 bytes) and the whole one.
    void SetUnitName(TreeNode node, std::string_view unitName);
    void SetLocation(TreeNode node, SourceLocation location);
    NodeContent ContentOf(TreeNode node) const;
    // The record's level stays the node's depth.
    void SetContent(TreeNode node, const NodeContent& content);
    void SetImage(TreeNode node, int image);
    void SetSelectedImage(TreeNode node, int image);
    // Every node, in the tree or held out of it by a DetachedBranch, shows
    // `image` while selected; the observer is told as of a reset, since every
    // node may look different.
    void SetEverySelectedImage(int image);

    // Expands the node, and with `recurse` every node of its branch. A node
    // without children cannot be expanded.
    void Expand(TreeNode node, bool recurse);
    void Collapse(TreeNode node);
    void FullExpand();
    void FullCollapse();

    TreeNode Selected() const { return NodeWithId(m_selected); }
    void Select(TreeNode node);

  private:
    // The roots' holder stands for a null parent.
    static NodeId HolderOf(TreeNode parent);
    TreeNode Append(NodeId parent, std::string_view caption, const NodeRecord& record);
    void SwapContents(ClassTree& other);
    void SetExpandedInBranch(TreeNode node, bool expanded);
    void CollapseIfChildless(NodeId node);
    void ShiftLevels(TreeNode node, int levelShift);

    std::shared_ptr<NodeStore> m_store;
    // Positions of m_store's nodes; it goes with the store it indexes.
    PositionIndex m_index;
    NodeId m_selected = kNoNode;
    TreeObserver* m_observer = nullptr;
};

}  // namespace core

template <>
struct std::hash<core::TreeNode> {
    std::size_t operator()(const core::TreeNode& node) const noexcept {
        return std::hash<core::NodeId>()(node.Id());
    }
};
