#include "SourceScan.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Cp936.h"
#include "Error.h"
#include "FileBytes.h"
#include "NodeRecord.h"
#include "PascalLexer.h"

namespace core {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameCapacity = sizeof(NodeRecord::Name.Bytes);
constexpr std::size_t kUnitCapacity = sizeof(NodeRecord::UnitName.Bytes);
// Include chains are never this deep in real sources; the limit keeps the
// files held open at once few.
constexpr std::size_t kMaxIncludeDepth = 32;
// Deeper nesting is taken for a malformed file: each level lengthens the
// names of all the classes below it.
constexpr int kMaxNesting = 32;

// File names are UTF-8, so no byte of another character is changed.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsPascalFile(const fs::path& path) {
    const std::string extension = Lower(path.extension().string());
    return extension == ".pas" || extension == ".pp" || extension == ".dpr" ||
           extension == ".lpr" || extension == ".inc";
}

// "../../inc/x.inc" as "inc/x.inc": the part a copy's path must end with.
fs::path WithoutLeadingSteps(const fs::path& path) {
    fs::path rest;
    for (const fs::path& part : path)
        if (part == ".." || part == ".")
            rest.clear();
        else
            rest /= part;
    return rest;
}

// An identifier, not a keyword that starts a type of its own.
bool IsName(const PascalToken& token) {
    if (token.Type == PascalToken::Kind::Escaped) return true;
    if (token.Type != PascalToken::Kind::Word) return false;
    using enum PascalKeyword;
    switch (token.Keyword) {
        case Class:
        case Object:
        case Interface:
        case DispInterface:
        case Record:
        case Packed:
        case Bitpacked:
        case Array:
        case Set:
        case File:
        case Procedure:
        case Function:
        case Reference:
        case ObjcClass:
        case ObjcProtocol:
        case ObjcCategory:
        case CppClass:
            return false;
        default:
            return true;
    }
}

bool IsUnitClause(const PascalToken& token) {
    return token.Is(PascalKeyword::Unit) || token.Is(PascalKeyword::Program) ||
           token.Is(PascalKeyword::Library);
}

// Steps from one folder to the other through their deepest common folder.
int FolderDistance(const fs::path& a, const fs::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() && ib != b.end() && *ia == *ib) ++ia, ++ib;
    return static_cast<int>(std::distance(ia, a.end()) + std::distance(ib, b.end()));
}

// How a class is looked up: its dotted name without regard to case and how
// many generic parameters it takes, "TOUTER.TINNER/0" or "TLIST/1".
std::string LookupKey(std::string_view dottedName, int arity) {
    return FoldCase(dottedName) + '/' + std::to_string(arity);
}

// Used units a parent the sources do not declare remembers for the merge.
constexpr int kMaxUsedUnitsInScope = 64;
// Nested aliases deeper than this are taken for aliases of each other.
constexpr int kMaxAliasDepth = 8;

// A parent as a declaration writes it: "Classes.TComponent", "TFoo<Integer>".
struct ParentName {
    std::vector<std::string> Parts;  // the dotted name, code page 936
    int Arity = 0;
    bool Implicit = false;  // "class" alone: TObject

    std::string Dotted() const {
        std::string dotted;
        for (const std::string& part : Parts) dotted += (dotted.empty() ? "" : ".") + part;
        return dotted;
    }
    std::string Key() const { return LookupKey(Dotted(), Arity); }
    // As the declaration writes it, for messages.
    std::string Written() const {
        return Parts.empty() ? "none"
               : Arity       ? Dotted() + Caption().substr(Parts.back().size())
                             : Dotted();
    }
    // As the tree shows a parent the sources do not declare.
    std::string Caption() const {
        std::string caption = Parts.back();
        if (Arity > 0) {
            caption += '<';
            for (int i = 0; i < Arity; ++i) caption += i ? ",\xA1\xAD" : "\xA1\xAD";
            caption += '>';
        }
        return caption;
    }
};

// "Classes" of "Classes.TComponent": the first `parts` parts of the name.
std::string Qualifier(const ParentName& name, std::size_t parts) {
    return ParentName{{name.Parts.begin(), name.Parts.begin() + parts}}.Dotted();
}

struct Declaration {
    std::string Name;  // code page 936, uncut
    std::string Key;
    std::string Scope;  // lookup name of the enclosing class, "" at unit level
    ParentName Parent;
    int Unit = 0;
    int File = 0;
    int Line = 0;
    // The units named in uses clauses before the declaration: a prefix of its
    // file's list.
    int UsesList = 0;
    int UsesCount = 0;
};

struct Unit {
    std::string Name;                              // code page 936, uncut
    std::unordered_map<std::string, int> Classes;  // lookup key → declaration
    std::unordered_map<std::string, int> Aliases;  // lookup key → alias
    int UsesList = -1;                             // that of the unit's first file
    // Include files read into the unit: a second reading, by another
    // platform's file of the unit or by files that include each other many
    // times over, would only declare the same classes again.
    std::unordered_set<int> ReadFiles;
};

// One file being read, with the tokens looked at ahead of the reading.
struct Frame {
    Frame(int file, std::string text, bool utf8)
        : File(file), Text(std::move(text)), Utf8(utf8), Lexer(Text, !Utf8) {}

    int File;
    const std::string Text;
    bool Utf8;
    PascalLexer Lexer;
    std::deque<PascalToken> Ahead;

    bool Next(PascalToken& token) {
        if (Ahead.empty()) return Lexer.Next(token);
        token = Ahead.front();
        Ahead.pop_front();
        return true;
    }
};

class Scanner;

// Reads the declarations of one unit: its file and the files it includes.
class UnitReader {
  public:
    UnitReader(Scanner& scanner, int unit, int usesList)
        : m_scanner(scanner), m_unit(unit), m_usesList(usesList) {}

    // Reads the unit's file, or its file and the include that holds its
    // clause, the outermost first.
    void Read(std::vector<std::unique_ptr<Frame>> files);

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

    const PascalToken* Next();
    const PascalToken* Peek(std::size_t ahead = 0);
    bool PeekIs(PascalKeyword keyword) {
        const PascalToken* token = Peek();
        return token && token->Is(keyword);
    }
    bool PeekIsSymbol(char c) {
        const PascalToken* token = Peek();
        return token && token->IsSymbol(c);
    }
    const PascalToken* Previous(std::size_t back) const {
        return back < m_recent.size() ? &m_recent[m_recent.size() - 1 - back] : nullptr;
    }
    bool FollowsEquals() const;
    std::string Text(std::string_view bytes) const;

    void Handle(const PascalToken& token);
    void ReadUses();
    void ReadClass(const PascalToken& keyword);
    void ReadAlias();
    Declaration InScope(const std::string& name, int file, int line,
                        const std::vector<std::string>& parameters);
    void ReadOtherType(bool classLike);
    void SkipClassModifiers();
    std::optional<ParentName> ReadParentList();
    void SkipAsm();
    bool InsideBody() const { return !m_blocks.empty() && m_blocks.back().Kind != BlockKind::Code; }
    void Open(BlockKind kind) { Push({kind, {}, {}}); }
    void Push(Block block);
    const Block* InnermostClass() const;
    void OpenInclude(const PascalToken& token);
    void ChangeFile() {
        m_recent.clear();
        ++m_fileChanges;
    }

    Scanner& m_scanner;
    int m_unit;
    int m_usesList;
    std::vector<std::unique_ptr<Frame>> m_frames;
    std::vector<Block> m_blocks;
    PascalToken m_current;
    // The tokens read last, for the name before "= class"; cleared when the
    // file changes, whose text they point into.
    std::vector<PascalToken> m_recent;
    int m_fileChanges = 0;
};

class Scanner {
  public:
    SourceScan Run(const std::vector<std::string>& paths, ProgressSink& progress);

    // Reads a file into a frame, or reports why it cannot.
    std::unique_ptr<Frame> Load(int file, int line, int reportFile);
    // The file that an include directive names; nothing when there is none.
    std::optional<int> FindInclude(int includer, std::string_view name);
    // Whether the file is not yet read into the unit; it is from now on.
    bool FirstReading(int unit, int file) {
        if (file < m_listedCount) m_included[file] = true;
        return m_units[unit].ReadFiles.insert(file).second;
    }
    void Declare(Declaration declaration);
    void DeclareAlias(Declaration alias);
    std::vector<std::string>& UsesList(int list) { return m_usesLists[list]; }
    // A file included by several units reports the same thing once.
    // `declaration` is the index of the declaration it is about, if any,
    // which is also the class's index in SourceScan::Classes.
    void Warn(int file, int line, std::string message, int declaration = -1) {
        if (m_warned.insert(Where(file, line) + ' ' + message).second)
            m_scan.Warnings.push_back({m_paths[file], line, std::move(message), declaration});
    }
    std::string Where(int file, int line) const {
        return m_paths[file] + ":" + std::to_string(line);
    }

  private:
    struct Undeclared {
        std::string Caption;
        std::vector<std::string> UnitsInScope;
        bool Reported = false;
    };

    void ListFiles(const std::vector<std::string>& paths);
    int FileId(const std::string& path);
    int UnitNamed(const std::string& name, int file, int line);
    // Reads a file that starts a unit, or with `withoutClause` one that is a
    // unit of its own for want of an including file; false for a file
    // without a unit, program or library clause.
    bool ReadUnitFile(int file, bool withoutClause);
    std::unique_ptr<Frame> LoadClauseInclude(int includer, const PascalToken& include,
                                             PascalToken& clause);
    static std::string ReadUnitName(Frame& frame);
    std::vector<int> ResolveParents();
    std::optional<int> Resolve(const Declaration& declaration, int self, int depth);
    std::optional<int> FindInUnit(int unit, const std::string& key, int except, int depth);
    std::vector<std::string> UnitsInScope(const Declaration& declaration) const;
    std::optional<int> FindInUsedUnits(const Declaration& declaration, const std::string& key,
                                       int self, int depth);
    const std::unordered_map<int, std::vector<int>>& UsedUnitPositions(int usesList);
    int UndeclaredParent(int index);
    void BreakLoops(std::vector<int>& parents);
    void Publish(const std::vector<int>& parents);

    std::vector<std::string> m_paths;  // files by id: the listed ones first
    int m_listedCount = 0;
    std::unordered_map<std::string, int> m_idOfPath;
    std::unordered_map<std::string, std::vector<int>> m_listedByName;  // lower-case file name
    std::vector<bool> m_included;
    std::vector<Unit> m_units;
    std::unordered_map<std::string, int> m_unitOfName;
    std::vector<Declaration> m_declarations;
    std::vector<Declaration> m_aliases;  // each Parent the name it stands for
    // Lookup key → units that declare a class or an alias of it.
    std::unordered_map<std::string, std::vector<int>> m_unitsDeclaring;
    std::unordered_map<int, std::unordered_map<int, std::vector<int>>> m_usedUnitPositions;
    std::vector<std::vector<std::string>> m_usesLists;
    std::unordered_map<std::string, std::vector<int>> m_declarationsOfKey;
    std::vector<Undeclared> m_undeclared;
    std::unordered_set<std::string> m_warned;
    std::unordered_map<std::string, int> m_undeclaredOfKey;
    SourceScan m_scan;
};

// --- UnitReader ---------------------------------------------------------

void UnitReader::Read(std::vector<std::unique_ptr<Frame>> files) {
    m_frames = std::move(files);
    while (const PascalToken* token = Next()) {
        const PascalToken current = *token;
        const int fileChanges = m_fileChanges;
        Handle(current);
        // Reading on may have left the token's file and freed its text.
        if (m_fileChanges == fileChanges) m_recent.push_back(current);
        if (m_recent.size() > 256) m_recent.erase(m_recent.begin(), m_recent.begin() + 128);
    }
}

const PascalToken* UnitReader::Next() {
    while (!m_frames.empty()) {
        if (!m_frames.back()->Next(m_current)) {
            m_frames.pop_back();
            ChangeFile();
            continue;
        }
        if (m_current.Type != PascalToken::Kind::Include) return &m_current;
        OpenInclude(m_current);
    }
    return nullptr;
}

// Looks past include directives without opening them: a declaration that
// an include splits is not worth the cost of reading ahead into it.
const PascalToken* UnitReader::Peek(std::size_t ahead) {
    for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame) {
        std::deque<PascalToken>& tokens = (*frame)->Ahead;
        for (std::size_t i = 0;; ++i) {
            if (i == tokens.size()) {
                PascalToken token;
                if (!(*frame)->Lexer.Next(token)) break;
                tokens.push_back(token);
            }
            if (tokens[i].Type == PascalToken::Kind::Include) continue;
            if (ahead-- == 0) return &tokens[i];
        }
    }
    return nullptr;
}

void UnitReader::OpenInclude(const PascalToken& token) {
    const int includer = m_frames.back()->File;
    const std::optional<int> file = m_scanner.FindInclude(includer, token.Text);
    if (!file) {
        m_scanner.Warn(includer, token.Line,
                       "include file " + std::string(token.Text) + " not found");
        return;
    }
    const bool looping = std::any_of(m_frames.begin(), m_frames.end(),
                                     [&](const auto& frame) { return frame->File == *file; });
    if (looping || m_frames.size() >= kMaxIncludeDepth) {
        m_scanner.Warn(includer, token.Line,
                       "include file " + std::string(token.Text) +
                           (looping ? " includes itself" : " is nested too deeply"));
        return;
    }
    if (!m_scanner.FirstReading(m_unit, *file)) return;
    if (auto frame = m_scanner.Load(*file, token.Line, includer)) {
        m_frames.push_back(std::move(frame));
        ChangeFile();
    }
}

std::string UnitReader::Text(std::string_view bytes) const {
    return m_frames.back()->Utf8 ? Utf8ToCp936(bytes) : std::string(bytes);
}

// "= class", "= packed class": the keyword starts a type's definition.
bool UnitReader::FollowsEquals() const {
    const PascalToken* before = Previous(0);
    if (before && (before->Is(PascalKeyword::Packed) || before->Is(PascalKeyword::Bitpacked)))
        before = Previous(1);
    return before && before->IsSymbol('=');
}

void UnitReader::Push(Block block) {
    block.InnermostClass = block.Kind == BlockKind::Class ? static_cast<int>(m_blocks.size())
                           : m_blocks.empty()             ? -1
                                                          : m_blocks.back().InnermostClass;
    m_blocks.push_back(std::move(block));
}

const UnitReader::Block* UnitReader::InnermostClass() const {
    const int index = m_blocks.empty() ? -1 : m_blocks.back().InnermostClass;
    return index < 0 ? nullptr : &m_blocks[index];
}

void UnitReader::Handle(const PascalToken& token) {
    if (token.IsSymbol('=')) ReadAlias();
    if (token.Type != PascalToken::Kind::Word) return;
    const bool inClass = !m_blocks.empty() && m_blocks.back().Kind == BlockKind::Class;
    using enum PascalKeyword;
    switch (token.Keyword) {
        case Uses:
            ReadUses();
            break;
        case Implementation:
            // Every type of the interface part is complete here, whatever the
            // reading of its conditional branches left open.
            m_blocks.clear();
            break;
        case Begin:
        case Try:
            Open(BlockKind::Code);
            break;
        case Asm:
            SkipAsm();
            break;
        case Case:
            // In a record the variant part ends with the record's own "end".
            if (!InsideBody()) Open(BlockKind::Code);
            break;
        case Record:
            Open(BlockKind::Body);
            break;
        case Object:
            // "procedure of object" is a method pointer, not an object type.
            if (!Previous(0) || !Previous(0)->Is(Of)) Open(BlockKind::Body);
            break;
        case End:
            if (!m_blocks.empty()) m_blocks.pop_back();
            break;
        case Type:
            if (!FollowsEquals()) {
                if (inClass) m_blocks.back().TypeSection = true;
            } else if (PeekIs(Helper)) {
                Open(BlockKind::Body);
            }
            break;
        case Class:
            if (FollowsEquals())
                ReadClass(token);
            else if (inClass)  // "class procedure", "class var"
                m_blocks.back().TypeSection = false;
            break;
        case Interface:
        case DispInterface:
            if (FollowsEquals()) ReadOtherType(false);
            break;
        case ObjcClass:
        case ObjcProtocol:
        case ObjcCategory:
        case CppClass:
            if (FollowsEquals()) ReadOtherType(true);
            break;
        // A member or a visibility section ends a class's type section.
        case Var:
        case Const:
        case Procedure:
        case Function:
        case Constructor:
        case Destructor:
        case Property:
        case Operator:
        case Private:
        case Protected:
        case Public:
        case Published:
        case Strict:
            if (inClass) m_blocks.back().TypeSection = false;
            break;
        default:
            break;
    }
}

void UnitReader::ReadUses() {
    std::vector<std::string>& uses = m_scanner.UsesList(m_usesList);
    std::string name;
    while (const PascalToken* token = Next()) {
        if (token->IsSymbol(';') || token->IsSymbol(',')) {
            if (!name.empty()) uses.push_back(FoldCase(Text(name)));
            name.clear();
            if (token->IsSymbol(';')) return;
        } else if (token->Is(PascalKeyword::In)) {
            Next();  // the file name of "Name in 'file.pas'"
        } else if (token->Type == PascalToken::Kind::Word ||
                   token->Type == PascalToken::Kind::Escaped || token->IsSymbol('.')) {
            name += token->Text;
        }
    }
}

void UnitReader::SkipAsm() {
    while (const PascalToken* token = Next())
        if (token->Is(PascalKeyword::End)) return;
}

// The parent of "class(TParent, IOther)", as the first name of the list.
std::optional<ParentName> UnitReader::ReadParentList() {
    if (!PeekIsSymbol('(')) return std::nullopt;
    Next();
    ParentName parent;
    int parentheses = 1;
    int angles = 0;
    bool first = true;
    bool afterDot = false;
    while (const PascalToken* token = Next()) {
        if (token->IsSymbol('(')) ++parentheses;
        if (token->IsSymbol(')') && --parentheses == 0) break;
        if (!first) continue;
        if (token->IsSymbol('<')) {
            if (angles++ == 0) parent.Arity = 1;
        } else if (token->IsSymbol('>')) {
            --angles;
        } else if (token->IsSymbol(',')) {
            if (angles == 0) first = false;
            if (angles == 1) ++parent.Arity;
        } else if (angles == 0 && !token->Is(PascalKeyword::Specialize) &&
                   (token->Type == PascalToken::Kind::Word ||
                    token->Type == PascalToken::Kind::Escaped)) {
            if (!afterDot) parent.Parts.clear();
            parent.Parts.push_back(Text(token->Text));
        }
        afterDot = token->IsSymbol('.');
    }
    if (parent.Parts.empty()) return ParentName{{"TObject"}, 0, true};
    return parent;
}

void UnitReader::ReadClass(const PascalToken& keyword) {
    if (PeekIs(PascalKeyword::Of)) return;  // a metaclass
    if (PeekIs(PascalKeyword::Helper)) {
        Open(BlockKind::Body);
        return;
    }
    // Walk back over "packed" and "=" to the name and its generic parameters.
    std::size_t back = Previous(0)->IsSymbol('=') ? 1 : 2;
    std::vector<std::string> parameters;
    if (const PascalToken* close = Previous(back); close && close->IsSymbol('>')) {
        std::size_t open = back + 1;
        for (int depth = 1; Previous(open); ++open) {
            if (Previous(open)->IsSymbol('>')) ++depth;
            if (Previous(open)->IsSymbol('<') && --depth == 0) break;
        }
        // "<K, V: class; W>": the names before any ":" of their group.
        bool naming = true;
        for (std::size_t i = open - 1; i > back; --i) {
            const PascalToken& token = *Previous(i);
            if (token.IsSymbol(':')) naming = false;
            if (token.IsSymbol(';')) naming = true;
            if (naming &&
                (token.Type == PascalToken::Kind::Word || token.Type == PascalToken::Kind::Escaped))
                parameters.push_back(Text(token.Text));
        }
        back = open + 1;
    }
    const PascalToken* nameToken = Previous(back);
    if (!nameToken || (nameToken->Type != PascalToken::Kind::Word &&
                       nameToken->Type != PascalToken::Kind::Escaped))
        return;
    // Taken before reading on, which may leave the name's file for an include
    // or, past its end, free its text.
    const std::string name = Text(nameToken->Text);
    const int file = m_frames.back()->File;
    SkipClassModifiers();
    std::optional<ParentName> parent = ReadParentList();
    const bool hasBody = !PeekIsSymbol(';');
    if (!parent && !hasBody) return;  // a forward declaration

    // A class header where the enclosing class has opened no type section is
    // the other branch of a conditional header of that class.
    if (!m_blocks.empty() && m_blocks.back().Kind == BlockKind::Class &&
        !m_blocks.back().TypeSection)
        m_blocks.pop_back();

    const Block* outer = InnermostClass();
    const int nesting = outer ? outer->Nesting + 1 : 1;
    if (nesting > kMaxNesting) {
        m_scanner.Warn(
            file, keyword.Line,
            name + " is nested more than " + std::to_string(kMaxNesting) + " deep and is left out");
        if (hasBody) Open(BlockKind::Body);
        return;
    }
    Declaration declaration = InScope(name, file, keyword.Line, parameters);
    if (!parent) parent = ParentName{{"TObject"}, 0, true};
    // TObject's own declaration heads the tree.
    if (parent->Implicit && declaration.Key == "TOBJECT/0") parent->Parts.clear();
    declaration.Parent = std::move(*parent);
    if (hasBody)
        Push({BlockKind::Class, declaration.Key.substr(0, declaration.Key.rfind('/')),
              declaration.Name, nesting});
    m_scanner.Declare(std::move(declaration));
}

// A declaration of `name` where the reading is: inside the classes that
// enclose it, in this unit, after the uses clauses read so far.
Declaration UnitReader::InScope(const std::string& name, int file, int line,
                                const std::vector<std::string>& parameters) {
    Declaration declaration;
    declaration.Name = name;
    std::string lookupName = name;
    if (const Block* outer = InnermostClass()) {
        declaration.Scope = outer->Key;
        lookupName = outer->Key + "." + lookupName;
        declaration.Name = outer->Name + "." + declaration.Name;
    }
    if (!parameters.empty()) {
        declaration.Name += '<';
        for (std::size_t i = 0; i < parameters.size(); ++i)
            declaration.Name += (i ? "," : "") + parameters[i];
        declaration.Name += '>';
    }
    declaration.Key = LookupKey(lookupName, static_cast<int>(parameters.size()));
    declaration.Unit = m_unit;
    declaration.File = file;
    declaration.Line = line;
    declaration.UsesList = m_usesList;
    declaration.UsesCount = static_cast<int>(m_scanner.UsesList(m_usesList).size());
    return declaration;
}

// "TName = TOther;", "TName = Unit.TOther;", "TName = specialize TList<Integer>;":
// another name for what may be a class, which a parent list may use.
void UnitReader::ReadAlias() {
    if (!m_blocks.empty() && m_blocks.back().Kind == BlockKind::Code) return;
    const PascalToken* name = Previous(0);
    const PascalToken* before = Previous(1);
    if (!name || !IsName(*name) ||
        (before && !before->IsSymbol(';') && !before->Is(PascalKeyword::Type)))
        return;
    std::size_t ahead = 0;
    if (PeekIs(PascalKeyword::Type) || PeekIs(PascalKeyword::Specialize)) ++ahead;
    ParentName target;
    for (const PascalToken* part = Peek(ahead); part && IsName(*part); part = Peek(ahead)) {
        target.Parts.push_back(Text(part->Text));
        if (!Peek(ahead + 1) || !Peek(ahead + 1)->IsSymbol('.')) {
            ++ahead;
            break;
        }
        ahead += 2;
    }
    if (target.Parts.empty()) return;
    if (Peek(ahead) && Peek(ahead)->IsSymbol('<')) {
        target.Arity = 1;
        for (int depth = 1; depth > 0;) {
            const PascalToken* token = Peek(++ahead);
            if (!token) return;
            if (token->IsSymbol('<')) ++depth;
            if (token->IsSymbol('>')) --depth;
            if (token->IsSymbol(',') && depth == 1) ++target.Arity;
        }
        ++ahead;
    }
    if (!Peek(ahead) || !Peek(ahead)->IsSymbol(';')) return;
    Declaration alias = InScope(Text(name->Text), m_frames.back()->File, name->Line, {});
    alias.Parent = std::move(target);
    m_scanner.DeclareAlias(std::move(alias));
}

// "abstract", "sealed", "external 'java.lang' name 'Object'".
void UnitReader::SkipClassModifiers() {
    while (PeekIs(PascalKeyword::Abstract) || PeekIs(PascalKeyword::Sealed) ||
           PeekIs(PascalKeyword::External) || PeekIs(PascalKeyword::Name) ||
           (Peek() && Peek()->Type == PascalToken::Kind::Literal))
        Next();
}

// Interfaces and the Objective-C and C++ class types: not classes of the
// tree, but their bodies must be passed over whole.
void UnitReader::ReadOtherType(bool classLike) {
    if (classLike) SkipClassModifiers();
    if (PeekIsSymbol('(')) ReadParentList();
    if (!PeekIsSymbol(';')) Open(BlockKind::Body);
}

// --- Scanner ------------------------------------------------------------

SourceScan Scanner::Run(const std::vector<std::string>& paths, ProgressSink& progress) {
    ListFiles(paths);
    {
        ProgressScope scope(progress, m_listedCount);
        // Include files have no clause of their own; they are read as part of
        // the units that include them, and on their own only when none does.
        std::vector<int> withoutClause;
        for (int file = 0; file < m_listedCount; ++file) {
            scope.Advance(1, Utf8ToCp936(m_paths[file]));
            if (!ReadUnitFile(file, false)) withoutClause.push_back(file);
        }
        for (const int file : withoutClause)
            if (!m_included[file]) ReadUnitFile(file, true);
    }
    m_scan.FileCount = m_listedCount;
    std::vector<int> parents = ResolveParents();
    BreakLoops(parents);
    Publish(parents);
    return std::move(m_scan);
}

void Scanner::ListFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> listed;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // The system's reason only where it says more than the message.
        if (!fs::exists(status))
            throw Error(
                path + ": no such file or folder",
                error && error != std::errc::no_such_file_or_directory ? error.message() : "");
        if (!fs::is_directory(status)) {
            listed.push_back(fs::path(path).lexically_normal().string());
            continue;
        }
        auto options = fs::directory_options::skip_permission_denied;
        for (auto entry = fs::recursive_directory_iterator(path, options, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (entry->is_regular_file(error) && IsPascalFile(entry->path()))
                listed.push_back(entry->path().lexically_normal().string());
        }
    }
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (const std::string& path : listed) {
        const int file = FileId(path);
        m_listedByName[Lower(fs::path(path).filename().string())].push_back(file);
    }
    m_listedCount = static_cast<int>(listed.size());
    m_included.assign(listed.size(), false);
}

int Scanner::FileId(const std::string& path) {
    auto [entry, fresh] = m_idOfPath.try_emplace(path, static_cast<int>(m_paths.size()));
    if (fresh) m_paths.push_back(path);
    return entry->second;
}

std::unique_ptr<Frame> Scanner::Load(int file, int line, int reportFile) {
    std::string text;
    try {
        text = ReadFileBytes(m_paths[file]);
    } catch (const Error& error) {
        Warn(reportFile, line, error.what());
        return nullptr;
    }
    const std::size_t mark = ByteOrderMarkSize(text);
    text.erase(0, mark);
    const bool utf8 = mark > 0 || IsValidUtf8(text);
    return std::make_unique<Frame>(file, std::move(text), utf8);
}

std::optional<int> Scanner::FindInclude(int includer, std::string_view name) {
    // The system would read the name only up to a NUL: another file's name.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string written(name);
    std::replace(written.begin(), written.end(), '\\', '/');
    std::vector<fs::path> spellings = {written};
    // As the compiler does for a name without extension.
    if (!spellings[0].has_extension())
        for (const char* extension : {".inc", ".pp", ".pas"})
            spellings.push_back(written + extension);
    const fs::path folder = fs::path(m_paths[includer]).parent_path();
    for (const fs::path& spelling : spellings) {
        const fs::path beside = (folder / spelling).lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(beside, error)) return FileId(beside.string());
    }
    // Sources written on other systems spell include names in any case; then
    // the listed copy nearest to the including file whose path ends as written.
    for (const fs::path& spelling : spellings) {
        const auto copies = m_listedByName.find(Lower(spelling.filename().string()));
        if (copies == m_listedByName.end()) continue;
        const std::string ending = "/" + Lower(WithoutLeadingSteps(spelling).string());
        const fs::path expectedFolder = (folder / spelling).lexically_normal().parent_path();
        std::optional<int> nearest;
        int nearestDistance = 0;
        for (const int copy : copies->second) {
            if (!Lower(m_paths[copy]).ends_with(ending)) continue;
            const int distance =
                FolderDistance(expectedFolder, fs::path(m_paths[copy]).parent_path());
            if (!nearest || distance < nearestDistance) nearest = copy, nearestDistance = distance;
        }
        if (nearest) return nearest;
    }
    return std::nullopt;
}

bool Scanner::ReadUnitFile(int file, bool withoutClause) {
    std::vector<std::unique_ptr<Frame>> frames;
    frames.push_back(Load(file, 1, file));
    if (!frames.back()) return true;
    PascalToken token;
    const bool any = frames.back()->Lexer.Next(token);
    // A platform's file of a unit may be no more than "{$I system.pas}".
    if (any && token.Type == PascalToken::Kind::Include) {
        PascalToken clause;
        if (std::unique_ptr<Frame> included = LoadClauseInclude(file, token, clause)) {
            frames.push_back(std::move(included));
            token = clause;
        } else {
            frames.back()->Ahead.push_back(token);
        }
    }
    const bool hasClause = frames.size() > 1 || (any && IsUnitClause(token));
    if (!hasClause && !withoutClause) return false;
    std::string name;
    int line = 1;
    if (hasClause) {
        line = token.Line;
        name = ReadUnitName(*frames.back());
    } else {
        name = fs::path(m_paths[file]).stem().string();
        frames.clear();
        frames.push_back(Load(file, 1, file));  // from its first token again
        if (!frames.back()) return true;
    }
    const int unit = UnitNamed(name, frames.back()->File, line);
    for (const auto& frame : frames) FirstReading(unit, frame->File);
    // An include file left over from a unit of its name (the variant of
    // another platform) sees what that unit uses.
    const int usesList = static_cast<int>(m_usesLists.size());
    m_usesLists.push_back(m_units[unit].UsesList < 0 ? std::vector<std::string>()
                                                     : m_usesLists[m_units[unit].UsesList]);
    if (m_units[unit].UsesList < 0) m_units[unit].UsesList = usesList;
    UnitReader(*this, unit, usesList).Read(std::move(frames));
    return true;
}

// The file an include at the start of a unit's file names, when it starts
// with the unit's clause; read past the clause's keyword, which is `clause`.
std::unique_ptr<Frame> Scanner::LoadClauseInclude(int includer, const PascalToken& include,
                                                  PascalToken& clause) {
    const std::optional<int> file = FindInclude(includer, include.Text);
    if (!file || *file == includer) return nullptr;
    std::unique_ptr<Frame> frame = Load(*file, include.Line, includer);
    if (!frame || !frame->Lexer.Next(clause) || !IsUnitClause(clause)) return nullptr;
    return frame;
}

// "unit System.Classes platform;": the dotted name after the clause's keyword.
std::string Scanner::ReadUnitName(Frame& frame) {
    std::string name;
    PascalToken token;
    bool more;
    while ((more = frame.Lexer.Next(token)) && (name.empty() || token.IsSymbol('.'))) {
        name += token.Text;
        if (token.IsSymbol('.') && frame.Lexer.Next(token)) name += token.Text;
    }
    if (more) frame.Ahead.push_back(token);
    return frame.Utf8 ? Utf8ToCp936(name) : name;
}

int Scanner::UnitNamed(const std::string& name, int file, int line) {
    auto [entry, fresh] =
        m_unitOfName.try_emplace(FoldCase(name), static_cast<int>(m_units.size()));
    if (fresh) {
        m_units.push_back({name, {}, {}, -1, {}});
        if (name.size() > kUnitCapacity)
            Warn(
                file, line,
                "unit name " + name + " is cut to " + std::string(CutToBytes(name, kUnitCapacity)));
    }
    return entry->second;
}

void Scanner::Declare(Declaration declaration) {
    Unit& unit = m_units[declaration.Unit];
    const auto [entry, fresh] =
        unit.Classes.try_emplace(declaration.Key, static_cast<int>(m_declarations.size()));
    if (!fresh) {
        // Platform variants and conditional branches of one unit declare a
        // class more than once: the first declaration stands.
        const Declaration& first = m_declarations[entry->second];
        if (first.Parent.Key() != declaration.Parent.Key())
            Warn(declaration.File, declaration.Line,
                 declaration.Name + " is declared again with parent " +
                     declaration.Parent.Written() + "; the declaration at " +
                     Where(first.File, first.Line) + " with parent " + first.Parent.Written() +
                     " is kept",
                 entry->second);
        return;
    }
    m_declarationsOfKey[declaration.Key].push_back(entry->second);
    m_unitsDeclaring[declaration.Key].push_back(declaration.Unit);
    m_declarations.push_back(std::move(declaration));
}

void Scanner::DeclareAlias(Declaration alias) {
    const auto [entry, fresh] =
        m_units[alias.Unit].Aliases.try_emplace(alias.Key, static_cast<int>(m_aliases.size()));
    if (!fresh) return;
    m_unitsDeclaring[alias.Key].push_back(alias.Unit);
    m_aliases.push_back(std::move(alias));
}

std::optional<int> Scanner::FindInUnit(int unit, const std::string& key, int except, int depth) {
    const auto& classes = m_units[unit].Classes;
    if (const auto found = classes.find(key); found != classes.end() && found->second != except)
        return found->second;
    // "TWinControlActionLink = TControlActionLink;" gives a class another name.
    const auto& aliases = m_units[unit].Aliases;
    if (const auto alias = aliases.find(key); alias != aliases.end() && depth < kMaxAliasDepth)
        return Resolve(m_aliases[alias->second], -1, depth + 1);
    return std::nullopt;
}

// The names of the units a declaration sees, in the order the compiler looks
// and Resolve follows: its own, those of its uses clauses from the
// last-listed, then System. Only
// the last-listed used units count: real uses clauses are shorter, and each
// parent the sources do not declare keeps such a list.
std::vector<std::string> Scanner::UnitsInScope(const Declaration& declaration) const {
    std::vector<std::string> units = {FoldCase(m_units[declaration.Unit].Name)};
    const std::vector<std::string>& uses = m_usesLists[declaration.UsesList];
    const int first = std::max(0, declaration.UsesCount - kMaxUsedUnitsInScope);
    units.insert(units.end(), uses.rend() - declaration.UsesCount, uses.rend() - first);
    units.push_back("SYSTEM");
    return units;
}

// The key's declaration in the unit listed last before the declaration in
// its uses clauses: found from the few units that declare the key, so that a
// long uses clause costs nothing per class.
std::optional<int> Scanner::FindInUsedUnits(const Declaration& declaration, const std::string& key,
                                            int self, int depth) {
    const auto declaring = m_unitsDeclaring.find(key);
    if (declaring == m_unitsDeclaring.end()) return std::nullopt;
    const auto& positions = UsedUnitPositions(declaration.UsesList);
    std::vector<std::pair<int, int>> listed;  // {last place in the list, unit}
    for (const int unit : declaring->second) {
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
const std::unordered_map<int, std::vector<int>>& Scanner::UsedUnitPositions(int usesList) {
    const auto [entry, fresh] = m_usedUnitPositions.try_emplace(usesList);
    if (fresh) {
        const std::vector<std::string>& uses = m_usesLists[usesList];
        for (int place = 0; place < static_cast<int>(uses.size()); ++place)
            if (const auto unit = m_unitOfName.find(uses[place]); unit != m_unitOfName.end())
                entry->second[unit->second].push_back(place);
    }
    return entry->second;
}

// The parent's declaration as the compiler would find it: in the class's
// own unit (nested classes of its enclosing classes first), then in the units
// it uses, the last-listed first, then anywhere when only one unit has it.
// Nothing for a parent the sources do not declare. `self` is the index of the
// declaration, which is never its own parent.
std::optional<int> Scanner::Resolve(const Declaration& declaration, int self, int depth) {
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
    if (const auto system = m_unitOfName.find("SYSTEM"); system != m_unitOfName.end())
        if (auto found = FindInUnit(system->second, key, self, depth)) return found;
    // "Classes.TComponent": the unit named before the class.
    for (std::size_t split = parent.Parts.size() - 1; split > 0; --split) {
        const auto unit = m_unitOfName.find(FoldCase(Qualifier(parent, split)));
        if (unit == m_unitOfName.end()) continue;
        ParentName className{{parent.Parts.begin() + split, parent.Parts.end()}, parent.Arity};
        return FindInUnit(unit->second, LookupKey(className.Dotted(), parent.Arity), self, depth);
    }
    std::vector<int> candidates;
    if (const auto all = m_declarationsOfKey.find(key); all != m_declarationsOfKey.end())
        std::copy_if(all->second.begin(), all->second.end(), std::back_inserter(candidates),
                     [&](int candidate) { return candidate != self; });
    if (candidates.size() > 1) {
        std::string units;
        for (const int candidate : candidates)
            units += (units.empty() ? "" : ", ") + m_units[m_declarations[candidate].Unit].Name;
        // `self` is -1 when the declaration is an alias, which is no class.
        Warn(declaration.File, declaration.Line,
             "parent " + parent.Written() + " of " + declaration.Name +
                 " is declared in several units (" + units + "); the one in " +
                 m_units[m_declarations[candidates[0]].Unit].Name + " is taken",
             self);
    }
    if (candidates.empty()) return std::nullopt;
    return candidates[0];
}

// Parents the sources name but do not declare become roots, one per name.
int Scanner::UndeclaredParent(int index) {
    const Declaration& declaration = m_declarations[index];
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
        Warn(declaration.File, declaration.Line,
             "parent " + parent.Written() + " of " + declaration.Name +
                 " is not declared in the scanned sources",
             index);
    }
    return entry->second;
}

// Parent of each declaration: -1 for a root, the index of a declaration, or
// the declaration count plus the index of an undeclared parent.
std::vector<int> Scanner::ResolveParents() {
    const int count = static_cast<int>(m_declarations.size());
    std::vector<int> parents(count, -1);
    for (int i = 0; i < count; ++i) {
        if (m_declarations[i].Parent.Parts.empty()) continue;
        if (auto found = Resolve(m_declarations[i], i, 0))
            parents[i] = *found;
        else
            parents[i] = count + UndeclaredParent(i);
    }
    return parents;
}

// Sources that contradict each other can make a class its own ancestor; the
// class where the loop closes becomes a root.
void Scanner::BreakLoops(std::vector<int>& parents) {
    const int count = static_cast<int>(m_declarations.size());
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
            const Declaration& declaration = m_declarations[at];
            Warn(declaration.File, declaration.Line,
                 declaration.Name + " is its own ancestor; it is put at the top", at);
            parents[at] = -1;
        }
        for (const int seen : path) state[seen] = Done;
        path.clear();
    }
}

void Scanner::Publish(const std::vector<int>& parents) {
    m_scan.DeclaredCount = static_cast<int>(m_declarations.size());
    m_scan.Classes.reserve(m_declarations.size() + m_undeclared.size());
    for (std::size_t i = 0; i < m_declarations.size(); ++i) {
        const Declaration& declaration = m_declarations[i];
        const std::string_view name = CutToBytes(declaration.Name, kNameCapacity);
        if (name.size() < declaration.Name.size())
            Warn(declaration.File, declaration.Line,
                 "class name " + declaration.Name + " is cut to " + std::string(name),
                 static_cast<int>(i));
        m_scan.Classes.push_back(
            {std::string(name),
             std::string(CutToBytes(m_units[declaration.Unit].Name, kUnitCapacity)),
             parents[i],
             m_paths[declaration.File],
             declaration.Line,
             {}});
    }
    for (const Undeclared& undeclared : m_undeclared) {
        std::vector<std::string> units;
        for (const std::string& unit : undeclared.UnitsInScope)
            units.emplace_back(CutToBytes(unit, kUnitCapacity));
        m_scan.Classes.push_back({std::string(CutToBytes(undeclared.Caption, kNameCapacity)),
                                  {},
                                  -1,
                                  {},
                                  0,
                                  std::move(units)});
    }
}

}  // namespace

SourceScan ScanSources(const std::vector<std::string>& paths, ProgressSink& progress) {
    return Scanner().Run(paths, progress);
}

}  // namespace core
