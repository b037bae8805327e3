#include "ClassLocator.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "Cp936.h"

namespace core {

namespace {

constexpr std::string_view kUnitWord = "UNIT:";

constexpr bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsWordSeparator(char c) {
    return c == '_' || c == '.' || c == '<';
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The text without a lead byte at its end, which starts no whole character.
std::string_view WholeCharacters(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = CharLength(text, end);
        if (length == 1 && IsLeadByte(static_cast<unsigned char>(text[end]))) break;
        end += length;
    }
    return text.substr(0, end);
}

std::vector<std::string_view> BlankSeparatedWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        if (end > pos) words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Whether `name` occurs in `folded` starting at one of its character boundaries.
bool ContainsOnCharacters(std::string_view folded, std::string_view name) {
    std::size_t boundary = 0;
    for (std::size_t pos = folded.find(name); pos != std::string_view::npos;
         pos = folded.find(name, pos + 1)) {
        while (boundary < pos) boundary += CharLength(folded, boundary);
        if (boundary == pos) return true;
    }
    return false;
}

int CharacterCount(std::string_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
    return count;
}

// What a byte is to the rules of word starts.
enum CharClass : unsigned char { kOther, kUpper, kLower, kDigit, kSeparator, kClasses };

constexpr CharClass ClassOf(char c) {
    if (IsUpper(c)) return kUpper;
    if (IsLower(c)) return kLower;
    if (IsDigit(c)) return kDigit;
    return IsWordSeparator(c) ? kSeparator : kOther;
}

// Whether a character of class `c`, after one of class `previous` and
// before a lower-case letter or not, starts a word.
constexpr bool StartsWord(CharClass previous, CharClass c, bool lowerNext) {
    if (previous == kSeparator) return true;
    if (previous == kDigit) return c != kDigit;
    if (c != kUpper) return false;
    return previous == kLower || (previous == kUpper && lowerNext);
}

// StartsWord as a table, since names mix cases at random and a branch on
// each character would mostly guess wrong.
struct WordStartTable {
    CharClass classes[256] = {};
    bool starts[kClasses][kClasses][2] = {};

    constexpr WordStartTable() {
        for (int b = 0; b < 256; ++b) classes[b] = ClassOf(static_cast<char>(b));
        for (int p = 0; p < kClasses; ++p)
            for (int c = 0; c < kClasses; ++c)
                for (int lower = 0; lower < 2; ++lower)
                    starts[p][c][lower] = StartsWord(CharClass(p), CharClass(c), lower);
    }
};
constexpr WordStartTable kWordStarts;

CharClass ClassOfByte(char c) {
    return kWordStarts.classes[static_cast<unsigned char>(c)];
}

}  // namespace

LocatorQuery ParseLocatorQuery(std::string_view text) {
    LocatorQuery query;
    std::string name;
    const std::vector<std::string_view> words = BlankSeparatedWords(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string folded(WholeCharacters(FoldCase(words[i])));
        if (!folded.starts_with(kUnitWord)) {
            if (!folded.empty()) name += (name.empty() ? "" : " ") + folded;
            continue;
        }
        std::string unit = folded.substr(kUnitWord.size());
        // "unit: Grids" names the unit as "unit:Grids" does.
        if (unit.empty() && i + 1 < words.size()) unit = WholeCharacters(FoldCase(words[++i]));
        query.UnitPrefix = unit;
    }
    query.Name = name;
    return query;
}

NameMatcher::NameMatcher(std::string_view foldedName) : m_name(WholeCharacters(foldedName)) {
    if (m_name.size() > kLongestWordStartsName) return;
    for (std::size_t k = 0; k < m_name.size(); k += CharLength(m_name, k)) {
        const std::uint64_t bit = std::uint64_t(1) << k;
        if (CharLength(m_name, k) == 1) {
            m_single[static_cast<unsigned char>(m_name[k])] |= bit;
            continue;
        }
        const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(m_name[k]) << 8 |
                                                     static_cast<unsigned char>(m_name[k + 1]));
        auto entry = std::find_if(m_double.begin(), m_double.end(),
                                  [&](const auto& e) { return e.first == code; });
        if (entry == m_double.end()) entry = m_double.insert(m_double.end(), {code, 0});
        entry->second |= bit;
    }
}

MatchRank NameMatcher::Rank(std::string_view caption) {
    if (caption.size() < m_name.size()) return MatchRank::None;
    FoldCaseInto(m_folded, caption);
    const std::string_view folded = m_folded;
    if (folded == m_name) return MatchRank::Exact;
    // The name ends on a whole character, and so then does the caption's start.
    if (folded.starts_with(m_name)) return MatchRank::Prefix;
    if (MayMatchWordStarts(folded) && MatchesWordStarts(caption)) return MatchRank::WordStarts;
    if (ContainsOnCharacters(folded, m_name)) return MatchRank::Substring;
    return MatchRank::None;
}

// The first piece begins the caption, or follows its leading "T": most
// captions are ruled out by their first two bytes.
bool NameMatcher::MayMatchWordStarts(std::string_view folded) const {
    return !m_name.empty() &&
           (folded[0] == m_name[0] || (folded.size() > 1 && folded[1] == m_name[0]));
}

// Walks the caption once, a character at a time, keeping as bits the name's
// prefixes matched so far: those whose last character was the one just
// before (`continuing`: their piece may go on), and all of them (`reached`:
// a new piece may begin at a word start). The empty prefix may begin only at
// the first word.
bool NameMatcher::MatchesWordStarts(std::string_view caption) const {
    if (m_name.empty() || m_name.size() > kLongestWordStartsName) return false;
    const std::uint64_t whole = std::uint64_t(1) << m_name.size();
    const std::size_t size = caption.size();
    const std::size_t lastFirstWord = size > 1 && caption[0] == 'T' && IsUpper(caption[1]) ? 1 : 0;
    std::uint64_t continuing = 0;
    std::uint64_t reached = 1;
    CharClass previous = kOther;  // as for a double-byte character
    for (std::size_t i = 0; i < size;) {
        const std::size_t length = CharLength(caption, i);
        const CharClass c = length == 1 ? ClassOfByte(caption[i]) : kOther;
        // No byte of a double-byte character is a lower-case letter.
        const bool lowerNext = i + length < size && ClassOfByte(caption[i + length]) == kLower;
        const bool wordStart = i <= lastFirstWord || kWordStarts.starts[previous][c][lowerNext];
        if (i > lastFirstWord) reached &= ~std::uint64_t(1);
        const std::uint64_t active = continuing | (reached & -std::uint64_t(wordStart));
        continuing = (active & NamePositionsOf(caption, i, length)) << length;
        if (continuing & whole) return true;
        reached |= continuing;
        previous = c;
        i += length;
    }
    return false;
}

// Bit k: the name's character at byte k is the caption's at byte i.
std::uint64_t NameMatcher::NamePositionsOf(std::string_view caption, std::size_t i,
                                           std::size_t length) const {
    if (length == 1) return m_single[static_cast<unsigned char>(FoldByte(caption[i]))];
    const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(caption[i]) << 8 |
                                                 static_cast<unsigned char>(caption[i + 1]));
    for (const auto& [doubleByte, bits] : m_double)
        if (doubleByte == code) return bits;
    return 0;
}

bool LocatorHit::IsBefore(const LocatorHit& other) const {
    return std::tie(Rank, Length, Level, Position) <
           std::tie(other.Rank, other.Length, other.Level, other.Position);
}

LocatorSearch::LocatorSearch(const ClassTree& tree, const LocatorQuery& query, std::size_t kept)
    : m_unitPrefix(query.UnitPrefix),
      m_matcher(query.Name),
      m_kept(kept),
      m_next(query.AsksForNothing() ? nullptr : tree.FirstNode()) {}

bool LocatorSearch::Continue(int nodes) {
    for (; m_next && nodes > 0; --nodes, m_next = m_next->Next(), ++m_position) {
        if (!m_unitPrefix.empty()) {
            FoldCaseInto(m_foldedUnit, m_next->UnitName());
            if (!m_foldedUnit.starts_with(m_unitPrefix)) continue;
        }
        const std::string_view caption = m_next->Caption();
        const MatchRank rank = m_matcher.Rank(caption);
        if (rank == MatchRank::None) continue;
        ++m_hitCount;
        Keep({m_next, m_position, rank, CharacterCount(caption), m_next->Level()});
    }
    return Done();
}

void LocatorSearch::Keep(const LocatorHit& hit) {
    if (m_kept == 0 || (m_full && !hit.IsBefore(m_worstKept))) return;
    m_hits.push_back(hit);
    // Trimmed to the best m_kept now and then rather than kept sorted at every hit.
    if (m_hits.size() / 2 < m_kept) return;
    auto byOrder = [](const LocatorHit& a, const LocatorHit& b) { return a.IsBefore(b); };
    std::nth_element(m_hits.begin(), m_hits.begin() + (m_kept - 1), m_hits.end(), byOrder);
    m_hits.resize(m_kept);
    m_worstKept = m_hits.back();
    m_full = true;
}

std::vector<LocatorHit> LocatorSearch::BestHits() const {
    std::vector<LocatorHit> best = m_hits;
    std::sort(best.begin(), best.end(),
              [](const LocatorHit& a, const LocatorHit& b) { return a.IsBefore(b); });
    if (best.size() > m_kept) best.resize(m_kept);
    return best;
}

std::vector<LocatorHit> LocateEveryClass(const ClassTree& tree, std::string_view text) {
    LocatorSearch search(tree, ParseLocatorQuery(text), std::numeric_limits<std::size_t>::max());
    while (!search.Continue(std::numeric_limits<int>::max())) {
    }
    return search.BestHits();
}

}  // namespace core
