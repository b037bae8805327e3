#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cp936.h"
#include "Declaration.h"
#include "PascalLexer.h"

namespace core::scan {

// One file's text being read, with the tokens looked at ahead of the reading.
struct SourceText {
    SourceText(int file, std::string text, SourceEncoding encoding)
        : File(file),
          Text(std::move(text)),
          Encoding(encoding),
          Lexer(Text, Encoding == SourceEncoding::Cp936) {}

    int File;
    const std::string Text;
    SourceEncoding Encoding;
    PascalLexer Lexer;
    std::deque<PascalToken> Ahead;

    // A name read from the text, in code page 936.
    std::string Name(std::string_view bytes) const { return SourceToCp936(bytes, Encoding); }

    bool Next(PascalToken& token) {
        if (Ahead.empty()) return Lexer.Next(token);
        token = Ahead.front();
        Ahead.pop_front();
        return true;
    }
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
    virtual std::unique_ptr<SourceText> Load(int file, int line, int reportFile) = 0;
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
    // uses list numbered `usesList`.
    DeclarationReader(ReadingContext& context, int unit, int usesList,
                      std::vector<std::string>& uses)
        : m_context(context), m_unit(unit), m_usesList(usesList), m_uses(uses) {}

    // Reads the unit's file, or its file and the include that holds its
    // clause, the outermost first.
    void Read(std::vector<std::unique_ptr<SourceText>> files);

  private:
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

    // The tokens of the current file read last, for the walk back from
    // "= class" over the generic parameters to the class's name. They point
    // into the file's text, so a change of file forgets them.
    class TokenHistory {
      public:
        void Add(const PascalToken& token);
        void Clear() { m_tokens.clear(); }
        // The token `back` tokens before the last one added; null past those kept.
        const PascalToken* Back(std::size_t back) const {
            return back < m_tokens.size() ? &m_tokens[m_tokens.size() - 1 - back] : nullptr;
        }

      private:
        // At least this many tokens are kept before the last one: more than
        // a class name and its generic parameters take in real sources. A
        // longer list loses the name, and the class is not declared.
        static constexpr std::size_t kKept = 128;
        std::vector<PascalToken> m_tokens;
    };

    // Where a look at the tokens ahead has got to: each look walks them once,
    // in order, so that reading a declaration ahead costs what it reads.
    struct LookAhead {
        std::size_t File = 0;   // counted outwards from the file read
        std::size_t Index = 0;  // into that file's tokens ahead
        std::size_t Seen = 0;   // tokens returned so far, includes not counted
    };

    const PascalToken* Next();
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
    const PascalToken* Previous(std::size_t back) const { return m_history.Back(back); }
    bool FollowsEquals() const;
    std::string Text(std::string_view bytes) const;

    void Handle(const PascalToken& token);
    void ReadUses();
    void ReadClass(const PascalToken& keyword);
    void ReadAlias();
    Declaration InScope(const std::string& name, int file, int line,
                        const std::vector<std::string>& parameters);
    void ReadOtherType(bool classLike);
    void ReadInterface();
    const PascalToken* DeclaredName(std::vector<std::string>& parameters);
    void SkipClassModifiers();
    std::optional<ParentName> ReadParentList();
    void SkipAsm();
    bool InsideBody() const { return !m_blocks.empty() && m_blocks.back().Kind != BlockKind::Code; }
    void Open(BlockKind kind) { Push({kind, {}, {}}); }
    void Push(Block block);
    const Block* InnermostClass() const;
    void OpenInclude(const PascalToken& token);
    void ChangeFile() {
        m_history.Clear();
        ++m_fileChanges;
    }

    ReadingContext& m_context;
    int m_unit;
    int m_usesList;
    std::vector<std::string>& m_uses;
    std::vector<std::unique_ptr<SourceText>> m_openFiles;  // the file read and those including it
    std::vector<Block> m_blocks;
    PascalToken m_current;
    TokenHistory m_history;
    int m_fileChanges = 0;
};

}  // namespace core::scan
