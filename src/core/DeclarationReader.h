#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConditionalCompilation.h"
#include "Cp936.h"
#include "Declaration.h"
#include "PascalLexer.h"

namespace core::scan {

// One file's text and its tokens, lexed as far as they have been looked at:
// a file that many units include is lexed once, however often it is read.
class LexedFile {
  public:
    // Include and conditional directives, each before the token of index Before.
    struct Directive {
        std::size_t Before;
        PascalToken Token;
    };

    // A file read once, not `kept`, holds only the tokens about where it is
    // read: those before it, the reading has passed for good.
    LexedFile(int file, std::string text, SourceEncoding encoding, bool kept)
        : File(file),
          Text(std::move(text)),
          Encoding(encoding),
          m_lexer(Text, Encoding == SourceEncoding::Cp936),
          m_kept(kept) {}
    LexedFile(const LexedFile&) = delete;
    LexedFile& operator=(const LexedFile&) = delete;

    // The token of that index, or null past the last and before those a file
    // not kept still holds. Lexing on may move the tokens: a pointer holds
    // only until the next call.
    const PascalToken* TokenAt(std::size_t index) {
        while (index >= m_dropped + m_tokens.size() && LexSome()) {
        }
        return index >= m_dropped && index < m_dropped + m_tokens.size()
                   ? &m_tokens[index - m_dropped]
                   : nullptr;
    }
    // The directive of that index when it comes before the token of index
    // `token` or at its place, lexing no further than that token; null for
    // none there.
    const Directive* DirectiveBefore(std::size_t index, std::size_t token) {
        while (index >= m_directives.size() && token >= m_dropped + m_tokens.size() && LexSome()) {
        }
        return index < m_directives.size() && m_directives[index].Before <= token
                   ? &m_directives[index]
                   : nullptr;
    }
    bool Kept() const { return m_kept; }
    // A name read from the text, in code page 936.
    std::string Name(std::string_view bytes) const { return SourceToCp936(bytes, Encoding); }

    const int File;
    const std::string Text;
    const SourceEncoding Encoding;

  private:
    bool LexSome();
    bool LexOne();

    PascalLexer m_lexer;
    bool m_kept;
    bool m_done = false;
    std::vector<PascalToken> m_tokens;
    std::size_t m_dropped = 0;  // tokens before m_tokens, of a file not kept
    std::vector<Directive> m_directives;
};

// Where one unit's reading has got to in a file.
struct SourceText {
    std::shared_ptr<LexedFile> Lexed;
    std::size_t Next = 0;           // the token to read next
    std::size_t NextDirective = 0;  // the directive to follow next
    // Tokens before this one are not looked back at: those of the file's
    // text before an include that was read.
    std::size_t HistoryStart = 0;

    // The next token without moving past it, directives passed over.
    const PascalToken* Peek() { return Lexed->TokenAt(Next); }
};

// What reading declarations needs from around it: the files that include
// directives name, and where declarations and warnings go.
class ReadingContext {
  public:
    virtual ~ReadingContext() = default;

    // The file that an include directive in `includer` names; nothing when
    // there is none.
    virtual std::optional<int> FindInclude(int includer, std::string_view name) = 0;
    // Marks the file read into the unit; false when it already was, so that
    // reading it again would only declare the same classes again.
    virtual bool MarkRead(int unit, int file) = 0;
    // The file's text, or nothing after a warning at `line` of `reportFile`
    // why it cannot be read.
    virtual std::shared_ptr<LexedFile> Load(int file, int line, int reportFile) = 0;
    virtual void Warn(int file, int line, std::string message) = 0;
    virtual void Declare(Declaration declaration) = 0;
    virtual void DeclareAlias(Declaration alias) = 0;
    // An interface or dispinterface of that lookup key is declared.
    virtual void DeclareInterface(std::string key) = 0;
};

// Reads the classes and aliases one unit declares from its tokens: those of
// its file and of the files it includes.
class DeclarationReader {
  public:
    // The declarations are of `unit`; its uses clauses extend `uses`, the
    // uses list numbered `usesList`. Conditional compilation starts with
    // `symbols`.
    DeclarationReader(ReadingContext& context, int unit, int usesList, UsesList& uses,
                      CompilerSymbols symbols)
        : m_context(context),
          m_unit(unit),
          m_usesList(usesList),
          m_uses(uses),
          m_conditions(std::move(symbols)) {}

    // Reads the unit's file, or its file and the include that holds its
    // clause, the outermost first, each from where its reading stands.
    void Read(std::vector<SourceText> files);

  private:
    // Class: a class, record or object type, whose nested types are named
    // through it.
    enum class BlockKind { Code, Body, Class };
    struct Block {
        BlockKind Kind;
        std::string Key;   // a class's lookup name, without arity
        std::string Name;  // a class's name as the tree shows it
        int Nesting = 0;   // a class's: 1 for one at unit level
        // Inside a class: whether a "type" section is open, where nested
        // classes are declared.
        bool TypeSection = false;
        // Index of the innermost class block up to this one, -1 for none:
        // code that leaves blocks open costs no walk down to it.
        int InnermostClass = -1;
    };

    // Where a look at the tokens ahead has got to: each look walks them once,
    // in order, so that reading a declaration ahead costs what it reads.
    struct LookAhead {
        std::size_t File = 0;   // counted outwards from the file read
        std::size_t Index = 0;  // tokens past that file's next one
        std::size_t Seen = 0;   // tokens returned so far
    };

    const PascalToken* Next();
    void FollowDirective(const PascalToken& directive);
    const PascalToken* PeekNext(LookAhead& look);
    const PascalToken* Peek() {
        LookAhead look;
        return PeekNext(look);
    }
    bool PeekIs(PascalKeyword keyword) {
        const PascalToken* token = Peek();
        return token && token->Is(keyword);
    }
    bool PeekIsSymbol(char c) {
        const PascalToken* token = Peek();
        return token && token->IsSymbol(c);
    }
    const PascalToken* Previous(std::size_t back);
    bool FollowsEquals();
    std::string Text(std::string_view bytes) const;

    void Handle(const PascalToken& token);
    void ReadUses();
    void ReadClass(const PascalToken& keyword);
    void ReadRecordType(const PascalToken& keyword);
    void CloseOtherBranchHeader(const std::string& name);
    std::string TooDeep(const std::string& name) const;
    void PushScope(const Declaration& declaration);
    void ReadAlias();
    Declaration InScope(const std::string& name, int file, int line,
                        const std::vector<std::string>& parameters);
    void ReadOtherType(const PascalToken& keyword, bool classLike);
    void ReadInterface(const PascalToken& keyword);
    const PascalToken* DeclaredName(std::vector<std::string>& parameters);
    void SkipClassModifiers();
    std::optional<ParentName> ReadParentList(int headerDepth, std::string& untaken);
    void SkipAsm();
    bool InsideBody() const { return !m_blocks.empty() && m_blocks.back().Kind != BlockKind::Code; }
    void Open(BlockKind kind) { Push({kind, {}, {}}); }
    void Push(Block block);
    const Block* InnermostClass() const;
    void OpenInclude(const PascalToken& token);

    ReadingContext& m_context;
    int m_unit;
    int m_usesList;
    UsesList& m_uses;
    ConditionalCompilation m_conditions;
    std::vector<SourceText> m_openFiles;  // the file read and those including it
    std::vector<Block> m_blocks;
    PascalToken m_current;
    // The token being handled, which looks back start from: its index in the
    // file read, and how many times the reading had changed files then.
    std::size_t m_handled = 0;
    int m_handledFileChanges = -1;
    int m_fileChanges = 0;
};

}  // namespace core::scan
