#include "ParentResolver.h"

#include <algorithm>
#include <iterator>

namespace core::scan {

namespace {

// Used units a parent the sources do not declare remembers for the merge.
constexpr int kMaxUsedUnitsInScope = 64;
// Nested aliases deeper than this are taken for aliases of each other.
constexpr int kMaxAliasDepth = 8;
// The unit every unit uses before those it names, case folded.
constexpr const char* kSystemUnit = "SYSTEM";

}  // namespace

const Unit& ParentResolver::UnitOf(int declaration) const {
    return m_units.UnitAt(m_units.Declarations()[declaration].Unit);
}

std::optional<int> ParentResolver::FindInUnit(int unit, const std::string& key, int except,
                                              int depth) {
    const auto& classes = m_units.UnitAt(unit).Classes;
    if (const auto found = classes.find(key); found != classes.end() && found->second != except)
        return found->second;
    // "TWinControlActionLink = TControlActionLink;" gives a class another name.
    const auto& aliases = m_units.UnitAt(unit).Aliases;
    if (const auto alias = aliases.find(key); alias != aliases.end() && depth < kMaxAliasDepth)
        return Resolve(m_units.Alias(alias->second), -1, depth + 1);
    return std::nullopt;
}

// The names of the units a declaration sees, in the order the compiler looks
// and Resolve follows: its own, those of its uses clauses from the
// last-listed, then System. Only the last-listed used units count: real uses
// clauses are shorter, and each parent the sources do not declare keeps such
// a list.
std::vector<std::string> ParentResolver::UnitsInScope(const Declaration& declaration) const {
    std::vector<std::string> units = {FoldCase(m_units.UnitAt(declaration.Unit).Name)};
    const std::vector<std::string>& uses = m_units.UsesList(declaration.UsesList);
    const int first = std::max(0, declaration.UsesCount - kMaxUsedUnitsInScope);
    units.insert(units.end(), uses.rend() - declaration.UsesCount, uses.rend() - first);
    units.push_back(kSystemUnit);
    return units;
}

// The key's declaration in the unit listed last before the declaration in
// its uses clauses: found from the few units that declare the key, so that a
// long uses clause costs nothing per class.
std::optional<int> ParentResolver::FindInUsedUnits(const Declaration& declaration,
                                                   const std::string& key, int self, int depth) {
    const std::vector<int>& declaring = m_units.UnitsDeclaring(key);
    if (declaring.empty()) return std::nullopt;
    const auto& positions = UsedUnitPositions(declaration.UsesList);
    std::vector<std::pair<int, int>> listed;  // {last place in the list, unit}
    for (const int unit : declaring) {
        const auto places = positions.find(unit);
        if (places == positions.end()) continue;
        const auto after =
            std::lower_bound(places->second.begin(), places->second.end(), declaration.UsesCount);
        if (after != places->second.begin()) listed.push_back({*(after - 1), unit});
    }
    std::sort(listed.rbegin(), listed.rend());
    for (const auto& [place, unit] : listed)
        if (auto found = FindInUnit(unit, key, self, depth)) return found;
    return std::nullopt;
}

// Where each scanned unit stands in a uses list, counted once per list.
const std::unordered_map<int, std::vector<int>>& ParentResolver::UsedUnitPositions(int usesList) {
    const auto [entry, fresh] = m_usedUnitPositions.try_emplace(usesList);
    if (fresh) {
        const std::vector<std::string>& uses = m_units.UsesList(usesList);
        for (int place = 0; place < static_cast<int>(uses.size()); ++place)
            if (const std::optional<int> unit = m_units.FindUnit(uses[place]))
                entry->second[*unit].push_back(place);
    }
    return entry->second;
}

// The parent's declaration as the compiler would find it: in the class's
// own unit (nested classes of its enclosing classes first), then in the units
// it uses, the last-listed first, then anywhere when only one unit has it.
// Nothing for a parent the sources do not declare. `self` is the index of the
// declaration, which is never its own parent.
std::optional<int> ParentResolver::Resolve(const Declaration& declaration, int self, int depth) {
    const ParentName& parent = declaration.Parent;
    const std::string dotted = parent.Dotted();
    const std::string key = LookupKey(dotted, parent.Arity);
    for (std::string scope = declaration.Scope; !scope.empty();
         scope.resize(scope.find('.') == std::string::npos ? 0 : scope.rfind('.')))
        if (auto found = FindInUnit(declaration.Unit, LookupKey(scope + "." + dotted, parent.Arity),
                                    self, depth))
            return found;
    if (auto found = FindInUnit(declaration.Unit, key, self, depth)) return found;
    if (auto found = FindInUsedUnits(declaration, key, self, depth)) return found;
    // Every unit uses System before the units it names.
    if (const std::optional<int> system = m_units.FindUnit(kSystemUnit))
        if (auto found = FindInUnit(*system, key, self, depth)) return found;
    // "Classes.TComponent": the unit named before the class.
    for (std::size_t split = parent.Parts.size() - 1; split > 0; --split) {
        const std::optional<int> unit = m_units.FindUnit(FoldCase(Qualifier(parent, split)));
        if (!unit) continue;
        ParentName className{{parent.Parts.begin() + split, parent.Parts.end()}, parent.Arity};
        return FindInUnit(*unit, LookupKey(className.Dotted(), parent.Arity), self, depth);
    }
    std::vector<int> candidates;
    const std::vector<int>& all = m_units.DeclarationsOf(key);
    std::copy_if(all.begin(), all.end(), std::back_inserter(candidates),
                 [&](int candidate) { return candidate != self; });
    if (candidates.size() > 1) {
        std::string units;
        for (const int candidate : candidates)
            units += (units.empty() ? "" : ", ") + UnitOf(candidate).Name;
        // `self` is -1 when the declaration is an alias, which is no class.
        m_warnings.Add(declaration.File, declaration.Line,
                       "parent " + parent.Written() + " of " + declaration.Name +
                           " is declared in several units (" + units + "); the one in " +
                           UnitOf(candidates[0]).Name + " is taken",
                       self);
    }
    if (candidates.empty()) return std::nullopt;
    return candidates[0];
}

// Parents the sources name but do not declare become roots, one per name.
int ParentResolver::UndeclaredParent(int index) {
    const Declaration& declaration = m_units.Declarations()[index];
    const ParentName& parent = declaration.Parent;
    const auto [entry, fresh] = m_undeclaredOfKey.try_emplace(
        LookupKey(parent.Parts.back(), parent.Arity), static_cast<int>(m_undeclared.size()));
    if (fresh) {
        // Where the compiler would look for it, for a merge to find its node.
        std::vector<std::string> units = UnitsInScope(declaration);
        for (std::size_t split = parent.Parts.size() - 1; split > 0; --split)
            units.insert(units.begin(), FoldCase(Qualifier(parent, split)));
        m_undeclared.push_back({parent.Caption(), std::move(units), false});
    }
    Undeclared& undeclared = m_undeclared[entry->second];
    if (!parent.Implicit && !undeclared.Reported) {
        undeclared.Reported = true;
        m_warnings.Add(declaration.File, declaration.Line,
                       "parent " + parent.Written() + " of " + declaration.Name +
                           " is not declared in the scanned sources",
                       index);
    }
    return entry->second;
}

std::vector<int> ParentResolver::Parents() {
    const std::vector<Declaration>& declarations = m_units.Declarations();
    const int count = static_cast<int>(declarations.size());
    std::vector<int> parents(count, -1);
    for (int i = 0; i < count; ++i) {
        if (declarations[i].Parent.Parts.empty()) continue;
        if (auto found = Resolve(declarations[i], i, 0))
            parents[i] = *found;
        else
            parents[i] = count + UndeclaredParent(i);
    }
    BreakLoops(parents);
    return parents;
}

// Sources that contradict each other can make a class its own ancestor; the
// class where the loop closes becomes a root.
void ParentResolver::BreakLoops(std::vector<int>& parents) {
    const int count = static_cast<int>(m_units.Declarations().size());
    enum : char { Unseen, OnPath, Done };
    std::vector<char> state(count, Unseen);
    std::vector<int> path;
    for (int start = 0; start < count; ++start) {
        int at = start;
        while (at >= 0 && at < count && state[at] == Unseen) {
            state[at] = OnPath;
            path.push_back(at);
            at = parents[at];
        }
        if (at >= 0 && at < count && state[at] == OnPath) {
            const Declaration& declaration = m_units.Declarations()[at];
            m_warnings.Add(declaration.File, declaration.Line,
                           declaration.Name + " is its own ancestor; it is put at the top", at);
            parents[at] = -1;
        }
        for (const int seen : path) state[seen] = Done;
        path.clear();
    }
}

}  // namespace core::scan
