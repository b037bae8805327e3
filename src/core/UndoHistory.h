#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ClassTree.h"
#include "NodeRecord.h"

namespace core {

// A node's place: its row under each of its ancestors, from the roots down.
// Edits name nodes by place, never by pointers into the tree that a later
// change could leave dangling; finding one costs the node's depth.
using RowPath = std::vector<int>;

class UndoStep;

// What an edit that only grows the tree did: the nodes it appended after the
// existing children of their parents (the top of each new branch, in the
// order appended) and what it replaced on nodes that were there, each node's
// content before its first change.
struct TreeGrowth {
    std::vector<TreeNode> AppendedBranches;
    std::vector<std::pair<TreeNode, NodeContent>> ReplacedContents;
};

// Edits the tree so that each edit can be undone and redone in turn, with the
// selection as it was on either side. Each edit carries the label given to it,
// which names it to the user.
class UndoHistory {
  public:
    // `changed` runs whenever what can be undone or redone changes.
    explicit UndoHistory(ClassTree& tree, std::function<void()> changed = {});
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    ClassTree& Tree() const { return m_tree; }

    // Appends a node under `parent` (a root when null) and selects it.
    TreeNode Add(TreeNode parent, std::string_view caption, const NodeRecord& record,
                 std::string label);
    void Delete(TreeNode node, std::string label);
    // As ClassTree::MoveTo; a refused move is no edit.
    void MoveTo(TreeNode node, TreeNode dest, std::string label);
    void Rename(TreeNode node, std::string_view caption, std::string label);
    // The node's own unit name is no edit.
    void SetUnitName(TreeNode node, std::string_view unitName, std::string label);

    // Runs `grow`, an edit that only grows the tree, as one edit; one that
    // changes nothing is no edit.
    void Grow(std::string label, const std::function<TreeGrowth(ClassTree&)>& grow);

    bool CanUndo() const { return !m_done.empty(); }
    bool CanRedo() const { return !m_undone.empty(); }
    // Labels of the edits that Undo and Redo would take back or make again;
    // empty when there is none.
    std::string UndoLabel() const { return CanUndo() ? m_done.back().Label : std::string(); }
    std::string RedoLabel() const { return CanRedo() ? m_undone.back().Label : std::string(); }
    void Undo();
    void Redo();
    // Forgets every edit, for a tree that was just loaded: it is unmodified.
    void Clear();

    // Whether the tree differs from the file it was last saved to or loaded
    // from. Undoing back to that state makes it unmodified again.
    bool Modified() const { return m_unmodifiedAt != m_done.size(); }
    // The tree as it is now is what the file holds.
    void MarkUnmodified();
    // The file no longer holds the tree as any undo or redo makes it, until
    // the next MarkUnmodified.
    void MarkModified();

  private:
    struct Entry {
        std::unique_ptr<UndoStep> Step;
        std::string Label;
        RowPath SelectedBefore;
        RowPath SelectedAfter;
    };

    // Runs `edit`, which changes the tree and returns the step that undoes it,
    // or none when it changed nothing.
    template <typename Edit>
    void Perform(std::string label, Edit edit);

    ClassTree& m_tree;
    std::function<void()> m_changed;
    std::vector<Entry> m_done;
    std::vector<Entry> m_undone;
    // How many edits were done when the tree matched its file; kNever once
    // that state can no longer be reached.
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
    std::size_t m_unmodifiedAt = 0;
};

}  // namespace core
