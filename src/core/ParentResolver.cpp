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

// The class of that key in the unit, or the class an alias of it stands for
// ("TWinControlActionLink = TControlActionLink;"). Where branches of
// conditional compilation make the name a class in one and an alias in
// another, the branch the compiler takes wins.
std::optional<int> ParentResolver::FindInUnit(int unit, const std::string& key, int except,
                                              int depth, bool takenOnly) {
    const auto& classes = m_units.UnitAt(unit).Classes;
    const auto& aliases = m_units.UnitAt(unit).Aliases;
    const auto found = classes.find(key);
    const auto alias = aliases.find(key);
    bool isClass = found != classes.end() && found->second != except;
    bool isAlias = alias != aliases.end() && depth < kMaxAliasDepth;
    if (isClass && isAlias) {
        const Declaration& declaration = m_units.Declarations()[found->second];
        const Declaration& other = m_units.Alias(alias->second);
        if (declaration.Taken != other.Taken)
            ReportBranches(key, declaration.Taken ? declaration : other,
                           declaration.Taken ? other : declaration);
        if (!declaration.Taken && other.Taken) return AliasTarget(alias->second, depth + 1);
    }
    isClass = isClass && (!takenOnly || m_units.Declarations()[found->second].Taken);
    isAlias = isAlias && (!takenOnly || m_units.Alias(alias->second).Taken);
    if (isClass) return found->second;
    if (!isAlias) return std::nullopt;
    if (const Declaration* untaken = m_units.UntakenAlias(alias->second))
        ReportBranches(key, m_units.Alias(alias->second), *untaken);
    return AliasTarget(alias->second, depth + 1);
}

// Once per name: the branches of conditional compilation give it two
// meanings, and the one taken wins.
void ParentResolver::ReportBranches(const std::string& key, const Declaration& taken,
                                    const Declaration& untaken) {
    if (!m_reportedBranches.insert(key).second) return;
    auto meaning = [&](const Declaration& declaration) {
        return declaration.IsAlias ? "stands for " + declaration.Parent.Written()
                                   : std::string("is a class");
    };
    m_warnings.Add(taken.File, taken.Line,
                   taken.Name + " " + meaning(taken) + " here and " + meaning(untaken) + " at " +
                       m_warnings.Where(untaken.File, untaken.Line) +
                       ", in a branch of conditional compilation not taken; this one is taken");
}

// What the alias stands for, resolved once: units that each alias a name the
// others alias too would otherwise resolve it once per path through them. An
// alias met again while it is being resolved stands for nothing there.
std::optional<int> ParentResolver::AliasTarget(int alias, int depth) {
    if (const auto [entry, fresh] = m_aliasTargets.try_emplace(alias); !fresh) return entry->second;
    return m_aliasTargets[alias] = Resolve(m_units.Alias(alias), -1, depth);
}

// "Classes" of "Classes.TComponent": the longest qualifier of the dotted name
// that names a unit. Only qualifiers as long as a unit's name are looked up,
// so that a long dotted name costs no more than its length and the names of
// the units.
std::optional<ParentResolver::Qualifier> ParentResolver::QualifyingUnit(
    const ParentName& parent, const std::string& dotted) const {
    const std::string folded = FoldCase(dotted);
    std::size_t end = dotted.size();
    for (std::size_t split = parent.Parts.size() - 1; split > 0; --split) {
        end -= parent.Parts[split].size() + 1;  // the part and the dot before it
        if (const std::optional<int> unit =
                m_units.FindNamedUnit(std::string_view(folded).substr(0, end)))
            return Qualifier{*unit, end};
    }
    return std::nullopt;
}

// The names of the units a declaration sees, in the order the compiler looks
// and Resolve follows: its own, those of its uses clauses from the
// last-listed, then System. Only the last-listed used units count: real uses
// clauses are shorter, and each parent the sources do not declare keeps such
// a list.
std::vector<std::string> ParentResolver::UnitsInScope(const Declaration& declaration) const {
    std::vector<std::string> units = {FoldCase(m_units.UnitAt(declaration.Unit).Name)};
    AddLastListed(units, declaration.UsesList, declaration.UsesCount);
    if (const int base = m_units.Uses(declaration.UsesList).Base; base >= 0)
        AddLastListed(units, base, static_cast<int>(m_units.Uses(base).Names.size()));
    units.push_back(kSystemUnit);
    return units;
}

// The first `count` names of the list's own, the last-listed first, while the
// units after the declaration's own number fewer than kMaxUsedUnitsInScope.
void ParentResolver::AddLastListed(std::vector<std::string>& units, int usesList, int count) const {
    const std::vector<std::string>& names = m_units.Uses(usesList).Names;
    for (int place = count - 1; place >= 0 && units.size() < std::size_t{1} + kMaxUsedUnitsInScope;
         --place)
        units.push_back(names[place]);
}

// The key's declaration in the unit listed last before the declaration in
// its uses clauses: found from the few units that declare the key, so that a
// long uses clause costs nothing per class.
std::optional<int> ParentResolver::FindInUsedUnits(const Declaration& declaration,
                                                   const std::string& key, int self, int depth,
                                                   bool takenOnly) {
    const std::vector<int>& declaring = m_units.UnitsDeclaring(key);
    if (declaring.empty()) return std::nullopt;
    // Places in the list of the unit's first file come before the file's own.
    const int base = m_units.Uses(declaration.UsesList).Base;
    const int baseCount = base < 0 ? 0 : static_cast<int>(m_units.Uses(base).Names.size());
    std::vector<std::pair<int, int>> listed;  // {last place in the list, unit}
    for (const int unit : declaring) {
        if (const std::optional<int> place =
                LastPlace(declaration.UsesList, unit, declaration.UsesCount, takenOnly))
            listed.push_back({baseCount + *place, unit});
        else if (const std::optional<int> place =
                     base < 0 ? std::nullopt : LastPlace(base, unit, baseCount, takenOnly))
            listed.push_back({*place, unit});
    }
    std::sort(listed.rbegin(), listed.rend());
    for (const auto& [place, unit] : listed)
        if (auto found = FindInUnit(unit, key, self, depth, takenOnly)) return found;
    return std::nullopt;
}

// The unit's last place among the first `count` of the list's own names;
// with `takenOnly`, among those in branches of conditional compilation taken.
std::optional<int> ParentResolver::LastPlace(int usesList, int unit, int count, bool takenOnly) {
    const auto& positions = UsedUnitsOf(usesList).Positions;
    const auto places = positions.find(unit);
    if (places == positions.end()) return std::nullopt;
    const std::vector<bool>& taken = m_units.Uses(usesList).Taken;
    for (auto after = std::lower_bound(places->second.begin(), places->second.end(), count);
         after != places->second.begin(); --after)
        if (!takenOnly || taken[*(after - 1)]) return *(after - 1);
    return std::nullopt;
}

// Where each scanned unit stands in a uses list's own names, and the place of
// the first name no scanned unit has (the names' count when there is none),
// found once per list.
const ParentResolver::UsedUnits& ParentResolver::UsedUnitsOf(int usesList) {
    const auto [entry, fresh] = m_usedUnits.try_emplace(usesList);
    if (fresh) {
        const std::vector<std::string>& uses = m_units.Uses(usesList).Names;
        UsedUnits& used = entry->second;
        used.FirstUnscannedPlace = used.FirstUnscannedTakenPlace = static_cast<int>(uses.size());
        for (int place = 0; place < static_cast<int>(uses.size()); ++place) {
            if (const std::optional<int> unit = m_units.FindNamedUnit(uses[place])) {
                used.Positions[*unit].push_back(place);
            } else {
                used.FirstUnscannedPlace = std::min(used.FirstUnscannedPlace, place);
                if (m_units.Uses(usesList).Taken[place])
                    used.FirstUnscannedTakenPlace = std::min(used.FirstUnscannedTakenPlace, place);
            }
        }
    }
    return entry->second;
}

// The parent's declaration as the compiler would find it: in the class's
// own unit (nested classes of its enclosing classes first), then in the units
// it uses, the last-listed first, then System, then the unit a qualifier
// names; and, when the class's unit uses only scanned units, anywhere, with
// a warning. A class in a branch of conditional compilation taken sees first
// what the branches taken declare and use, as the compiler does; declarations
// of other branches count only where those leave the parent undeclared while
// no unit they use is missing from the scan.
// Nothing for a parent the sources do not declare. `self` is the index of the
// declaration, which is never its own parent.
std::optional<int> ParentResolver::Resolve(const Declaration& declaration, int self, int depth) {
    if (declaration.Taken) {
        if (auto found = FindInScope(declaration, self, depth, true)) return found;
        if (!UsesOnlyScannedUnits(declaration, true)) return std::nullopt;
    }
    if (auto found = FindInScope(declaration, self, depth, false)) return found;
    const ParentName& parent = declaration.Parent;
    const std::string key = parent.Key();
    // Elsewhere only when every unit the class's unit uses was scanned: one
    // that was not may declare it, and the compiler would take that one.
    if (!UsesOnlyScannedUnits(declaration, false)) return std::nullopt;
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
    if (candidates.size() == 1)
        m_warnings.Add(declaration.File, declaration.Line,
                       "parent " + parent.Written() + " of " + declaration.Name +
                           " is taken from unit " + UnitOf(candidates[0]).Name + ", which unit " +
                           m_units.UnitAt(declaration.Unit).Name + " does not use",
                       self);
    return candidates[0];
}

// Whether every unit named in the uses clauses the declaration sees was
// scanned; with `takenOnly`, every unit named in branches taken.
bool ParentResolver::UsesOnlyScannedUnits(const Declaration& declaration, bool takenOnly) {
    auto firstUnscanned = [&](int usesList) {
        const UsedUnits& used = UsedUnitsOf(usesList);
        return takenOnly ? used.FirstUnscannedTakenPlace : used.FirstUnscannedPlace;
    };
    const int base = m_units.Uses(declaration.UsesList).Base;
    return firstUnscanned(declaration.UsesList) >= declaration.UsesCount &&
           (base < 0 || firstUnscanned(base) >= static_cast<int>(m_units.Uses(base).Names.size()));
}

// The parent's declaration in the units the declaration sees, in the
// compiler's order; with `takenOnly`, among the declarations and used units
// of branches taken.
std::optional<int> ParentResolver::FindInScope(const Declaration& declaration, int self, int depth,
                                               bool takenOnly) {
    const ParentName& parent = declaration.Parent;
    const std::string dotted = parent.Dotted();
    const std::string key = LookupKey(dotted, parent.Arity);
    for (std::string scope = declaration.Scope; !scope.empty();
         scope.resize(scope.find('.') == std::string::npos ? 0 : scope.rfind('.')))
        if (auto found = FindInUnit(declaration.Unit, LookupKey(scope + "." + dotted, parent.Arity),
                                    self, depth, takenOnly))
            return found;
    if (auto found = FindInUnit(declaration.Unit, key, self, depth, takenOnly)) return found;
    if (auto found = FindInUsedUnits(declaration, key, self, depth, takenOnly)) return found;
    // Every unit uses System before the units it names.
    if (const std::optional<int> system = m_units.FindUnit(kSystemUnit))
        if (auto found = FindInUnit(*system, key, self, depth, takenOnly)) return found;
    if (const auto qualified = QualifyingUnit(parent, dotted))
        return FindInUnit(
            qualified->Unit,
            LookupKey(std::string_view(dotted).substr(qualified->End + 1), parent.Arity), self,
            depth, takenOnly);
    return std::nullopt;
}

// Parents the sources name but do not declare become roots, one per name.
int ParentResolver::UndeclaredParent(int index) {
    const Declaration& declaration = m_units.Declarations()[index];
    const ParentName& parent = declaration.Parent;
    const auto [entry, fresh] = m_undeclaredOfKey.try_emplace(
        LookupKey(parent.Parts.back(), parent.Arity), static_cast<int>(m_undeclared.size()));
    if (fresh) {
        // Where the compiler would look for it, for a merge to find its node.
        // Its qualifiers first, the shortest first, as long as a unit's name
        // may be: a parent of thousands of parts would make a list of
        // gigabytes.
        constexpr std::size_t kLongestUnitName = 255;
        std::vector<std::string> units;
        const std::string folded = FoldCase(parent.Dotted());
        std::size_t end = 0;
        for (std::size_t split = 1; split < parent.Parts.size() && end <= kLongestUnitName;
             ++split) {
            end += (split > 1) + parent.Parts[split - 1].size();
            units.push_back(folded.substr(0, end));
        }
        const std::vector<std::string> inScope = UnitsInScope(declaration);
        units.insert(units.end(), inScope.begin(), inScope.end());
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
