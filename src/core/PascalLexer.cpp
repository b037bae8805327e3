#include "PascalLexer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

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
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsWordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= kFirstNonAscii;
}
bool IsWordPart(unsigned char c) {
    return IsWordStart(c) || IsDigit(c);
}
bool IsBlank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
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

// Where the keywords with each first letter start in kKeywords, from 'a' to
// 'z' and one past: a word is compared only with those of its first letter.
constexpr std::array<std::size_t, 27> kFirstLetterStart = [] {
    std::array<std::size_t, 27> start{};
    std::size_t keyword = 0;
    for (std::size_t letter = 0; letter < start.size(); ++letter) {
        while (keyword < std::size(kKeywords) &&
               static_cast<std::size_t>(kKeywords[keyword].first[0] - 'a') < letter)
            ++keyword;
        start[letter] = keyword;
    }
    return start;
}();

}  // namespace

PascalKeyword KeywordOf(std::string_view word) {
    const char first = word.empty() ? '\0' : LowerAscii(word[0]);
    if (first < 'a' || first > 'z') return None;
    const std::size_t letter = first - 'a';
    for (std::size_t k = kFirstLetterStart[letter]; k < kFirstLetterStart[letter + 1]; ++k)
        if (EqualsIgnoringCase(word, kKeywords[k].first)) return kKeywords[k].second;
    return None;
}

// Moves past one character, counting lines.
void PascalLexer::Skip() {
    if (m_text[m_pos] == '\n') ++m_line;
    m_pos += m_doubleByte ? CharLength(m_text, m_pos) : 1;
}

// Moves past `close`, or to the end of the text when it never comes.
void PascalLexer::SkipPast(std::string_view close) {
    while (m_pos < m_text.size() && m_text.compare(m_pos, close.size(), close) != 0) Skip();
    m_pos = std::min(m_text.size(), m_pos + close.size());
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

// Whether a token inside a block of statements is one, following the blocks
// it opens and closes.
bool PascalLexer::KeptInStatements(const PascalToken& token) {
    if (token.Type != PascalToken::Kind::Word) return false;
    switch (token.Keyword) {
        case End:
            m_inAsm = false;
            return --m_statementDepth == 0;
        case Begin:
        case Try:
        case Case:
            if (!m_inAsm) ++m_statementDepth;
            return false;
        case Asm:
            if (!m_inAsm) ++m_statementDepth;
            m_inAsm = true;
            return false;
        case Implementation:
        case Interface:
        case Type:
        case Initialization:
        case Finalization:
            if (m_inAsm) return false;
            m_statementDepth = 0;
            return true;
        default:
            return false;
    }
}

bool PascalLexer::Next(PascalToken& token) {
    while (NextPiece(token)) {
        const bool directive =
            token.Type == PascalToken::Kind::Include || token.Type == PascalToken::Kind::Directive;
        if (directive) return true;
        if (m_statementDepth > 0) {
            if (KeptInStatements(token)) return true;
            continue;
        }
        if (token.Type == PascalToken::Kind::Word &&
            (token.Is(Begin) || token.Is(Try) || token.Is(Asm))) {
            m_statementDepth = 1;
            m_inAsm = token.Is(Asm);
        }
        return true;
    }
    return false;
}

bool PascalLexer::NextPiece(PascalToken& token) {
    while (m_pos < m_text.size()) {
        const unsigned char c = m_text[m_pos];
        const std::size_t start = m_pos;
        const int line = m_line;
        if (IsBlank(c)) {
            Skip();
        } else if (c == '{') {
            if (Comment(1, "}", token)) return true;
        } else if (c == '(' && At(m_pos + 1) == '*') {
            if (Comment(2, "*)", token)) return true;
        } else if (c == '/' && At(m_pos + 1) == '/') {
            while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
        } else if (c == '\'') {
            String();
            token = {PascalToken::Kind::Literal, m_text.substr(start, m_pos - start), line};
            return true;
        } else if (IsWordStart(c) || (c == '&' && IsWordStart(At(m_pos + 1)))) {
            const bool escaped = c == '&';
            if (escaped) ++m_pos;
            const std::size_t wordStart = m_pos;
            while (m_pos < m_text.size() && IsWordPart(m_text[m_pos]))
                m_pos += m_doubleByte ? CharLength(m_text, m_pos) : 1;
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
            Skip();
            token = {PascalToken::Kind::Symbol, m_text.substr(start, m_pos - start), line};
            return true;
        }
    }
    return false;
}

}  // namespace core
