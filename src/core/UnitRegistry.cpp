/*
 * Files what a scan declares under integer handles: units, declarations, aliases and uses lists
 * each live in a vector, and maps from folded names or lookup keys hold indexes into it. UnitNamed
 * must supply the unit index before Declare, DeclareAlias or NewUsesList can use it. Entries are
 * replaced in place and never removed, so an index stays valid while the vectors grow; a reference
 * into them may not. ReadInterfaceParentsAsTObject rewrites parents by the interface keys gathered
 * so far, so it belongs after the last declaration.
 */
#include "UnitRegistry.h"

namespace core::scan {

namespace {

// Lookups return this by reference for an unknown key, so a miss neither inserts into the map nor
// returns a dangling reference.
const std::vector<int> kNone;

}  // namespace

int UnitRegistry::UnitNamed(const std::string& name) {
    // The size before the push is the index the new unit will get; an existing name leaves the map
    // untouched.
    auto [entry, fresh] =
        m_unitOfName.try_emplace(FoldCase(name), static_cast<int>(m_units.size()));
    if (fresh) {
        m_units.push_back({name, {}, {}, -1, {}});
        // FindUnit compares the length of a folded name with this one, which relies on FoldCase
        // keeping the length.
        m_unitNameLengths.insert(name.size());
    }
    return entry->second;
}

void UnitRegistry::Declare(Declaration declaration) {
    Unit& unit = m_units[declaration.Unit];
    const auto [entry, fresh] =
        unit.Classes.try_emplace(declaration.Key, static_cast<int>(m_declarations.size()));
    if (!fresh) {
        // Platform variants and conditional branches of one unit declare a
        // class more than once: the first declaration stands, unless a later
        // one is in the branch the compiler takes and the first is not.
        Declaration& first = m_declarations[entry->second];
        const bool replaces = declaration.Taken && !first.Taken;
        if (first.Parent.Key() != declaration.Parent.Key())
            m_warnings.Add(declaration.File, declaration.Line,
                           declaration.Name + " is declared again with parent " +
                               declaration.Parent.Written() +
                               (replaces ? ", in the branch of conditional compilation taken; "
                                           "it replaces the declaration at "
                                         : "; the declaration at ") +
                               m_warnings.Where(first.File, first.Line) + " with parent " +
                               first.Parent.Written() + (replaces ? "" : " is kept"),
                           entry->second);
        // The slot keeps its index, so the maps filled by the first declaration still hold. The
        // move comes after the warning, which reads both declarations.
        if (replaces) first = std::move(declaration);
        return;
    }
    m_declarationsOfKey[declaration.Key].push_back(entry->second);
    m_unitsDeclaring[declaration.Key].push_back(declaration.Unit);
    // Moved last, because the lines above still read its key and unit.
    m_declarations.push_back(std::move(declaration));
}

void UnitRegistry::DeclareAlias(Declaration alias) {
    alias.IsAlias = true;
    const auto [entry, fresh] =
        m_units[alias.Unit].Aliases.try_emplace(alias.Key, static_cast<int>(m_aliases.size()));
    if (!fresh) {
        Declaration& first = m_aliases[entry->second];
        // Of two aliases alike in Taken, the first stands without a warning, even when their
        // parents differ.
        if (alias.Taken == first.Taken) return;
        // Branches of conditional compilation that differ: the one the
        // compiler takes stands, and the other is remembered for the report.
        if (alias.Taken) std::swap(first, alias);
        // By now `first` is the taken one. If untaken A came first and taken B second, the swap
        // leaves B in m_aliases and A is stored here; a later untaken C does not displace A.
        if (alias.Parent.Key() != first.Parent.Key())
            m_untakenAliases.try_emplace(entry->second, std::move(alias));
        return;
    }
    // Classes share this index, so a unit with a class and an alias under one key is listed twice.
    m_unitsDeclaring[alias.Key].push_back(alias.Unit);
    m_aliases.push_back(std::move(alias));
}

const Declaration* UnitRegistry::UntakenAlias(int alias) const {
    const auto untaken = m_untakenAliases.find(alias);
    return untaken == m_untakenAliases.end() ? nullptr : &untaken->second;
}

std::optional<int> UnitRegistry::FindUnit(std::string_view foldedName) const {
    if (!m_unitNameLengths.contains(foldedName.size())) return std::nullopt;
    const auto unit = m_unitOfName.find(std::string(foldedName));
    if (unit == m_unitOfName.end()) return std::nullopt;
    return unit->second;
}

std::optional<int> UnitRegistry::FindNamedUnit(std::string_view foldedName) const {
    static constexpr std::string_view kDefaultUnitScopes[] = {
        "SYSTEM.", "VCL.", "WINAPI.", "DATA.", "XML.", "SOAP.", "WEB."};
    // The exact name wins; then the scopes are tried in order, so "CLASSES" tries "SYSTEM.CLASSES"
    // before "VCL.CLASSES".
    if (const std::optional<int> unit = FindUnit(foldedName)) return unit;
    for (const std::string_view scope : kDefaultUnitScopes)
        if (const std::optional<int> unit = FindUnit(std::string(scope) + std::string(foldedName)))
            return unit;
    return std::nullopt;
}

int UnitRegistry::NewUsesList(int unit) {
    const int list = static_cast<int>(m_usesLists.size());
    // Reads the unit's first list before the next line sets it: if a unit's lists get indexes 5, 8
    // and 9, they store -1, 5 and 5.
    m_usesLists.push_back({m_units[unit].UsesList, {}, {}});
    if (m_units[unit].UsesList < 0) m_units[unit].UsesList = list;
    return list;
}

const std::vector<int>& UnitRegistry::UnitsDeclaring(const std::string& key) const {
    const auto units = m_unitsDeclaring.find(key);
    return units == m_unitsDeclaring.end() ? kNone : units->second;
}

const std::vector<int>& UnitRegistry::DeclarationsOf(const std::string& key) const {
    const auto declarations = m_declarationsOfKey.find(key);
    return declarations == m_declarationsOfKey.end() ? kNone : declarations->second;
}

void UnitRegistry::ReadInterfaceParentsAsTObject() {
    // The system's interfaces, which a scan of other sources does not declare.
    static const std::unordered_set<std::string> kSystemInterfaces = {
        LookupKey("IInterface", 0), LookupKey("IUnknown", 0), LookupKey("IDispatch", 0)};
    for (Declaration& declaration : m_declarations) {
        const ParentName& parent = declaration.Parent;
        // An empty name has no last part to read below.
        if (parent.Parts.empty() || parent.Implicit) continue;
        // Only the last part and the arity count, so a qualified interface name matches whatever
        // its qualifier.
        const std::string key = LookupKey(parent.Parts.back(), parent.Arity);
        if (m_interfaceKeys.contains(key) || kSystemInterfaces.contains(key))
            declaration.Parent = ParentName::ImplicitTObject();
    }
}

}  // namespace core::scan
