#pragma once

#include <string_view>
#include <vector>

namespace core {

// The words declarations are read by, reserved or not ("helper", "name").
enum class PascalKeyword : unsigned char {
    None,  // any other word
    Abstract,
    Array,
    Asm,
    Begin,
    Bitpacked,
    Case,
    Class,
    Const,
    Constructor,
    CppClass,
    Destructor,
    DispInterface,
    End,
    External,
    File,
    Finalization,
    Function,
    Helper,
    Implementation,
    In,
    Initialization,
    Interface,
    Library,
    Name,
    ObjcCategory,
    ObjcClass,
    ObjcProtocol,
    Object,
    Of,
    Operator,
    Packed,
    Private,
    Procedure,
    Program,
    Property,
    Protected,
    Public,
    Published,
    Record,
    Reference,
    Sealed,
    Set,
    Specialize,
    Strict,
    Try,
    Type,
    Unit,
    Uses,
    Var,
};

// The keyword a word spells in any case; None for any other word.
PascalKeyword KeywordOf(std::string_view word);

// The pieces of Object Pascal text that declarations are read from. Comments
// leave no token; the text of every branch of conditional compilation is kept,
// with the directives that choose between them.
struct PascalToken {
    enum class Kind : unsigned char {
        Word,       // identifier or keyword, without a leading "&"
        Escaped,    // "&end": an identifier spelt like a keyword
        Symbol,     // one character: = < > ( ) , ; . : [ ] and the like
        Literal,    // string, character code or number
        Include,    // {$I name} or {$INCLUDE name}; the text is the name
        Directive,  // any other {$...}; the text is what follows the "$"
    };
    PascalToken() = default;
    PascalToken(Kind type, std::string_view text, int line,
                PascalKeyword keyword = PascalKeyword::None)
        : Type(type), Keyword(keyword), Line(line), Text(text) {}

    // In this order the token takes 24 bytes: files hold many.
    Kind Type = Kind::Symbol;
    // Of a Word; an Escaped word is never a keyword.
    PascalKeyword Keyword = PascalKeyword::None;
    int Line = 0;
    std::string_view Text;

    bool Is(PascalKeyword keyword) const { return Keyword == keyword; }
    bool IsSymbol(char c) const { return Type == Kind::Symbol && Text[0] == c; }
};

// Reads `text` token by token; tokens point into it. Of a block of statements
// (begin, try or asm up to its end) only its first and last words are
// tokens, and the directives in it: no declaration is made inside, and most
// of a unit's text is statements. A word that never stands in statements
// (type, implementation, interface, initialization, finalization) ends the
// block, as conditional branches may leave one open. Parentheses other than
// a parent list are passed over the same way, keeping the words that shape
// the blocks of declarations (record, object, of, case, packed, end). In code page 936 text
// (`doubleByte`) the second byte of a character never ends a comment or a
// string, even where it equals "}"; in any other text every byte is read on
// its own, so that in Windows-1252 "{ caf\xE9}" ends at its "}". (The scanner
// reads a file as code page 936 only when no second byte is ASCII.)
class PascalLexer {
  public:
    PascalLexer(std::string_view text, bool doubleByte) : m_text(text), m_doubleByte(doubleByte) {}

    // False at the end of the text.
    bool Next(PascalToken& token);

  private:
    char At(std::size_t pos) const { return pos < m_text.size() ? m_text[pos] : '\0'; }
    void Skip();
    void SkipPast(std::string_view close);
    bool Comment(std::size_t openLength, std::string_view close, PascalToken& token);
    void String();
    void MultiLineString(std::size_t quotes);
    void FollowBranches(std::string_view directive);
    bool KeptInStatements(const PascalToken& token);
    bool KeptInParentheses(const PascalToken& token);
    bool OpensParentList() const;
    bool NextPiece(PascalToken& token);

    std::string_view m_text;
    bool m_doubleByte;
    std::size_t m_pos = 0;
    int m_line = 1;
    // How deep in blocks of statements the text is, and whether in an asm
    // block, whose only word that counts is its end.
    // Where the passing over stands: the blocks of statements and
    // parentheses the text is in, and the last token returned.
    struct PassingOver {
        int StatementDepth = 0;
        // In an asm block, whose only word that counts is its end.
        bool InAsm = false;
        // Parameter lists, enumerations and constants: their words make no
        // declaration.
        int ParenthesisDepth = 0;
        // A parenthesis after "class" opens a parent list.
        PascalToken Last;
    };
    PassingOver m_over;
    // Each conditional block's: where its first branch started, and where it
    // ended once another began. Every branch starts where the first did, and
    // the text after the block goes on from where the first ended, as the
    // lexing serves units of any symbols: "{$IFDEF A} procedure P(A;
    // {$ELSE} procedure P( {$ENDIF} B);" opens one parenthesis, not two.
    struct Branches {
        PassingOver Start;
        PassingOver FirstEnd;
        bool Other = false;
    };
    std::vector<Branches> m_branches;
};

}  // namespace core
