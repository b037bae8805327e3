#include "PascalLexer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "ConditionalCompilation.h"
#include "Cp936.h"

namespace core {

namespace {

// Bytes from here on are parts of characters other than ASCII: letters of
// identifiers, never parts of numbers.
constexpr unsigned char kFirstNonAscii = 0x80;

// ASCII only: bytes of other characters are letters of identifiers.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsWordStartByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= kFirstNonAscii;
}
// What each byte may be, looked up once per byte of the text.
enum : unsigned char { kWordStart = 1, kWordPart = 2, kBlank = 4 };
constexpr std::array<unsigned char, 256> kByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (IsWordStartByte(c)) classes[c] |= kWordStart | kWordPart;
        if (IsDigit(c)) classes[c] |= kWordPart;
        if (c == ' ' || (c >= '\t' && c <= '\r')) classes[c] |= kBlank;
    }
    return classes;
}();
bool IsWordStart(unsigned char c) {
    return kByteClasses[c] & kWordStart;
}
bool IsWordPart(unsigned char c) {
    return kByteClasses[c] & kWordPart;
}
bool IsBlank(unsigned char c) {
    return kByteClasses[c] & kBlank;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerKeyword) {
    return text.size() == lowerKeyword.size() &&
           std::equal(text.begin(), text.end(), lowerKeyword.begin(),
                      [](char a, char b) { return LowerAscii(a) == b; });
}

// The file name of an include directive's body ("I name", "INCLUDE 'name'"),
// or nothing for any other directive, "{$I+}" and "{$I %DATE%}" among them.
std::string_view IncludedName(std::string_view body) {
    std::size_t nameEnd = 0;
    while (nameEnd < body.size() && IsWordStart(body[nameEnd]) && body[nameEnd] != '_') ++nameEnd;
    const std::string_view name = body.substr(0, nameEnd);
    if (!EqualsIgnoringCase(name, "i") && !EqualsIgnoringCase(name, "include")) return {};
    if (nameEnd == body.size() || !IsBlank(body[nameEnd])) return {};
    std::string_view file = Trim(body.substr(nameEnd));
    if (file.size() >= 2 && file.front() == '\'' && file.back() == '\'')
        file = file.substr(1, file.size() - 2);
    if (file.empty() || file.front() == '%') return {};
    return file;
}

using enum PascalKeyword;
// Sorted for a binary search.
constexpr std::pair<std::string_view, PascalKeyword> kKeywords[] = {
    {"abstract", Abstract},
    {"array", Array},
    {"asm", Asm},
    {"begin", Begin},
    {"bitpacked", Bitpacked},
    {"case", Case},
    {"class", Class},
    {"const", Const},
    {"constructor", Constructor},
    {"cppclass", CppClass},
    {"destructor", Destructor},
    {"dispinterface", DispInterface},
    {"end", End},
    {"external", External},
    {"file", File},
    {"finalization", Finalization},
    {"function", Function},
    {"helper", Helper},
    {"implementation", Implementation},
    {"in", In},
    {"initialization", Initialization},
    {"interface", Interface},
    {"library", Library},
    {"name", Name},
    {"objccategory", ObjcCategory},
    {"objcclass", ObjcClass},
    {"objcprotocol", ObjcProtocol},
    {"object", Object},
    {"of", Of},
    {"operator", Operator},
    {"packed", Packed},
    {"private", Private},
    {"procedure", Procedure},
    {"program", Program},
    {"property", Property},
    {"protected", Protected},
    {"public", Public},
    {"published", Published},
    {"record", Record},
    {"reference", Reference},
    {"sealed", Sealed},
    {"set", Set},
    {"specialize", Specialize},
    {"strict", Strict},
    {"try", Try},
    {"type", Type},
    {"unit", Unit},
    {"uses", Uses},
    {"var", Var},
};
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

// The keywords of each first letter and length, at most three: a word is
// compared only with those. Every word of the text is looked up.
constexpr std::size_t kLongestKeyword = 14;
constexpr std::size_t kSameLetterAndLength = 3;
using KeywordSlot = std::array<signed char, kSameLetterAndLength>;  // indexes, -1 for none
constexpr auto kKeywordsByLetterAndLength = [] {
    std::array<std::array<KeywordSlot, kLongestKeyword + 1>, 26> table{};
    for (auto& lengths : table)
        for (KeywordSlot& slot : lengths) slot.fill(-1);
    for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
        KeywordSlot& slot = table[kKeywords[k].first[0] - 'a'][kKeywords[k].first.size()];
        *std::find(slot.begin(), slot.end(), -1) = static_cast<signed char>(k);
    }
    return table;
}();
static_assert(std::all_of(std::begin(kKeywords), std::end(kKeywords), [](const auto& keyword) {
    return keyword.first.size() <= kLongestKeyword;
}));

}  // namespace

PascalKeyword KeywordOf(std::string_view word) {
    if (word.empty() || word.size() > kLongestKeyword) return None;
    const char first = LowerAscii(word[0]);
    if (first < 'a' || first > 'z') return None;
    for (const signed char k : kKeywordsByLetterAndLength[first - 'a'][word.size()]) {
        if (k < 0) break;
        // Keywords are lower-case letters alone, so that setting a byte's
        // 0x20 bit matches it in either case and nothing else.
        const std::string_view keyword = kKeywords[k].first;
        std::size_t i = 1;
        while (i < word.size() && (word[i] | 0x20) == keyword[i]) ++i;
        if (i == word.size()) return kKeywords[k].second;
    }
    return None;
}

// Moves past one character, counting lines.
void PascalLexer::Skip() {
    if (m_text[m_pos] == '\n') ++m_line;
    m_pos += m_doubleByte ? CharLength(m_text, m_pos) : 1;
}

// Moves past `close`, or to the end of the text when it never comes. In
// text of one byte a character, a search of the bytes finds it.
void PascalLexer::SkipPast(std::string_view close) {
    if (m_doubleByte) {
        while (m_pos < m_text.size() && m_text.compare(m_pos, close.size(), close) != 0) Skip();
        m_pos = std::min(m_text.size(), m_pos + close.size());
        return;
    }
    const std::size_t found = m_text.find(close, m_pos);
    const std::size_t end = found == std::string_view::npos ? m_text.size() : found + close.size();
    m_line += static_cast<int>(std::count(m_text.begin() + m_pos, m_text.begin() + end, '\n'));
    m_pos = end;
}

// Skips a comment; true when it was a compiler directive, made into `token`.
bool PascalLexer::Comment(std::size_t openLength, std::string_view close, PascalToken& token) {
    const int line = m_line;
    const std::size_t bodyStart = m_pos + openLength;
    m_pos = bodyStart;
    SkipPast(close);
    if (At(bodyStart) != '$') return false;
    const std::size_t bodyEnd = std::max(bodyStart, m_pos - std::min(m_pos, close.size()));
    const std::string_view body =
        m_text.substr(bodyStart + 1, bodyEnd - std::min(bodyEnd, bodyStart + 1));
    if (const std::string_view file = IncludedName(body); !file.empty())
        token = {PascalToken::Kind::Include, file, line};
    else
        token = {PascalToken::Kind::Directive, body, line};
    return true;
}

// A quoted string ends at its closing quote ("''" is a quote inside it) or at
// the end of its line; a multi-line one (Delphi 12) at its closing quotes.
void PascalLexer::String() {
    std::size_t quotes = 0;
    while (At(m_pos + quotes) == '\'') ++quotes;
    std::size_t lineRest = m_pos + quotes;
    while (IsBlank(At(lineRest)) && At(lineRest) != '\n') ++lineRest;
    // An odd number of quotes, three or more, alone up to the end of their
    // line opens one; an even number is an ordinary string of quotes ("''''").
    if (quotes >= 3 && quotes % 2 == 1 && At(lineRest) == '\n') {
        MultiLineString(quotes);
        return;
    }
    ++m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
        if (m_text[m_pos] == '\'') {
            if (At(m_pos + 1) != '\'') break;
            ++m_pos;
        }
        Skip();
    }
    if (At(m_pos) == '\'') ++m_pos;
}

// Moves past the quotes that close a multi-line string opened by `quotes`
// quotes: as many quotes before anything but blanks on a later line. Fewer
// there, as ''' in a string of five, are its text. An unclosed string runs to
// the end of the text, as the compiler reads it.
void PascalLexer::MultiLineString(std::size_t quotes) {
    const std::string_view close = m_text.substr(m_pos, quotes);
    while (m_pos < m_text.size()) {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') Skip();
        if (m_pos == m_text.size()) return;
        Skip();
        while (IsBlank(At(m_pos)) && m_text[m_pos] != '\n') Skip();
        if (m_text.compare(m_pos, quotes, close) == 0) {
            m_pos += quotes;
            return;
        }
    }
}

void PascalLexer::FollowBranches(std::string_view directive) {
    const scan::DirectiveKind kind = scan::DirectiveKindOf(directive);
    if (kind == scan::DirectiveKind::Opens) {
        m_branches.push_back({m_over, {}, false});
    } else if (m_branches.empty()) {
        return;
    } else if (kind == scan::DirectiveKind::Closes) {
        if (m_branches.back().Other) m_over = m_branches.back().FirstEnd;
        m_branches.pop_back();
    } else if (kind == scan::DirectiveKind::OtherBranch) {
        Branches& branches = m_branches.back();
        if (!branches.Other) branches.FirstEnd = m_over;
        branches.Other = true;
        m_over = branches.Start;
    }
}

// Whether a token inside a block of statements is one, following the blocks
// it opens and closes.
[[gnu::always_inline]] inline bool PascalLexer::KeptInStatements(const PascalToken& token) {
    if (token.Type != PascalToken::Kind::Word) return false;
    switch (token.Keyword) {
        case End:
            m_over.InAsm = false;
            return --m_over.StatementDepth == 0;
        case Begin:
        case Try:
        case Case:
            if (!m_over.InAsm) ++m_over.StatementDepth;
            return false;
        case Asm:
            if (!m_over.InAsm) ++m_over.StatementDepth;
            m_over.InAsm = true;
            return false;
        case Implementation:
        case Interface:
        case Type:
        case Initialization:
        case Finalization:
            if (m_over.InAsm) return false;
            m_over.StatementDepth = 0;
            return true;
        default:
            return false;
    }
}

// Whether a token inside parentheses passed over is one, following the
// parentheses it opens and closes.
[[gnu::always_inline]] inline bool PascalLexer::KeptInParentheses(const PascalToken& token) {
    if (token.IsSymbol('(')) ++m_over.ParenthesisDepth;
    if (token.IsSymbol(')')) return --m_over.ParenthesisDepth == 0;
    if (token.Type != PascalToken::Kind::Word) return false;
    switch (token.Keyword) {
        case Record:
        case Object:
        case Of:
        case Case:
        case Packed:
        case Bitpacked:
        case End:
            return true;
        case Begin:
        case Implementation:
        case Interface:
        case Type:
        case Initialization:
        case Finalization:
            m_over.ParenthesisDepth = 0;
            return true;
        default:
            return false;
    }
}

// "class(", "class abstract(", "objcclass external(", "name 'Object' (".
bool PascalLexer::OpensParentList() const {
    if (m_over.Last.Type == PascalToken::Kind::Literal) return true;
    switch (m_over.Last.Keyword) {
        case Class:
        case Interface:
        case DispInterface:
        case ObjcClass:
        case ObjcProtocol:
        case ObjcCategory:
        case CppClass:
        case Abstract:
        case Sealed:
        case External:
            return m_over.Last.Type == PascalToken::Kind::Word;
        default:
            return false;
    }
}

bool PascalLexer::Next(PascalToken& token) {
    while (NextPiece(token)) {
        if (token.Type == PascalToken::Kind::Directive) FollowBranches(token.Text);
        const bool directive =
            token.Type == PascalToken::Kind::Include || token.Type == PascalToken::Kind::Directive;
        if (directive) return true;
        if (m_over.StatementDepth > 0) {
            if (!KeptInStatements(token)) continue;
        } else if (m_over.ParenthesisDepth > 0) {
            if (!KeptInParentheses(token)) continue;
        } else if (token.IsSymbol('(') && !OpensParentList()) {
            m_over.ParenthesisDepth = 1;
        }
        // Statements may start where parentheses passed over were left open.
        if (m_over.ParenthesisDepth == 0 && m_over.StatementDepth == 0 &&
            token.Type == PascalToken::Kind::Word &&
            (token.Is(Begin) || token.Is(Try) || token.Is(Asm))) {
            m_over.StatementDepth = 1;
            m_over.InAsm = token.Is(Asm);
        }
        m_over.Last = token;
        return true;
    }
    return false;
}

// The next token, directive or piece of text passed over. Next and the two
// passing-over checks, called once a token of the whole text, are inlined:
// the calls took a fifth of a scan.
[[gnu::always_inline]] inline bool PascalLexer::NextPiece(PascalToken& token) {
    while (true) {
        // Blanks, the indentation most of all, in a loop of their own.
        std::size_t pos = m_pos;
        int lines = 0;
        for (; pos < m_text.size() && IsBlank(m_text[pos]); ++pos) lines += m_text[pos] == '\n';
        m_pos = pos;
        m_line += lines;
        if (pos == m_text.size()) return false;
        const unsigned char c = m_text[m_pos];
        const std::size_t start = m_pos;
        const int line = m_line;
        if (c == '{') {
            if (Comment(1, "}", token)) return true;
        } else if (c == '(' && At(m_pos + 1) == '*') {
            if (Comment(2, "*)", token)) return true;
        } else if (c == '/' && At(m_pos + 1) == '/') {
            m_pos = std::min(m_text.size(), m_text.find('\n', m_pos));
        } else if (c == '\'') {
            String();
            token = {PascalToken::Kind::Literal, m_text.substr(start, m_pos - start), line};
            return true;
        } else if (IsWordStart(c) || (c == '&' && IsWordStart(At(m_pos + 1)))) {
            const bool escaped = c == '&';
            if (escaped) ++m_pos;
            const std::size_t wordStart = m_pos;
            if (m_doubleByte) {
                while (m_pos < m_text.size() && IsWordPart(m_text[m_pos]))
                    m_pos += CharLength(m_text, m_pos);
            } else {
                std::size_t end = m_pos;
                while (end < m_text.size() && IsWordPart(m_text[end])) ++end;
                m_pos = end;
            }
            const std::string_view word = m_text.substr(wordStart, m_pos - wordStart);
            if (escaped)
                token = {PascalToken::Kind::Escaped, word, line};
            else
                token = {PascalToken::Kind::Word, word, line, KeywordOf(word)};
            return true;
        } else if (IsDigit(c) || c == '#' || c == '$' || c == '%' || c == '&') {
            ++m_pos;
            while (m_pos < m_text.size() &&
                   static_cast<unsigned char>(m_text[m_pos]) < kFirstNonAscii &&
                   (IsWordPart(m_text[m_pos]) || m_text[m_pos] == '$'))
                ++m_pos;
            token = {PascalToken::Kind::Literal, m_text.substr(start, m_pos - start), line};
            return true;
        } else {
            ++m_pos;  // ASCII, and no line's end: other bytes start words or are blanks
            token = {PascalToken::Kind::Symbol, m_text.substr(start, 1), line};
            return true;
        }
    }
}

}  // namespace core
