#include "UndoHistory.h"

#include <algorithm>
#include <utility>

namespace core {

// One edit of the tree; it holds only what the edit changed.
class UndoStep {
  public:
    virtual ~UndoStep() = default;
    // Brings the tree from the state after the edit back to the state before it.
    virtual void Undo(ClassTree& tree) = 0;
    // And from before to after again.
    virtual void Redo(ClassTree& tree) = 0;
};

namespace {

RowPath PathOf(TreeNode node) {
    RowPath path;
    for (; node; node = node->Parent()) path.push_back(node->Row());
    std::reverse(path.begin(), path.end());
    return path;
}

// Null for the empty path: no node, or the list of roots.
TreeNode NodeAtPath(const ClassTree& tree, const RowPath& path) {
    if (path.empty()) return nullptr;
    TreeNode node = tree.Root(path[0]);
    for (std::size_t i = 1; i < path.size(); ++i) node = node->Child(path[i]);
    return node;
}

RowPath ParentPath(RowPath path) {
    path.pop_back();
    return path;
}

void SetExpanded(ClassTree& tree, TreeNode node, bool expanded) {
    if (!node) return;
    if (expanded)
        tree.Expand(node, false);
    else
        tree.Collapse(node);
}

// A branch that is in the tree on one side of the edit and out of it on the
// other: an added node or a deleted branch. While out it is held here whole.
// Undo and redo both swap the sides, and the parent's expanded state with them.
class BranchStep : public UndoStep {
  public:
    // Made while the branch is in the tree and its parent's expanded state is
    // still that of both sides: adding a node leaves it as it was, and taking
    // a branch out changes it only by collapsing a parent left childless.
    explicit BranchStep(TreeNode node)
        : m_place(PathOf(node)),
          m_otherParentExpanded(node->Parent() && node->Parent()->Expanded()) {}

    void Undo(ClassTree& tree) override { Swap(tree); }
    void Redo(ClassTree& tree) override { Swap(tree); }

  private:
    void Swap(ClassTree& tree) {
        TreeNode parent = NodeAtPath(tree, ParentPath(m_place));
        const bool parentExpanded = parent && parent->Expanded();
        if (m_held)
            tree.Insert(parent, m_place.back(), std::move(m_held));
        else
            m_held = tree.Detach(NodeAtPath(tree, m_place));
        SetExpanded(tree, parent, m_otherParentExpanded);
        m_otherParentExpanded = parentExpanded;
    }

    RowPath m_place;
    // The parent's expanded state on the side the tree is not on.
    bool m_otherParentExpanded;
    DetachedBranch m_held;
};

// A branch moved by drag and drop. Undo puts it back and restores what the
// move changed: the expanded states in the branch and those of the target and
// of the former parent. The records' depths need nothing: the loader, the add
// commands and every move keep them equal to their nodes' depths, so moving
// the branch back gives them their old depths again. Redo moves it again.
class MoveStep : public UndoStep {
  public:
    // Made before the move.
    MoveStep(TreeNode node, TreeNode dest)
        : m_before(PathOf(node)),
          m_dest(PathOf(dest)),
          m_destExpanded(dest && dest->Expanded()),
          m_parentExpanded(node->Parent() && node->Parent()->Expanded()) {
        int offset = 0;
        ForEachInBranch(node, [&](TreeNode n) {
            if (n->Expanded()) m_expandedOffsets.push_back(offset);
            ++offset;
        });
    }

    void Redo(ClassTree& tree) override {
        TreeNode node = NodeAtPath(tree, m_before);
        tree.MoveTo(node, NodeAtPath(tree, m_dest));
        m_after = PathOf(node);
    }

    void Undo(ClassTree& tree) override {
        TreeNode node = NodeAtPath(tree, m_after);
        TreeNode parent = NodeAtPath(tree, ParentPath(m_before));
        tree.MoveTo(node, parent, m_before.back());
        auto next = m_expandedOffsets.begin();
        int offset = 0;
        ForEachInBranch(node, [&](TreeNode n) {
            if (next != m_expandedOffsets.end() && *next == offset) {
                tree.Expand(n, false);
                ++next;
            }
            ++offset;
        });
        SetExpanded(tree, NodeAtPath(tree, m_dest), m_destExpanded);
        SetExpanded(tree, parent, m_parentExpanded);
    }

  private:
    RowPath m_before;
    RowPath m_after;
    RowPath m_dest;
    bool m_destExpanded;
    bool m_parentExpanded;
    // The nodes of the branch that were expanded before the move collapsed
    // them, by their offset in pre-order from the branch's top.
    std::vector<int> m_expandedOffsets;
};

// What a node says about its class, which undo and redo swap with the node's own.
class NodeStep : public UndoStep {
  public:
    // Made before the change.
    explicit NodeStep(TreeNode node, const ClassTree& tree)
        : NodeStep(node, tree.ContentOf(node)) {}
    // Made after the change, from the content it replaced.
    NodeStep(TreeNode node, NodeContent before)
        : m_place(PathOf(node)), m_content(std::move(before)) {}

    void Undo(ClassTree& tree) override { Swap(tree); }
    void Redo(ClassTree& tree) override { Swap(tree); }

  private:
    void Swap(ClassTree& tree) {
        TreeNode node = NodeAtPath(tree, m_place);
        NodeContent now = tree.ContentOf(node);
        tree.SetContent(node, m_content);
        m_content = std::move(now);
    }

    RowPath m_place;
    NodeContent m_content;
};

// Several steps taken as one: undone last first.
class StepGroup : public UndoStep {
  public:
    void Append(std::unique_ptr<UndoStep> step) { m_steps.push_back(std::move(step)); }
    void Undo(ClassTree& tree) override {
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) (*step)->Undo(tree);
    }
    void Redo(ClassTree& tree) override {
        for (auto& step : m_steps) step->Redo(tree);
    }

  private:
    std::vector<std::unique_ptr<UndoStep>> m_steps;
};

}  // namespace

UndoHistory::UndoHistory(ClassTree& tree, std::function<void()> changed)
    : m_tree(tree), m_changed(changed ? std::move(changed) : [] {}) {}

UndoHistory::~UndoHistory() = default;

template <typename Edit>
void UndoHistory::Perform(std::string label, Edit edit) {
    RowPath selectedBefore = PathOf(m_tree.Selected());
    std::unique_ptr<UndoStep> step = edit();
    if (!step) return;  // the edit changed nothing
    // The state the file holds is among the undone edits being dropped.
    if (m_unmodifiedAt > m_done.size()) m_unmodifiedAt = kNever;
    m_undone.clear();
    m_done.push_back(
        {std::move(step), std::move(label), std::move(selectedBefore), PathOf(m_tree.Selected())});
    m_changed();
}

TreeNode UndoHistory::Add(TreeNode parent, std::string_view caption, const NodeRecord& record,
                          std::string label) {
    TreeNode node = nullptr;
    Perform(std::move(label), [&] {
        node = m_tree.AppendChild(parent, caption, record);
        auto step = std::make_unique<BranchStep>(node);
        m_tree.Select(node);
        return step;
    });
    return node;
}

void UndoHistory::Delete(TreeNode node, std::string label) {
    Perform(std::move(label), [&] {
        auto step = std::make_unique<BranchStep>(node);
        step->Redo(m_tree);
        return step;
    });
}

void UndoHistory::MoveTo(TreeNode node, TreeNode dest, std::string label) {
    if (dest && dest->IsInBranchOf(node)) return;
    Perform(std::move(label), [&] {
        auto step = std::make_unique<MoveStep>(node, dest);
        step->Redo(m_tree);
        return step;
    });
}

void UndoHistory::Rename(TreeNode node, std::string_view caption, std::string label) {
    Perform(std::move(label), [&] {
        auto step = std::make_unique<NodeStep>(node, m_tree);
        m_tree.Rename(node, caption);
        return step;
    });
}

void UndoHistory::SetUnitName(TreeNode node, std::string_view unitName, std::string label) {
    if (node->UnitName() == unitName) return;
    Perform(std::move(label), [&] {
        auto step = std::make_unique<NodeStep>(node, m_tree);
        m_tree.SetUnitName(node, unitName);
        return step;
    });
}

void UndoHistory::Grow(std::string label, const std::function<TreeGrowth(ClassTree&)>& grow) {
    Perform(std::move(label), [&] {
        TreeGrowth growth = grow(m_tree);
        if (growth.AppendedBranches.empty() && growth.ReplacedContents.empty())
            return std::unique_ptr<StepGroup>();
        auto group = std::make_unique<StepGroup>();
        // Appending never changes the places of the nodes that were there, so
        // every step can be made now, from the tree as the edit left it.
        for (auto& [node, before] : growth.ReplacedContents)
            group->Append(std::make_unique<NodeStep>(node, std::move(before)));
        for (TreeNode node : growth.AppendedBranches)
            group->Append(std::make_unique<BranchStep>(node));
        return group;
    });
}

void UndoHistory::Undo() {
    if (!CanUndo()) return;
    m_undone.push_back(std::move(m_done.back()));
    m_done.pop_back();
    m_undone.back().Step->Undo(m_tree);
    m_tree.Select(NodeAtPath(m_tree, m_undone.back().SelectedBefore));
    m_changed();
}

void UndoHistory::Redo() {
    if (!CanRedo()) return;
    m_done.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    m_done.back().Step->Redo(m_tree);
    m_tree.Select(NodeAtPath(m_tree, m_done.back().SelectedAfter));
    m_changed();
}

void UndoHistory::Clear() {
    m_done.clear();
    m_undone.clear();
    m_unmodifiedAt = 0;
    m_changed();
}

void UndoHistory::MarkUnmodified() {
    m_unmodifiedAt = m_done.size();
    m_changed();
}

void UndoHistory::MarkModified() {
    m_unmodifiedAt = kNever;
    m_changed();
}

}  // namespace core
