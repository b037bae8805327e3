#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ClassTree.h"

// Finding classes as the user types: every node whose caption matches, best
// matches first. Texts are code page 936; ASCII letters match in either case,
// other characters exactly, and matches start and end on whole characters.
namespace core {

// What the locator's text asks for. "unit:StdCtrls Butt" asks for names
// matching "Butt" in units whose names start with "StdCtrls"; either part may
// stand alone. Both are folded (FoldCase).
struct LocatorQuery {
    std::string Name;
    // Empty: any unit.
    std::string UnitPrefix;

    // An empty text, or "unit:" alone, asks for nothing.
    bool AsksForNothing() const { return Name.empty() && UnitPrefix.empty(); }
};

// The word "unit:" (in any case) followed by a unit's prefix, anywhere among
// the blank-separated words, filters by unit; the other words, joined by one
// space, are the name.
LocatorQuery ParseLocatorQuery(std::string_view text);

// How a caption matches a name, best first.
enum class MatchRank {
    Exact,       // the whole caption
    Prefix,      // its start; an empty name is the start of every caption
    WordStarts,  // the starts of its words, in order (see NameMatcher)
    Substring,   // anywhere
    None,
};

// A name made ready to rank many captions against it.
//
// A word starts at a caption's first character; at an upper-case letter
// after a lower-case one or a digit; at the last upper-case letter of a run
// followed by a lower-case one ("HTMLParser": HTML, Parser); and after "_",
// "." or "<" or a run of digits. The name matches word starts when it splits
// into pieces each of which begins a word, the words in order, some maybe
// passed over, the first piece at the first word: "TCB" and "CusBut" find
// TCustomButton, "tsg" TStringGrid. The "T" that starts a caption before an
// upper-case letter may be left out. Names past kLongestWordStartsName bytes
// match exactly, at the start or anywhere, but not by word starts.
class NameMatcher {
  public:
    static constexpr std::size_t kLongestWordStartsName =
        63;  // one bit per byte, and one for the end

    // `foldedName` is made by FoldCase; a lead byte at its end, which starts
    // no whole character, is left out.
    explicit NameMatcher(std::string_view foldedName);

    MatchRank Rank(std::string_view caption);

  private:
    bool MayMatchWordStarts(std::string_view folded) const;
    bool MatchesWordStarts(std::string_view caption) const;
    std::uint64_t NamePositionsOf(std::string_view caption, std::size_t i,
                                  std::size_t length) const;

    std::string m_name;
    // Bit k of m_single[b]: the name's character at byte k is the single byte b.
    std::uint64_t m_single[256] = {};
    // The same for the name's double-byte characters, each with its bytes.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> m_double;
    // The caption being ranked, folded; kept to reuse its storage.
    std::string m_folded;
};

// A node that matched, with what orders it among the others: rank, then
// shorter captions (in characters), then shallower nodes, then tree order.
struct LocatorHit {
    TreeNode Node;
    int Position = 0;  // pre-order
    MatchRank Rank = MatchRank::None;
    int Length = 0;
    int Level = 0;

    // Whether this hit comes before `other` in the list.
    bool IsBefore(const LocatorHit& other) const;
};

// One search of a tree for a query, done a slice at a time so that a window
// can stay responsive, or at once. It reads the tree as it is: any change to
// the tree makes a search, and the hits it gave, stale; start again.
class LocatorSearch {
  public:
    // Keeps the best `kept` hits and counts all.
    LocatorSearch(const ClassTree& tree, const LocatorQuery& query, std::size_t kept);

    // Looks at up to `nodes` more nodes; true once every node has been looked at.
    bool Continue(int nodes);
    bool Done() const { return !m_next; }
    // Every hit found so far.
    int HitCount() const { return m_hitCount; }
    // The best hits kept, best first; the best of all once Done().
    std::vector<LocatorHit> BestHits() const;

  private:
    void Keep(const LocatorHit& hit);

    std::string m_unitPrefix;
    NameMatcher m_matcher;
    std::size_t m_kept;
    TreeNode m_next;
    int m_position = 0;
    int m_hitCount = 0;
    std::vector<LocatorHit> m_hits;
    // Hits no better than this one are not kept, once m_kept are.
    LocatorHit m_worstKept;
    bool m_full = false;
    // The unit being looked at, folded; kept to reuse its storage.
    std::string m_foldedUnit;
};

// Every hit of the query's text in the tree, best first; none when it asks for nothing.
std::vector<LocatorHit> LocateEveryClass(const ClassTree& tree, std::string_view text);

}  // namespace core
