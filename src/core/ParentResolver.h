#pragma once

#include <optional>
#include <string>
#include <unordered_map>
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
    std::optional<int> FindInUnit(int unit, const std::string& key, int except, int depth);
    std::vector<std::string> UnitsInScope(const Declaration& declaration) const;
    std::optional<int> FindInUsedUnits(const Declaration& declaration, const std::string& key,
                                       int self, int depth);
    const std::unordered_map<int, std::vector<int>>& UsedUnitPositions(int usesList);
    int UndeclaredParent(int index);
    void BreakLoops(std::vector<int>& parents);
    const Unit& UnitOf(int declaration) const;

    const UnitRegistry& m_units;
    ScanWarnings& m_warnings;
    // Uses list → where each scanned unit stands in it.
    std::unordered_map<int, std::unordered_map<int, std::vector<int>>> m_usedUnitPositions;
    std::vector<Undeclared> m_undeclared;
    std::unordered_map<std::string, int> m_undeclaredOfKey;
};

}  // namespace core::scan
