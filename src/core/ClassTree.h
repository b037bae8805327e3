#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NodeRecord.h"

namespace core {

class ClassTree;

// One class of the tree: its caption, its record, and its row among its siblings.
// Nodes are changed only through their ClassTree, which keeps rows and positions and
// tells its observer.
class TreeNode {
  public:
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    ~TreeNode();

    std::string_view Caption() const {
        return m_caption ? std::string_view(*m_caption) : m_record.Name.Text();
    }
    const NodeRecord& Record() const { return m_record; }
    // Number of ancestors: 0 for a root.
    int Level() const { return m_level; }
    // Place among its siblings, from 0.
    int Row() const { return m_row; }
    // None for a root.
    TreeNode* Parent() const { return m_parent->m_parent ? m_parent : nullptr; }
    // Direct children only, not the whole branch.
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    bool HasChildren() const { return !m_children.empty(); }
    TreeNode* Child(int row) const { return m_children[row].get(); }
    // The node after this one in pre-order; none after the last.
    TreeNode* Next() const;
    // The first node after this one in pre-order that is not in its branch.
    TreeNode* NextOutsideBranch() const;
    bool Expanded() const { return m_expanded; }
    // Indices into the view's two node images: shown normally, and while selected.
    int Image() const { return m_image; }
    int SelectedImage() const { return m_selectedImage; }
    // True when this node is `ancestor` or lies in its branch.
    bool IsInBranchOf(const TreeNode* ancestor) const;

  private:
    friend class ClassTree;
    TreeNode() = default;

    TreeNode* m_parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> m_children;
    // Set only while the caption differs from the record's name, which for
    // loaded trees is never: a million captions cost no extra memory.
    std::unique_ptr<std::string> m_caption;
    NodeRecord m_record;
    std::int32_t m_row = 0;
    // Itself and every node below it; positions are counted from these.
    // ClassTree::kOpen while the branch runs on to the end of the tree.
    std::int32_t m_branchSize = 1;
    // Pre-order position over the whole tree, while ClassTree has it numbered.
    std::int32_t m_position = 0;
    std::int16_t m_image = 0;
    std::int16_t m_selectedImage = 0;
    // 31 bits are depth enough; sharing a word with m_expanded saves 8 bytes a node.
    std::int32_t m_level : 31 = 0;
    bool m_expanded : 1 = false;
};

// Visits the node and every node of its branch, in pre-order.
template <typename Visit>
void ForEachInBranch(TreeNode* node, Visit visit) {
    const TreeNode* end = node->NextOutsideBranch();
    for (TreeNode* n = node; n != end; n = n->Next()) visit(n);
}

// Told before and after every change, so that a view can follow the tree.
// A null parent stands for the list of roots.
class TreeObserver {
  public:
    virtual ~TreeObserver() = default;
    virtual void BeforeInsert(TreeNode* /*parent*/, int /*row*/) {}
    virtual void AfterInsert() {}
    virtual void BeforeRemove(TreeNode* /*parent*/, int /*row*/) {}
    virtual void AfterRemove() {}
    virtual void BeforeMove(TreeNode* /*oldParent*/, int /*oldRow*/, TreeNode* /*newParent*/,
                            int /*newRow*/) {}
    virtual void AfterMove() {}
    virtual void BeforeReset() {}
    virtual void AfterReset() {}
    // Caption, record or images of one node changed.
    virtual void NodeChanged(TreeNode* /*node*/) {}
    // Expanded states changed: of `node` alone, or of every node in its branch
    // (of the whole tree when `node` is null).
    virtual void ExpansionChanged(TreeNode* /*node*/, bool /*wholeBranch*/) {}
    // The selected node is now `node` (null: none).
    virtual void SelectionChanged(TreeNode* /*node*/) {}
};

// The ordered forest of nodes. A node's position is its place in pre-order
// over all nodes, expanded or not, counted from 0. Each node knows the size of
// its branch, so that an edit costs its depth and no renumbering. A list also
// numbers the positions in front of the last edit; lookups number the rest only
// once counting has cost them as much.
class ClassTree {
  public:
    ClassTree();
    ~ClassTree();
    ClassTree(ClassTree&& other);
    ClassTree& operator=(ClassTree&&) = delete;
    ClassTree(const ClassTree&) = delete;
    ClassTree& operator=(const ClassTree&) = delete;

    void SetObserver(TreeObserver* observer) { m_observer = observer; }

    // Every node of every branch.
    int NodeCount() const { return m_root->m_branchSize - 1; }
    void Clear();
    // Replaces every node, and the selection, with those of `other`.
    void Assign(ClassTree&& other);

    // Appends a root after the last root.
    TreeNode* AppendRoot(std::string_view caption, const NodeRecord& record);
    // Appends after the last child of `parent` (after the last root when null);
    // the parent's expanded state does not change.
    TreeNode* AppendChild(TreeNode* parent, std::string_view caption, const NodeRecord& record);

    int RootCount() const { return m_root->ChildCount(); }
    TreeNode* Root(int row) const { return m_root->Child(row); }
    TreeNode* FirstNode() const { return m_root->HasChildren() ? Root(0) : nullptr; }
    // The node at a pre-order position; throws "Invalid index" outside
    // 0 .. NodeCount()-1.
    TreeNode* NodeAt(int position) const;
    int PositionOf(const TreeNode* node) const;

    // Removes the node with its branch. When the branch held the selection, the
    // next sibling, else the previous one, else the parent becomes selected.
    void Delete(TreeNode* node);
    // Takes the node with its branch out of the tree as Delete does, and hands
    // it over whole: captions, records, images and expanded states.
    std::unique_ptr<TreeNode> Detach(TreeNode* node);
    // Puts a branch that Detach took out back as child `row` of `parent` (a root
    // when null), at the depth it was taken from. The selection stays.
    void Insert(TreeNode* parent, int row, std::unique_ptr<TreeNode> branch);
    // Moves the node with its branch after the last child of `dest` (after the
    // last root when null). Refused when dest lies in the node's branch. The
    // branch arrives collapsed, dest is expanded, the selection stays, and
    // the records of the moved nodes take their new depths.
    void MoveTo(TreeNode* node, TreeNode* dest);
    // Moves the node with its branch to be child `row` of `dest` (a root when
    // null), dest lying outside the branch. The records take their new depths;
    // expanded states and the selection stay.
    void MoveTo(TreeNode* node, TreeNode* dest, int row);

    void SetCaption(TreeNode* node, std::string_view caption);
    // Sets the caption and the record's name (the caption's first 50 bytes).
    void Rename(TreeNode* node, std::string_view caption);
    void SetRecord(TreeNode* node, const NodeRecord& record);
    void SetImage(TreeNode* node, int image);
    void SetSelectedImage(TreeNode* node, int image);

    // Expands the node, and with `recurse` every node of its branch. A node
    // without children cannot be expanded.
    void Expand(TreeNode* node, bool recurse);
    void Collapse(TreeNode* node);
    void FullExpand();
    void FullCollapse();

    TreeNode* Selected() const { return m_selected; }
    void Select(TreeNode* node);

  private:
    TreeNode* Append(TreeNode* parent, std::string_view caption, const NodeRecord& record);
    TreeNode* Holder(TreeNode* parent) const { return parent ? parent : m_root.get(); }
    void StoreCaption(TreeNode* node, std::string_view caption);
    void SetExpandedInBranch(TreeNode* node, bool expanded);
    void LoseChild(TreeNode* parent, int row);
    void CollapseIfChildless(TreeNode* node);
    void RenumberRows(TreeNode* parent, int fromRow);
    // Adds `delta` to the branch sizes of `node` and of every node above it.
    static void GrowBranches(TreeNode* node, int delta);
    void SwapContents(ClassTree& other);

    // While every node is numbered, the branches that end with the tree, the
    // last node's and those above it, are left open: their sizes follow from
    // their positions. Appending at the end, as loading does, then costs no
    // walk up the tree.
    static constexpr std::int32_t kOpen = 0;
    // The position after the node's branch. For a node that is not numbered,
    // that lies somewhere after the numbered prefix, and the prefix is given.
    int EndOfBranch(const TreeNode* node) const;
    // Makes room for a node appended under `parent` at the end of the tree.
    void OpenBranchesTo(TreeNode* parent);
    // Gives the open branches below `stop` their sizes.
    void CloseBranchesBelow(const TreeNode* stop);

    // Whether the node's position is numbered; always for the roots' holder,
    // whose position is -1.
    bool IsNumbered(const TreeNode* node) const {
        return node == m_root.get() ||
               (node->m_position < m_numberedPrefix && m_order[node->m_position] == node);
    }
    // The node's position when numbered; one that is not lies at or after the
    // numbered prefix.
    int PositionOrPrefix(const TreeNode* node) const {
        return IsNumbered(node) ? node->m_position : m_numberedPrefix;
    }
    int CountPosition(const TreeNode* node) const;
    TreeNode* FindNode(int position) const;
    // Numbers the rest of the tree once the lookups since the last edit have
    // cost as much as that, so that walks by position stay linear.
    bool NumberIfWorthIt() const;
    void EnsureNumbered() const;
    // Positions from `position` on may change; those before it keep theirs.
    // Every edit but an append at the end of the tree goes through here first.
    void InvalidateFrom(int position);
    void InvalidateFrom(const TreeNode* node) { InvalidateFrom(PositionOrPrefix(node)); }
    // As InvalidateFrom, for what will stand at `row` under `holder` (counted
    // before the change).
    void InvalidateFromPlace(const TreeNode* holder, int row);
    // The observer's name for a node that holds children: null for the roots' holder.
    TreeNode* ObserverParent(TreeNode* holder) const {
        return holder == m_root.get() ? nullptr : holder;
    }

    static std::unique_ptr<TreeNode> MakeHolder();

    // Invisible holder of the roots, so that every node has a parent inside.
    // Its branch size is always counted: the node count plus one.
    std::unique_ptr<TreeNode> m_root;
    TreeNode* m_selected = nullptr;
    TreeObserver* m_observer = nullptr;
    // m_order[i] is the node at position i for every i below
    // m_numberedPrefix; an edit cuts the prefix back to its own position.
    mutable std::vector<TreeNode*> m_order;
    mutable int m_numberedPrefix = 0;
    // Nodes the lookups visited since the last edit.
    mutable std::int64_t m_lookupWork = 0;
};

}  // namespace core
