#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Declaration.h"
#include "ScanWarnings.h"
#include "UnitRegistry.h"

namespace core::scan {

// A parent the sources name but do not declare: a root of the tree.
struct Undeclared {
    std::string Caption;
    // Where the compiler would look for it, for a merge to find its node.
    std::vector<std::string> UnitsInScope;
    bool Reported = false;
};

// Finds the parent of each declared class as the compiler would, and makes
// the parents the sources do not declare roots of their own.
class ParentResolver {
  public:
    ParentResolver(const UnitRegistry& units, ScanWarnings& warnings)
        : m_units(units), m_warnings(warnings) {}

    // Parent of each declaration: -1 for a root, the index of a declaration,
    // or the declaration count plus the index of an undeclared parent. No
    // class is its own ancestor.
    std::vector<int> Parents();
    const std::vector<Undeclared>& UndeclaredParents() const { return m_undeclared; }

  private:
    std::optional<int> Resolve(const Declaration& declaration, int self, int depth);
    std::optional<int> FindInScope(const Declaration& declaration, int self, int depth,
                                   bool takenOnly);
    std::optional<int> FindInUnit(int unit, const std::string& key, int except, int depth,
                                  bool takenOnly);
    std::optional<int> AliasTarget(int alias, int depth);
    void ReportBranches(const std::string& key, const Declaration& taken,
                        const Declaration& untaken);
    struct Qualifier {
        int Unit;
        std::size_t End;  // of the qualifier in the dotted name
    };
    std::optional<Qualifier> QualifyingUnit(const ParentName& parent,
                                            const std::string& dotted) const;
    std::vector<std::string> UnitsInScope(const Declaration& declaration) const;
    void AddLastListed(std::vector<std::string>& units, int usesList, int count) const;
    std::optional<int> FindInUsedUnits(const Declaration& declaration, const std::string& key,
                                       int self, int depth, bool takenOnly);
    std::optional<int> LastPlace(int usesList, int unit, int count, bool takenOnly);
    bool UsesOnlyScannedUnits(const Declaration& declaration, bool takenOnly);
    struct UsedUnits {
        std::unordered_map<int, std::vector<int>> Positions;  // unit → places in the list
        int FirstUnscannedPlace = 0;
        int FirstUnscannedTakenPlace = 0;  // of the names in branches taken
    };
    const UsedUnits& UsedUnitsOf(int usesList);
    int UndeclaredParent(int index);
    void BreakLoops(std::vector<int>& parents);
    const Unit& UnitOf(int declaration) const;

    const UnitRegistry& m_units;
    ScanWarnings& m_warnings;
    // Alias → what it stands for, nothing while it is being resolved.
    std::unordered_map<int, std::optional<int>> m_aliasTargets;
    // Uses list → where the scanned units stand in its own names.
    std::unordered_map<int, UsedUnits> m_usedUnits;
    std::vector<Undeclared> m_undeclared;
    std::unordered_map<std::string, int> m_undeclaredOfKey;
    std::unordered_set<std::string> m_reportedBranches;  // keys reported by ReportBranches
};

}  // namespace core::scan
