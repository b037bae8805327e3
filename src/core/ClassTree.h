#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NodeRec.h"

namespace core {

class ClassTree;

// One class of the tree: its caption, its record, and its place among its siblings.
// Nodes are changed only through their ClassTree, which keeps the indices and
// tells its observer.
class TTreeNode {
  public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;
    ~TTreeNode();

    std::string_view Text() const {
        return m_caption ? std::string_view(*m_caption) : m_data.Name.Text();
    }
    const TNodeRec& Data() const { return m_data; }
    // Number of ancestors: 0 for a root.
    int Level() const { return m_level; }
    // Position among its siblings.
    int Index() const { return m_row; }
    // None for a root.
    TTreeNode* Parent() const { return m_parent->m_parent ? m_parent : nullptr; }
    // Direct children only.
    int Count() const { return static_cast<int>(m_children.size()); }
    bool HasChildren() const { return !m_children.empty(); }
    TTreeNode* Item(int row) const { return m_children[row].get(); }
    // Next node in absolute order; none after the last.
    TTreeNode* GetNext() const;
    // Next node in absolute order that is not in this node's branch.
    TTreeNode* GetNextSkippingBranch() const;
    bool Expanded() const { return m_expanded; }
    int ImageIndex() const { return m_imageIndex; }
    int SelectedIndex() const { return m_selectedIndex; }
    // True when this node is `ancestor` or lies in its branch.
    bool IsInBranchOf(const TTreeNode* ancestor) const;

  private:
    friend class ClassTree;
    TTreeNode() = default;

    TTreeNode* m_parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> m_children;
    // Set only while the caption differs from the record's name, which for
    // loaded trees is never: a million captions cost no extra memory.
    std::unique_ptr<std::string> m_caption;
    TNodeRec m_data;
    std::int32_t m_row = 0;
    std::int32_t m_level = 0;
    std::int32_t m_absoluteIndex = 0;
    std::int16_t m_imageIndex = 0;
    std::int16_t m_selectedIndex = 0;
    bool m_expanded = false;
};

// Visits the node and every node of its branch, in absolute order.
template <typename Visit>
void ForEachInBranch(TTreeNode* node, Visit visit) {
    const TTreeNode* end = node->GetNextSkippingBranch();
    for (TTreeNode* n = node; n != end; n = n->GetNext()) visit(n);
}

// Told before and after every change, so that a view can follow the tree.
// A null parent stands for the list of roots.
class TreeObserver {
  public:
    virtual ~TreeObserver() = default;
    virtual void BeforeInsert(TTreeNode* /*parent*/, int /*row*/) {}
    virtual void AfterInsert() {}
    virtual void BeforeRemove(TTreeNode* /*parent*/, int /*row*/) {}
    virtual void AfterRemove() {}
    virtual void BeforeMove(TTreeNode* /*oldParent*/, int /*oldRow*/, TTreeNode* /*newParent*/,
                            int /*newRow*/) {}
    virtual void AfterMove() {}
    virtual void BeforeReset() {}
    virtual void AfterReset() {}
    // Caption, record or images of one node changed.
    virtual void NodeChanged(TTreeNode* /*node*/) {}
    // Expanded states changed: of `node` alone, or of every node in its branch
    // (of the whole tree when `node` is null).
    virtual void ExpansionChanged(TTreeNode* /*node*/, bool /*wholeBranch*/) {}
    // The selected node is now `node` (null: none).
    virtual void SelectionChanged(TTreeNode* /*node*/) {}
};

// The ordered forest of nodes. Absolute order is pre-order over all nodes,
// expanded or not; absolute indices are numbered lazily after each change.
class ClassTree {
  public:
    ClassTree();
    ~ClassTree();
    ClassTree(ClassTree&& other);
    ClassTree& operator=(ClassTree&&) = delete;
    ClassTree(const ClassTree&) = delete;
    ClassTree& operator=(const ClassTree&) = delete;

    void SetObserver(TreeObserver* observer) { m_observer = observer; }

    int Count() const { return m_count; }
    void Clear();
    // Replaces every node, and the selection, with those of `other`.
    void Assign(ClassTree&& other);

    // Appends a root after the last root.
    TTreeNode* AddObject(std::string_view text, const TNodeRec& data);
    // Appends after the last child of `parent` (after the last root when null);
    // the parent's expanded state does not change.
    TTreeNode* AddChildObject(TTreeNode* parent, std::string_view text, const TNodeRec& data);

    int RootCount() const { return m_root->Count(); }
    TTreeNode* Root(int row) const { return m_root->Item(row); }
    TTreeNode* GetFirstNode() const { return m_root->HasChildren() ? Root(0) : nullptr; }
    // Throws "Invalid index" outside 0 .. Count-1.
    TTreeNode* GetNodeFromIndex(int index) const;
    int AbsoluteIndex(const TTreeNode* node) const;

    // Removes the node with its branch. When the branch held the selection, the
    // next sibling, else the previous one, else the parent becomes selected.
    void Delete(TTreeNode* node);
    // Takes the node with its branch out of the tree as Delete does, and hands
    // it over whole: captions, records, images and expanded states.
    std::unique_ptr<TTreeNode> Detach(TTreeNode* node);
    // Puts a branch that Detach took out back as child `row` of `parent` (a root
    // when null), at the depth it was taken from. The selection stays.
    void Insert(TTreeNode* parent, int row, std::unique_ptr<TTreeNode> branch);
    // Moves the node with its branch after the last child of `dest` (after the
    // last root when null). Refused when dest lies in the node's branch. The
    // branch arrives collapsed, dest is expanded, the selection stays, and
    // the records of the moved nodes take their new depths.
    void MoveTo(TTreeNode* node, TTreeNode* dest);
    // Moves the node with its branch to be child `row` of `dest` (a root when
    // null), dest lying outside the branch. The records take their new depths;
    // expanded states and the selection stay.
    void MoveTo(TTreeNode* node, TTreeNode* dest, int row);

    void SetText(TTreeNode* node, std::string_view text);
    // Sets the caption and the record's name (the caption's first 50 bytes).
    void Rename(TTreeNode* node, std::string_view text);
    void SetData(TTreeNode* node, const TNodeRec& data);
    void SetImageIndex(TTreeNode* node, int imageIndex);
    void SetSelectedIndex(TTreeNode* node, int selectedIndex);

    // Expands the node, and with `recurse` every node of its branch. A node
    // without children cannot be expanded.
    void Expand(TTreeNode* node, bool recurse);
    void Collapse(TTreeNode* node);
    void FullExpand();
    void FullCollapse();

    TTreeNode* Selected() const { return m_selected; }
    void Select(TTreeNode* node);

  private:
    TTreeNode* Append(TTreeNode* parent, std::string_view text, const TNodeRec& data);
    TTreeNode* Holder(TTreeNode* parent) const { return parent ? parent : m_root.get(); }
    void SetCaption(TTreeNode* node, std::string_view text);
    void SetExpandedInBranch(TTreeNode* node, bool expanded);
    void LoseChild(TTreeNode* parent, int row);
    void CollapseIfChildless(TTreeNode* node);
    void RenumberRows(TTreeNode* parent, int fromRow);
    void EnsureNumbered() const;
    void InvalidateOrder() { m_numberedPrefix = 0; }
    // Positions from this node's on may change; those before it keep their indices.
    void InvalidateFrom(const TTreeNode* node);
    // As InvalidateFrom, for what will stand at `row` under `holder` (counted
    // before the change).
    void InvalidateFromPlace(const TTreeNode* holder, int row);
    // The observer's name for a node that holds children: null for the roots' holder.
    TTreeNode* ObserverParent(TTreeNode* holder) const {
        return holder == m_root.get() ? nullptr : holder;
    }

    // Invisible holder of the roots, so that every node has a parent inside.
    std::unique_ptr<TTreeNode> m_root;
    int m_count = 0;
    TTreeNode* m_selected = nullptr;
    TreeObserver* m_observer = nullptr;
    // m_order[i] is the node at absolute index i for every i below
    // m_numberedPrefix; an edit renumbers only from its own position on.
    mutable std::vector<TTreeNode*> m_order;
    mutable int m_numberedPrefix = 0;
};

}  // namespace core
