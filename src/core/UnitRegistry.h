#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Declaration.h"
#include "ScanWarnings.h"

namespace core::scan {

struct Unit {
    std::string Name;                              // code page 936, uncut
    std::unordered_map<std::string, int> Classes;  // lookup key → declaration
    std::unordered_map<std::string, int> Aliases;  // lookup key → alias
    int UsesList = -1;                             // that of the unit's first file
    // Include files read into the unit: a second reading, by another
    // platform's file of the unit or by files that include each other many
    // times over, would only declare the same classes again.
    std::unordered_set<int> ReadFiles;
};

// The units of a scan by name, the classes and aliases each declares, and
// the lists of units their uses clauses name.
class UnitRegistry {
  public:
    explicit UnitRegistry(ScanWarnings& warnings) : m_warnings(warnings) {}

    // The unit of that name without regard to case, added when new.
    int UnitNamed(const std::string& name);
    // The unit whose name FoldCase made `foldedName`; costs nothing when no
    // unit's name has its length, so that trying each qualifier of a long
    // dotted name costs no more than the names of the units.
    std::optional<int> FindUnit(std::string_view foldedName) const;
    // The unit a uses clause or a qualifier names: that name, or that name in
    // one of Delphi's default unit scopes, as "Classes" names System.Classes.
    std::optional<int> FindNamedUnit(std::string_view foldedName) const;
    const Unit& UnitAt(int unit) const { return m_units[unit]; }
    // Marks the file read into the unit; false when it already was.
    bool MarkRead(int unit, int file) { return m_units[unit].ReadFiles.insert(file).second; }

    // A new uses list for one file of the unit, after the list of the unit's
    // first file.
    int NewUsesList(int unit);
    UsesList& Uses(int list) { return m_usesLists[list]; }
    const UsesList& Uses(int list) const { return m_usesLists[list]; }

    // The first declaration of a key in a unit stands, unless only a later
    // one is in the branch of conditional compilation the compiler takes; a
    // later one with another parent is reported.
    void Declare(Declaration declaration);
    void DeclareAlias(Declaration alias);
    void DeclareInterface(std::string key) { m_interfaceKeys.insert(std::move(key)); }
    // A parent list that starts with an interface names no parent class:
    // the class descends from TObject, as the compiler reads it.
    void ReadInterfaceParentsAsTObject();
    const std::vector<Declaration>& Declarations() const { return m_declarations; }
    const Declaration& Alias(int alias) const { return m_aliases[alias]; }
    // The alias's declaration of another meaning in a branch of conditional
    // compilation the compiler does not take; null for none.
    const Declaration* UntakenAlias(int alias) const;
    // The units that declare a class or an alias under the key.
    const std::vector<int>& UnitsDeclaring(const std::string& key) const;
    // The declarations of the key in every unit.
    const std::vector<int>& DeclarationsOf(const std::string& key) const;

  private:
    ScanWarnings& m_warnings;
    std::vector<Unit> m_units;
    std::unordered_map<std::string, int> m_unitOfName;  // case folded
    std::unordered_set<std::size_t> m_unitNameLengths;
    std::vector<UsesList> m_usesLists;
    std::vector<Declaration> m_declarations;
    std::vector<Declaration> m_aliases;
    std::unordered_map<int, Declaration> m_untakenAliases;
    std::unordered_map<std::string, std::vector<int>> m_unitsDeclaring;
    std::unordered_map<std::string, std::vector<int>> m_declarationsOfKey;
    std::unordered_set<std::string> m_interfaceKeys;
};

}  // namespace core::scan
