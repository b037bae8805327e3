#include "SourceMerge.h"

#include <algorithm>
#include <filesystem>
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
        // Whole names first, so that a class whose name a record would cut
        // never takes the node of a namesake that is whole at that length.
        for (const bool cut : {false, true})
            for (int i = 0; i < m_scan.DeclaredCount; ++i)
                if (!m_nodes[i]) MatchExactly(i, cut);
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
            SameUnit& sameUnit = captioned.ByUnit[FoldCase(node->UnitName())];
            sameUnit.All.Nodes.push_back(node);
            TreeNode parent = node->Parent();
            sameUnit.ByParent[parent ? FoldCase(parent->Caption()) : ""].Nodes.push_back(node);
        }
    }

    // Trees saved before records had whole names beside them hold names cut
    // at 50 bytes and units at 16: a class finds its node by either form.
    static std::vector<std::string> FoldedForms(std::string_view text, std::size_t capacity) {
        std::vector<std::string> forms{FoldCase(text)};
        const std::string_view cut = CutToBytes(text, capacity);
        if (cut.size() < text.size()) forms.push_back(FoldCase(cut));
        return forms;
    }
    static std::vector<std::string> NameForms(std::string_view name) {
        return FoldedForms(name, kNameCapacity);
    }
    // The class's name, folded, whole or as a record cuts it; empty when
    // asked for its cut and a record holds it whole.
    static std::string FoldedName(const SourceClass& source, bool cut) {
        if (!cut) return FoldCase(source.Name);
        const std::string_view kept = CutToBytes(source.Name, kNameCapacity);
        return kept.size() < source.Name.size() ? FoldCase(kept) : std::string();
    }
    static std::vector<std::string> UnitForms(std::string_view unit) {
        return FoldedForms(unit, kUnitNameCapacity);
    }

    Captioned* NodesCaptioned(const SourceClass& source, bool cut) {
        const std::string name = FoldedName(source, cut);
        if (name.empty()) return nullptr;
        const auto found = m_nodesOfCaption.find(name);
        return found == m_nodesOfCaption.end() ? nullptr : &found->second;
    }

    // A node of the class's caption and unit, under a parent of its
    // parent's caption where there is one: classes whose names a record cuts
    // to one caption each find their own node again.
    TreeNode FirstUnclaimed(Captioned& captioned, std::string_view unit,
                            const SourceClass& source) {
        for (const std::string& foldedUnit : UnitForms(unit)) {
            const auto sameUnit = captioned.ByUnit.find(foldedUnit);
            if (sameUnit == captioned.ByUnit.end()) continue;
            if (TreeNode node = FirstUnderParent(sameUnit->second, source)) return node;
            if (TreeNode node = FirstUnclaimed(sameUnit->second.All)) return node;
        }
        return nullptr;
    }
    TreeNode FirstUnderParent(SameUnit& sameUnit, const SourceClass& source) {
        const std::vector<std::string> parentForms =
            source.Parent < 0 ? std::vector<std::string>{""}
                              : NameForms(m_scan.Classes[source.Parent].Name);
        for (const std::string& parent : parentForms) {
            const auto underParent = sameUnit.ByParent.find(parent);
            if (underParent == sameUnit.ByParent.end()) continue;
            if (TreeNode node = FirstUnclaimed(underParent->second)) return node;
        }
        return nullptr;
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
    void MatchExactly(int i, bool cut) {
        const SourceClass& source = m_scan.Classes[i];
        Captioned* captioned = NodesCaptioned(source, cut);
        if (!captioned) return;
        if (TreeNode node = FirstUnclaimed(*captioned, source.UnitName, source)) Claim(i, node);
    }

    // Then a node of the caption left over: for a parent the sources do not
    // declare, one in a unit where the classes naming it would look; then
    // one without a unit, which is how an earlier import adds such a parent.
    // Such a parent may share a node. A cut caption counts only so far: in
    // any other unit it is some other class's.
    void MatchByCaption(int i) {
        const SourceClass& source = m_scan.Classes[i];
        const bool declared = i < m_scan.DeclaredCount;
        for (const bool cut : {false, true}) {
            Captioned* captioned = NodesCaptioned(source, cut);
            if (!captioned) continue;
            if (!declared) {
                if (TreeNode node = NodeInScope(*captioned, source.UnitsInScope)) {
                    m_nodes[i] = node;
                    return;
                }
            }
            if (TreeNode unitless = FirstUnclaimed(*captioned, "", source)) {
                Claim(i, unitless);
                return;
            }
        }
        Captioned* captioned = NodesCaptioned(source, false);
        if (!captioned) return;
        if (!declared) {
            m_nodes[i] = captioned->All.Nodes.front();
            return;
        }
        if (TreeNode node = FirstUnclaimed(captioned->All)) {
            Claim(i, node);
            Report(i, source.Name + ": the tree gives unit " + std::string(node->UnitName()) +
                          ", the sources " + source.UnitName + "; the tree's is kept");
        }
    }

    // Not a node of a scanned class: the sources do not declare this one.
    TreeNode NodeInScope(Captioned& captioned, const std::vector<std::string>& units) {
        for (const std::string& unit : units)
            for (const std::string& foldedUnit : UnitForms(unit)) {
                const auto sameUnit = captioned.ByUnit.find(foldedUnit);
                if (sameUnit == captioned.ByUnit.end()) continue;
                if (TreeNode node = FirstUnclaimed(sameUnit->second.All)) return node;
            }
        return nullptr;
    }

    // A kept class's node takes what the sources say and a record cannot
    // disagree with: the whole name and unit where the node holds them cut,
    // the unit where it has none, and where the class is declared. A node
    // of another unit is the user's, as the conflict about it says.
    void Update(TreeNode node, const SourceClass& source) {
        const bool cutName =
            HoldsCutOf(FoldCase(node->Caption()), FoldCase(source.Name), kNameCapacity);
        const bool newUnit =
            node->UnitName().empty() ||
            HoldsCutOf(FoldCase(node->UnitName()), FoldCase(source.UnitName), kUnitNameCapacity);
        if (!newUnit && FoldCase(node->UnitName()) != FoldCase(source.UnitName)) return;
        const SourceLocation location = LocationOf(source);
        if (!cutName && !newUnit && node->Location() == location) return;
        m_result.Growth.ReplacedContents.emplace_back(node, m_tree.ContentOf(node));
        if (cutName) m_tree.Rename(node, source.Name);
        if (newUnit) m_tree.SetUnitName(node, source.UnitName);
        m_tree.SetLocation(node, location);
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
            Update(node, source);
            if (node->Parent() != parent)
                Report(i, source.Name + " is under " + CaptionOf(node->Parent()) +
                              " in the tree and under " + CaptionOf(parent) +
                              " in the sources; it is left where it is");
            return;
        }
        const int level = parent ? parent->Level() + 1 : 0;
        TreeNode node = m_tree.AppendChild(parent, source.Name,
                                           MakeNodeRecord(source.Name, source.UnitName, level));
        m_tree.SetUnitName(node, source.UnitName);
        m_tree.SetLocation(node, LocationOf(source));
        // Only the top of each new branch needs remembering for undo.
        if (!parent || !m_appended.contains(parent))
            m_result.Growth.AppendedBranches.push_back(node);
        m_appended.insert(node);
        m_nodes[i] = node;
        ++m_result.Added;
        if (i >= m_scan.DeclaredCount) ++m_result.UndeclaredParentsAdded;
    }

    // A tree keeps absolute paths, whatever folder the scan was given.
    SourceLocation LocationOf(const SourceClass& source) {
        if (source.File.empty()) return {};
        auto [path, fresh] = m_absolutePaths.try_emplace(source.File);
        if (fresh)
            path->second = std::filesystem::absolute(source.File).lexically_normal().string();
        return {path->second, source.Line};
    }

    // With its unit, which tells namesakes apart.
    static std::string CaptionOf(TreeNode node) {
        if (!node) return "the top";
        const std::string_view unit = node->UnitName();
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
    std::unordered_set<TreeNode> m_appended;                       // by this merge
    std::unordered_map<std::string, std::string> m_absolutePaths;  // by the scan's path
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
