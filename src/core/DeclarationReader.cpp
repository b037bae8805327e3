#include "DeclarationReader.h"

#include <algorithm>

#include "Cp936.h"

namespace core::scan {

namespace {

// Include chains are never this deep in real sources; the limit keeps the
// files held open at once few.
constexpr std::size_t kMaxIncludeDepth = 32;
// Deeper nesting is taken for a malformed file: each level lengthens the
// names of all the classes below it.
constexpr int kMaxNesting = 32;
// A nested class's name holds those of the classes around it: the bound
// keeps the names of many classes inside long-named ones from taking memory
// far beyond the file's size. Real names stay well below it.
constexpr std::size_t kMaxNestedName = 1024;
// More tokens than an alias with its generic arguments takes in real sources.
constexpr std::size_t kMaxLookAhead = 128;
// More tokens than a class name and its generic parameters take in real
// sources: a longer list loses the name, and the class is not declared.
constexpr std::size_t kMaxLookBack = 128;
// Tokens a file read once keeps at least, far more than the reading looks
// back and ahead.
constexpr std::size_t kStreamedTokens = 512;
constexpr std::size_t kLexedAtOnce = 64;

// A word, keyword or not, or an escaped one.
bool IsWord(const PascalToken& token) {
    return token.Type == PascalToken::Kind::Word || token.Type == PascalToken::Kind::Escaped;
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

// Before a "." the generic type's arity goes into its part of the dotted
// name, as it does into the lookup names of the types nested in it:
// TRedBlackTree<T> and TRedBlackTree<TKey, TValue> each have their TEnumerator.
void MarkOuterArity(ParentName& name) {
    if (name.Arity > 0 && !name.Parts.empty())
        name.Parts.back() += kArityMark + std::to_string(name.Arity);
    name.Arity = 0;
}

// A word that starts a section of a unit, and so ends a uses clause.
bool StartsSection(const PascalToken& token) {
    using enum PascalKeyword;
    switch (token.Keyword) {
        case Type:
        case Const:
        case Var:
        case Interface:
        case Implementation:
        case Initialization:
        case Finalization:
        case Procedure:
        case Function:
        case Constructor:
        case Destructor:
        case Begin:
        case Uses:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Lexes on by a batch of tokens, so that looking for the next costs little.
bool LexedFile::LexSome() {
    if (m_done) return false;
    for (std::size_t lexed = 0; lexed < kLexedAtOnce && LexOne(); ++lexed) {
    }
    return true;
}

bool LexedFile::LexOne() {
    PascalToken token;
    if (!m_lexer.Next(token)) {
        m_done = true;
        return false;
    }
    const bool chooses = token.Type == PascalToken::Kind::Include ||
                         (token.Type == PascalToken::Kind::Directive &&
                          DirectiveKindOf(token.Text) != DirectiveKind::Other);
    if (chooses) {
        m_directives.push_back({m_dropped + m_tokens.size(), token});
    } else if (token.Type != PascalToken::Kind::Directive) {
        // The reading is never further back than its look back and look
        // ahead from the last token lexed.
        if (!m_kept && m_tokens.size() == 2 * kStreamedTokens) {
            m_tokens.erase(m_tokens.begin(), m_tokens.begin() + kStreamedTokens);
            m_dropped += kStreamedTokens;
        }
        m_tokens.push_back(token);
    }
    return true;
}

void DeclarationReader::Read(std::vector<SourceText> files) {
    m_openFiles = std::move(files);
    // The directives an outer file passed before the include being read.
    for (std::size_t file = 0; file + 1 < m_openFiles.size(); ++file)
        for (std::size_t d = 0; d < m_openFiles[file].NextDirective; ++d)
            if (const auto* directive = m_openFiles[file].Lexed->DirectiveBefore(d, SIZE_MAX);
                directive->Token.Type == PascalToken::Kind::Directive)
                m_conditions.Apply(directive->Token.Text);
    while (const PascalToken* token = Next()) {
        const PascalToken current = *token;
        m_handled = m_openFiles.back().Next - 1;
        m_handledFileChanges = m_fileChanges;
        Handle(current);
    }
}

const PascalToken* DeclarationReader::Next() {
    while (!m_openFiles.empty()) {
        SourceText& open = m_openFiles.back();
        // Before the token, or passed over with the unit's clause.
        if (const LexedFile::Directive* directive =
                open.Lexed->DirectiveBefore(open.NextDirective, open.Next)) {
            ++open.NextDirective;
            FollowDirective(directive->Token);
            continue;
        }
        const PascalToken* token = open.Lexed->TokenAt(open.Next);
        if (!token) {
            m_openFiles.pop_back();
            ++m_fileChanges;
            if (!m_openFiles.empty()) m_openFiles.back().HistoryStart = m_openFiles.back().Next;
            continue;
        }
        ++open.Next;
        m_current = *token;
        return &m_current;
    }
    return nullptr;
}

void DeclarationReader::FollowDirective(const PascalToken& directive) {
    if (directive.Type == PascalToken::Kind::Include)
        OpenInclude(directive);
    else
        m_conditions.Apply(directive.Text);
}

// The token after those `look` has returned. Looks past include directives
// without opening them: a declaration that an include splits is not worth
// the cost of reading ahead into it. Nothing is seen past kMaxLookAhead
// tokens, so that a declaration left open, such as an unclosed "<", costs no
// reading to the end of the file.
const PascalToken* DeclarationReader::PeekNext(LookAhead& look) {
    if (look.Seen >= kMaxLookAhead) return nullptr;
    while (look.File < m_openFiles.size()) {
        SourceText& open = m_openFiles[m_openFiles.size() - 1 - look.File];
        if (const PascalToken* token = open.Lexed->TokenAt(open.Next + look.Index)) {
            ++look.Index;
            ++look.Seen;
            return token;
        }
        ++look.File;
        look.Index = 0;
    }
    return nullptr;
}

// The token `back` tokens before the one being handled, in its file; null
// before the file's text read since its last include, or past kMaxLookBack.
const PascalToken* DeclarationReader::Previous(std::size_t back) {
    if (m_handledFileChanges != m_fileChanges || back >= kMaxLookBack) return nullptr;
    const SourceText& open = m_openFiles.back();
    if (m_handled < open.HistoryStart + back + 1) return nullptr;
    return open.Lexed->TokenAt(m_handled - back - 1);
}

void DeclarationReader::OpenInclude(const PascalToken& token) {
    const int includer = m_openFiles.back().Lexed->File;
    const std::optional<int> file = m_context.FindInclude(includer, token.Text);
    if (!file) {
        m_context.Warn(includer, token.Line,
                       "include file " + std::string(token.Text) + " not found");
        return;
    }
    const bool looping = std::any_of(m_openFiles.begin(), m_openFiles.end(),
                                     [&](const auto& open) { return open.Lexed->File == *file; });
    if (looping || m_openFiles.size() >= kMaxIncludeDepth) {
        m_context.Warn(includer, token.Line,
                       "include file " + std::string(token.Text) +
                           (looping ? " includes itself" : " is nested too deeply"));
        return;
    }
    if (!m_context.MarkRead(m_unit, *file)) return;
    if (std::shared_ptr<LexedFile> included = m_context.Load(*file, token.Line, includer)) {
        m_openFiles.push_back({std::move(included)});
        ++m_fileChanges;
    }
}

std::string DeclarationReader::Text(std::string_view bytes) const {
    return m_openFiles.back().Lexed->Name(bytes);
}

// "= class", "= packed class": the keyword starts a type's definition.
bool DeclarationReader::FollowsEquals() {
    const PascalToken* before = Previous(0);
    if (before && (before->Is(PascalKeyword::Packed) || before->Is(PascalKeyword::Bitpacked)))
        before = Previous(1);
    return before && before->IsSymbol('=');
}

void DeclarationReader::Push(Block block) {
    block.InnermostClass = block.Kind == BlockKind::Class ? static_cast<int>(m_blocks.size())
                           : m_blocks.empty()             ? -1
                                                          : m_blocks.back().InnermostClass;
    m_blocks.push_back(std::move(block));
}

const DeclarationReader::Block* DeclarationReader::InnermostClass() const {
    const int index = m_blocks.empty() ? -1 : m_blocks.back().InnermostClass;
    return index < 0 ? nullptr : &m_blocks[index];
}

void DeclarationReader::Handle(const PascalToken& token) {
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
        case Object:
            // "packed {$ifdef O} object {$else} record {$endif}": one type.
            if (Previous(0) && (Previous(0)->Is(Record) || Previous(0)->Is(Object))) break;
            // A generic parameter's constraint, "<T: record>", has no body.
            if (PeekIsSymbol('>') || PeekIsSymbol(',') || PeekIsSymbol(';')) break;
            if (FollowsEquals()) ReadRecordType(token);
            // "procedure of object" is a method pointer, not an object type.
            else if (!token.Is(Object) || !Previous(0) || !Previous(0)->Is(Of))
                Open(BlockKind::Body);
            break;
        case End:
            if (!m_blocks.empty()) m_blocks.pop_back();
            break;
        case Type:
            // No statement holds "type": blocks of them that branches of
            // conditional compilation left open end here.
            while (!m_blocks.empty() && m_blocks.back().Kind == BlockKind::Code)
                m_blocks.pop_back();
            if (!FollowsEquals()) {
                if (!m_blocks.empty() && m_blocks.back().Kind == BlockKind::Class)
                    m_blocks.back().TypeSection = true;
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
            if (FollowsEquals()) ReadInterface(token);
            break;
        case ObjcClass:
        case ObjcProtocol:
        case ObjcCategory:
        case CppClass:
            if (FollowsEquals()) ReadOtherType(token, true);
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

// Each name with whether its branch of conditional compilation is taken. A
// name also ends where another starts without a comma, as where branches
// "{$IFDEF FPC} fpcunit {$ELSE} TestFramework {$ENDIF}" each name one unit.
void DeclarationReader::ReadUses() {
    std::string name;
    bool taken = true;
    bool afterDot = false;
    // A ";" in a branch not taken ends no clause: "{$IF CompilerVersion < 30}
    // Old.Base; {$ELSE} New.Base; {$ENDIF}" goes on to the branch taken.
    const int usesDepth = m_conditions.Depth();
    auto add = [&] {
        if (!name.empty()) m_uses.Add(FoldCase(name), taken);
        name.clear();
    };
    // A section's word names no unit: the clause ended without a ";" of a
    // branch taken, and the section after it starts there.
    while (Peek() && !StartsSection(*Peek())) {
        const PascalToken* token = Next();
        const bool word = IsWord(*token);
        if (token->IsSymbol(';') || token->IsSymbol(',')) {
            add();
            if (token->IsSymbol(';') && m_conditions.DeepestSkip() <= usesDepth) return;
        } else if (token->Is(PascalKeyword::In)) {
            Next();  // the file name of "Name in 'file.pas'"
        } else if (word || token->IsSymbol('.')) {
            if (word && !afterDot) add();
            if (name.empty()) taken = m_conditions.Taken();
            // Converted while its file is open: the clause may run to the
            // end of the last file, which closes it.
            name += Text(token->Text);
        }
        afterDot = token->IsSymbol('.');
    }
    add();
}

void DeclarationReader::SkipAsm() {
    while (const PascalToken* token = Next())
        if (token->Is(PascalKeyword::End)) return;
}

// The parent of "class(TParent, IOther)", as the first name of the list.
// Of the branches of conditional compilation inside the list, those taken
// where the header stands, at `headerDepth`, are read; `untaken` gets the
// first name of the others before the parent's place, when there is one.
std::optional<ParentName> DeclarationReader::ReadParentList(int headerDepth, std::string& untaken) {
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
        if (m_conditions.DeepestSkip() > headerDepth) {
            const bool name = IsWord(*token);
            if (name && !token->Is(PascalKeyword::Specialize) && untaken.empty())
                untaken = Text(token->Text);
            continue;
        }
        if (token->IsSymbol('<')) {
            if (angles++ == 0) parent.Arity = 1;
        } else if (token->IsSymbol('>')) {
            --angles;
        } else if (token->IsSymbol(',')) {
            if (angles == 0) first = false;
            if (angles == 1) ++parent.Arity;
        } else if (angles == 0 && token->IsSymbol('.')) {
            // A type nested in a generic one takes its own arity, not the outer's.
            MarkOuterArity(parent);
        } else if (angles == 0 && !token->Is(PascalKeyword::Specialize) && IsWord(*token)) {
            if (!afterDot) parent.Parts.clear();
            parent.Parts.push_back(Text(token->Text));
        }
        afterDot = token->IsSymbol('.');
    }
    // "class{$IFDEF FPC}(TBase1){$ELSE}(TBase2){$ENDIF}": a list all of whose
    // names are of branches not taken may be followed by the one taken.
    if (parent.Parts.empty() && !untaken.empty() && PeekIsSymbol('(')) {
        std::string further;
        return ReadParentList(headerDepth, further);
    }
    if (parent.Parts.empty()) return ParentName::ImplicitTObject();
    return parent;
}

void DeclarationReader::ReadClass(const PascalToken& keyword) {
    if (PeekIs(PascalKeyword::Of)) return;  // a metaclass
    if (PeekIs(PascalKeyword::Helper)) {
        Open(BlockKind::Body);
        return;
    }
    std::vector<std::string> parameters;
    const PascalToken* nameToken = DeclaredName(parameters);
    if (!nameToken) return;
    // Taken before reading on, which may leave the name's file for an include
    // or, past its end, free its text.
    const std::string name = Text(nameToken->Text);
    const int file = m_openFiles.back().Lexed->File;
    const bool taken = m_conditions.Taken();
    SkipClassModifiers();
    std::string untaken;
    std::optional<ParentName> parent = ReadParentList(m_conditions.Depth(), untaken);
    const bool hasBody = !PeekIsSymbol(';');
    if (!parent && !hasBody) return;  // a forward declaration

    CloseOtherBranchHeader(name);
    if (const std::string tooDeep = TooDeep(name); !tooDeep.empty()) {
        m_context.Warn(file, keyword.Line, name + tooDeep + " and is left out");
        if (hasBody) Open(BlockKind::Body);
        return;
    }
    Declaration declaration = InScope(name, file, keyword.Line, parameters);
    declaration.Taken = taken;
    if (parent && !parent->Parts.empty() && !untaken.empty() &&
        FoldCase(untaken) != FoldCase(parent->Parts.back()))
        m_context.Warn(file, keyword.Line,
                       declaration.Name + " names parent " + untaken +
                           " in a branch of conditional compilation not taken; " +
                           parent->Written() + " is taken");
    if (!parent) parent = ParentName::ImplicitTObject();
    // TObject's own declaration heads the tree.
    if (parent->Implicit && declaration.Key == "TOBJECT/0") parent->Parts.clear();
    declaration.Parent = std::move(*parent);
    if (hasBody) PushScope(declaration);
    m_context.Declare(std::move(declaration));
}

// A type header where the enclosing type has opened no type section, or of
// the enclosing type's own name, which no type nested in it may take, is the
// other branch of a conditional header of that type:
// "{$ifdef R} TDate = record {$else} TDate = object {$endif}".
void DeclarationReader::CloseOtherBranchHeader(const std::string& name) {
    if (m_blocks.empty() || m_blocks.back().Kind != BlockKind::Class) return;
    const std::string& key = m_blocks.back().Key;
    const std::size_t start = key.rfind('.') == std::string::npos ? 0 : key.rfind('.') + 1;
    const std::string_view own =
        std::string_view(key).substr(start, key.find(kArityMark, start) - start);
    if (!m_blocks.back().TypeSection || own == FoldCase(name)) m_blocks.pop_back();
}

// Why a type of that name cannot be nested where the reading is; empty when
// it can.
std::string DeclarationReader::TooDeep(const std::string& name) const {
    const Block* outer = InnermostClass();
    if (outer && outer->Nesting + 1 > kMaxNesting)
        return " is nested more than " + std::to_string(kMaxNesting) + " deep";
    if (outer && outer->Name.size() + name.size() > kMaxNestedName)
        return " with the names of the classes around it passes " + std::to_string(kMaxNestedName) +
               " bytes";
    return {};
}

// Opens the body of the declared type, whose nested types are named through it.
void DeclarationReader::PushScope(const Declaration& declaration) {
    const Block* outer = InnermostClass();
    Push({BlockKind::Class, ScopeKey(declaration.Key), declaration.Name,
          outer ? outer->Nesting + 1 : 1});
}

// "TName = record", "TName<T> = packed object": no class of the tree, but the
// types nested in it are named through it, "TName.TInner".
void DeclarationReader::ReadRecordType(const PascalToken& keyword) {
    std::vector<std::string> parameters;
    const PascalToken* nameToken = DeclaredName(parameters);
    if (!nameToken) {
        Open(BlockKind::Body);
        return;
    }
    const std::string name = Text(nameToken->Text);
    CloseOtherBranchHeader(name);
    if (!TooDeep(name).empty()) {
        Open(BlockKind::Body);
        return;
    }
    PushScope(InScope(name, m_openFiles.back().Lexed->File, keyword.Line, parameters));
}

// The name before the "=" of the type whose keyword was just read, walking
// back over "packed" and over its generic parameters, which go to `parameters`.
const PascalToken* DeclarationReader::DeclaredName(std::vector<std::string>& parameters) {
    std::size_t back = Previous(0)->IsSymbol('=') ? 1 : 2;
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
            if (naming && IsWord(token)) parameters.push_back(Text(token.Text));
        }
        back = open + 1;
    }
    const PascalToken* name = Previous(back);
    if (!name || !IsWord(*name)) return nullptr;
    return name;
}

// A declaration of `name` where the reading is: inside the classes that
// enclose it, in this unit, after the uses clauses read so far.
Declaration DeclarationReader::InScope(const std::string& name, int file, int line,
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
    declaration.UsesCount = static_cast<int>(m_uses.Names.size());
    return declaration;
}

// "TName = TOther;", "TName = Unit.TOther;", "TName = specialize TList<Integer>;":
// another name for what may be a class, which a parent list may use.
void DeclarationReader::ReadAlias() {
    if (!m_blocks.empty() && m_blocks.back().Kind == BlockKind::Code) return;
    const PascalToken* named = Previous(0);
    const PascalToken* before = Previous(1);
    if (!named || !IsName(*named) ||
        (before && !before->IsSymbol(';') && !before->Is(PascalKeyword::Type)))
        return;
    const PascalToken name = *named;  // looking ahead may move the tokens
    const bool taken = m_conditions.Taken();
    LookAhead look;
    const PascalToken* token = PeekNext(look);
    if (token && (token->Is(PascalKeyword::Type) || token->Is(PascalKeyword::Specialize)))
        token = PeekNext(look);
    // "Unit.TList<T>", and a type nested in a generic one,
    // "TDictionary<TKey, TValue>.TKeyCollection": the arity is the last part's.
    ParentName target;
    while (token && IsName(*token)) {
        target.Parts.push_back(Text(token->Text));
        target.Arity = 0;
        token = PeekNext(look);
        if (token && token->IsSymbol('<')) {
            target.Arity = 1;
            for (int depth = 1; depth > 0;) {
                token = PeekNext(look);
                // No generic argument holds a ";" or "type", which come before
                // an alias's name: stopping at them, no two aliases look at
                // the same tokens.
                if (!token || token->IsSymbol(';') || token->Is(PascalKeyword::Type)) return;
                if (token->IsSymbol('<')) ++depth;
                if (token->IsSymbol('>')) --depth;
                if (token->IsSymbol(',') && depth == 1) ++target.Arity;
            }
            token = PeekNext(look);
        }
        if (!token || !token->IsSymbol('.')) break;
        MarkOuterArity(target);
        token = PeekNext(look);
    }
    if (target.Parts.empty() || !token || !token->IsSymbol(';')) return;
    Declaration alias = InScope(Text(name.Text), m_openFiles.back().Lexed->File, name.Line, {});
    alias.Parent = std::move(target);
    alias.Taken = taken;
    m_context.DeclareAlias(std::move(alias));
}

// "abstract", "sealed", "external 'java.lang' name 'Object'".
void DeclarationReader::SkipClassModifiers() {
    while (PeekIs(PascalKeyword::Abstract) || PeekIs(PascalKeyword::Sealed) ||
           PeekIs(PascalKeyword::External) || PeekIs(PascalKeyword::Name) ||
           (Peek() && Peek()->Type == PascalToken::Kind::Literal))
        Next();
}

// An interface is no class of the tree, but a class whose parent list
// starts with it descends from TObject.
void DeclarationReader::ReadInterface(const PascalToken& keyword) {
    std::vector<std::string> parameters;
    if (const PascalToken* name = DeclaredName(parameters))
        m_context.DeclareInterface(
            LookupKey(Text(name->Text), static_cast<int>(parameters.size())));
    ReadOtherType(keyword, false);
}

// Interfaces and the Objective-C and C++ class types: not classes of the
// tree, but their bodies must be passed over whole.
// Types nested in them are named through them, as Java's are in FPC's RTL.
void DeclarationReader::ReadOtherType(const PascalToken& keyword, bool classLike) {
    std::vector<std::string> parameters;
    const PascalToken* nameToken = DeclaredName(parameters);
    const std::string name = nameToken ? Text(nameToken->Text) : std::string();
    const int file = m_openFiles.back().Lexed->File;
    if (classLike) SkipClassModifiers();
    if (std::string untaken; PeekIsSymbol('(')) ReadParentList(m_conditions.Depth(), untaken);
    if (PeekIsSymbol(';')) return;
    CloseOtherBranchHeader(name);
    if (name.empty() || !TooDeep(name).empty())
        Open(BlockKind::Body);
    else
        PushScope(InScope(name, file, keyword.Line, parameters));
}

}  // namespace core::scan
