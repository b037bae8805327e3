#include "SourceMerge.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Cp936.h"

namespace core {

namespace {

class Merger {
  public:
    Merger(ClassTree& tree, const SourceScan& scan)
        : m_tree(tree), m_scan(scan), m_nodes(scan.Classes.size(), nullptr) {}

    MergeResult Run() {
        IndexTree();
        for (int i = 0; i < m_scan.DeclaredCount; ++i) MatchExactly(i);
        for (int i = 0; i < static_cast<int>(m_scan.Classes.size()); ++i)
            if (!m_nodes[i]) MatchByCaption(i);
        for (const int i : SourceOrder()) Place(i);
        m_result.ClassNodes = std::move(m_nodes);
        return std::move(m_result);
    }

  private:
    // Nodes in tree order with how far the search for an unclaimed one has
    // gone: a claimed node stays claimed, so no search passes it twice.
    struct Candidates {
        std::vector<TreeNode> Nodes;
        std::size_t Passed = 0;
    };
    // The nodes of one caption and unit, all of them and by the folded
    // caption of their parent ("" at the top).
    struct SameUnit {
        Candidates All;
        std::unordered_map<std::string, Candidates> ByParent;
    };
    // The nodes of one caption, all of them and by folded unit name.
    struct Captioned {
        Candidates All;
        std::unordered_map<std::string, SameUnit> ByUnit;
    };

    void IndexTree() {
        for (TreeNode node = m_tree.FirstNode(); node; node = node->Next()) {
            Captioned& captioned = m_nodesOfCaption[FoldCase(node->Caption())];
            captioned.All.Nodes.push_back(node);
            SameUnit& sameUnit = captioned.ByUnit[FoldCase(node->Record().UnitName.Text())];
            sameUnit.All.Nodes.push_back(node);
            TreeNode parent = node->Parent();
            sameUnit.ByParent[parent ? FoldCase(parent->Caption()) : ""].Nodes.push_back(node);
        }
    }

    Captioned* NodesCaptioned(const SourceClass& source) {
        const auto found = m_nodesOfCaption.find(FoldCase(source.Name));
        return found == m_nodesOfCaption.end() ? nullptr : &found->second;
    }

    // A node of the class's caption and unit, under a parent of its
    // parent's caption where there is one: classes whose names a record cuts
    // to one caption each find their own node again.
    TreeNode FirstUnclaimed(Captioned& captioned, const std::string& foldedUnit,
                            const SourceClass& source) {
        const auto sameUnit = captioned.ByUnit.find(foldedUnit);
        if (sameUnit == captioned.ByUnit.end()) return nullptr;
        auto& byParent = sameUnit->second.ByParent;
        const auto underParent =
            byParent.find(source.Parent < 0 ? "" : FoldCase(m_scan.Classes[source.Parent].Name));
        TreeNode node =
            underParent == byParent.end() ? nullptr : FirstUnclaimed(underParent->second);
        return node ? node : FirstUnclaimed(sameUnit->second.All);
    }
    TreeNode FirstUnclaimed(Candidates& candidates) {
        std::vector<TreeNode>& nodes = candidates.Nodes;
        while (candidates.Passed < nodes.size() && m_claimed.contains(nodes[candidates.Passed]))
            ++candidates.Passed;
        return candidates.Passed < nodes.size() ? nodes[candidates.Passed] : nullptr;
    }

    void Claim(int i, TreeNode node) {
        m_claimed.insert(node);
        m_nodes[i] = node;
    }

    // First the nodes whose caption and unit both match, so that a class
    // never takes the node of its namesake in another unit.
    void MatchExactly(int i) {
        const SourceClass& source = m_scan.Classes[i];
        Captioned* captioned = NodesCaptioned(source);
        if (!captioned) return;
        if (TreeNode node = FirstUnclaimed(*captioned, FoldCase(source.UnitName), source))
            Claim(i, node);
    }

    // Then a node of the caption left over: for a parent the sources do not
    // declare, one in a unit where the classes naming it would look; then
    // one without a unit, which is how an earlier import adds such a parent.
    // Such a parent may share a node.
    void MatchByCaption(int i) {
        const SourceClass& source = m_scan.Classes[i];
        Captioned* captioned = NodesCaptioned(source);
        if (!captioned) return;
        const bool declared = i < m_scan.DeclaredCount;
        if (!declared) {
            if (TreeNode node = NodeInScope(*captioned, source.UnitsInScope)) {
                m_nodes[i] = node;
                return;
            }
        }
        if (TreeNode unitless = FirstUnclaimed(*captioned, "", source)) {
            Claim(i, unitless);
            if (declared) FillUnit(unitless, source);
            return;
        }
        if (!declared) {
            m_nodes[i] = captioned->All.Nodes.front();
            return;
        }
        if (TreeNode node = FirstUnclaimed(captioned->All)) {
            Claim(i, node);
            Report(i, source.Name + ": the tree gives unit " +
                          std::string(node->Record().UnitName.Text()) + ", the sources " +
                          source.UnitName + "; the tree's is kept");
        }
    }

    // Not a node of a scanned class: the sources do not declare this one.
    TreeNode NodeInScope(Captioned& captioned, const std::vector<std::string>& units) {
        for (const std::string& unit : units) {
            const auto sameUnit = captioned.ByUnit.find(unit);
            if (sameUnit == captioned.ByUnit.end()) continue;
            if (TreeNode node = FirstUnclaimed(sameUnit->second.All)) return node;
        }
        return nullptr;
    }

    void FillUnit(TreeNode node, const SourceClass& source) {
        NodeRecord record = node->Record();
        m_result.Growth.ReplacedRecords.push_back({node, record});
        record.UnitName.Assign(source.UnitName);
        m_tree.SetRecord(node, record);
    }

    // Every class after its parent, siblings in case-insensitive name order.
    std::vector<int> SourceOrder() const {
        const int count = static_cast<int>(m_scan.Classes.size());
        std::vector<std::string> folded(count);
        for (int i = 0; i < count; ++i)
            folded[i] =
                FoldCase(m_scan.Classes[i].Name) + '\0' + FoldCase(m_scan.Classes[i].UnitName);
        std::vector<std::vector<int>> children(count + 1);  // the last: the roots
        for (int i = 0; i < count; ++i) {
            const int parent = m_scan.Classes[i].Parent;
            children[parent < 0 ? count : parent].push_back(i);
        }
        for (auto& siblings : children)
            std::stable_sort(siblings.begin(), siblings.end(),
                             [&](int a, int b) { return folded[a] < folded[b]; });
        std::vector<int> order;
        order.reserve(count);
        std::vector<int> pending(children[count].rbegin(), children[count].rend());
        while (!pending.empty()) {
            const int i = pending.back();
            pending.pop_back();
            order.push_back(i);
            pending.insert(pending.end(), children[i].rbegin(), children[i].rend());
        }
        return order;
    }

    void Place(int i) {
        const SourceClass& source = m_scan.Classes[i];
        TreeNode parent = source.Parent < 0 ? nullptr : m_nodes[source.Parent];
        if (TreeNode node = m_nodes[i]) {
            if (i >= m_scan.DeclaredCount) return;
            ++m_result.Kept;
            if (node->Parent() != parent)
                Report(i, source.Name + " is under " + CaptionOf(node->Parent()) +
                              " in the tree and under " + CaptionOf(parent) +
                              " in the sources; it is left where it is");
            return;
        }
        const int level = parent ? parent->Level() + 1 : 0;
        TreeNode node = m_tree.AppendChild(parent, source.Name,
                                           MakeNodeRecord(source.Name, source.UnitName, level));
        // Only the top of each new branch needs remembering for undo.
        if (!parent || !m_appended.contains(parent))
            m_result.Growth.AppendedBranches.push_back(node);
        m_appended.insert(node);
        m_nodes[i] = node;
        ++m_result.Added;
        if (i >= m_scan.DeclaredCount) ++m_result.UndeclaredParentsAdded;
    }

    // With its unit, which tells namesakes apart.
    static std::string CaptionOf(TreeNode node) {
        if (!node) return "the top";
        const std::string_view unit = node->Record().UnitName.Text();
        return std::string(node->Caption()) + (unit.empty() ? "" : " (" + std::string(unit) + ")");
    }

    void Report(int i, std::string message) {
        const SourceClass& source = m_scan.Classes[i];
        m_result.Conflicts.push_back({source.File, source.Line, std::move(message), i});
    }

    ClassTree& m_tree;
    const SourceScan& m_scan;
    std::vector<TreeNode> m_nodes;  // the node of each scanned class
    std::unordered_map<std::string, Captioned> m_nodesOfCaption;
    std::unordered_set<TreeNode> m_claimed;
    std::unordered_set<TreeNode> m_appended;  // by this merge
    MergeResult m_result;
};

}  // namespace

MergeResult MergeSourceClasses(ClassTree& tree, const SourceScan& scan) {
    return Merger(tree, scan).Run();
}

std::string MergeSummary(const SourceScan& scan, const MergeResult& merge) {
    return std::to_string(scan.DeclaredCount) + " classes in " + std::to_string(scan.FileCount) +
           " files: " + std::to_string(merge.Added) + " added, " + std::to_string(merge.Kept) +
           " kept, " + std::to_string(merge.Conflicts.size()) + " conflicts, " +
           std::to_string(scan.WarningCount) + " warnings";
}

std::string AddedSummary(const MergeResult& merge) {
    return std::to_string(merge.Added) +
           " added: " + std::to_string(merge.Added - merge.UndeclaredParentsAdded) + " classes, " +
           std::to_string(merge.UndeclaredParentsAdded) + " undeclared parents";
}

}  // namespace core
