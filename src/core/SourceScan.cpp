#include "SourceScan.h"

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

#include "Cp936.h"
#include "DeclarationReader.h"
#include "Error.h"
#include "FileBytes.h"
#include "ParentResolver.h"
#include "ScanWarnings.h"
#include "SourceFiles.h"
#include "UnitRegistry.h"

namespace core {

namespace {

using namespace scan;

// Texts of include files kept lexed; their tokens take about five times as much.
constexpr std::size_t kCachedIncludeBytes = std::size_t{2} << 20;
// A unit's clause and what may come before its first section.
constexpr std::size_t kMaxHeadLength = 64;
// Includes in a unit's head that include others, looked into for a mode.
constexpr int kMaxHeadIncludeDepth = 4;

bool IsUnitClause(const PascalToken& token) {
    return token.Is(PascalKeyword::Unit) || token.Is(PascalKeyword::Program) ||
           token.Is(PascalKeyword::Library);
}

// File names are UTF-8 where they are valid UTF-8, as the system shows them.
std::string FileNameText(const std::string& name) {
    return IsValidUtf8(name) ? Utf8ToCp936(name) : name;
}

// Reads every unit of the files, then resolves the parents of their classes.
class Scanner : public ReadingContext {
  public:
    Scanner(const std::vector<std::string>& paths, ProgressSink& progress, ScanOptions options)
        : m_files(ListFiles(paths, progress)), m_options(std::move(options)) {}

    SourceScan Run(ProgressSink& progress);

    std::optional<int> FindInclude(int includer, std::string_view name) override {
        return m_files.FindInclude(includer, name);
    }
    bool MarkRead(int unit, int file) override {
        m_files.MarkRead(file);
        return m_units.MarkRead(unit, file);
    }
    // An include file, lexed once for every unit that reads it.
    std::shared_ptr<LexedFile> Load(int file, int line, int reportFile) override;
    void Warn(int file, int line, std::string message) override {
        m_warnings.Add(file, line, std::move(message));
    }
    void Declare(Declaration declaration) override { m_units.Declare(std::move(declaration)); }
    void DeclareAlias(Declaration alias) override { m_units.DeclareAlias(std::move(alias)); }
    void DeclareInterface(std::string key) override { m_units.DeclareInterface(std::move(key)); }

  private:
    // The walk through the folders, each named to `progress` as it is read,
    // at no step: how many files there are is known only after it.
    static SourceFiles ListFiles(const std::vector<std::string>& paths, ProgressSink& progress) {
        ProgressScope scope(progress, 0);
        return SourceFiles(
            paths, [&](const std::string& folder) { scope.Advance(0, Utf8ToCp936(folder)); });
    }
    // Reads a file that starts a unit, or with `withoutClause` one that is a
    // unit of its own for want of an including file; false for a file
    // without a unit, program or library clause.
    bool ReadUnitFile(int file, bool withoutClause);
    std::shared_ptr<LexedFile> LoadFile(int file, int line, int reportFile,
                                        std::size_t keptBytes = 0);
    static std::optional<std::size_t> LeadingInclude(LexedFile& file);
    std::shared_ptr<LexedFile> LoadClauseInclude(int includer, const PascalToken& include);
    CompilerSymbols SymbolsFor(const std::vector<SourceText>& texts);
    bool HasModeInHead(LexedFile& file, int depth);
    static std::size_t HeadLength(LexedFile& file);
    static std::string ReadUnitName(SourceText& text);
    SourceScan Publish(const std::vector<int>& parents, const ParentResolver& resolver);

    SourceFiles m_files;
    ScanOptions m_options;
    // Include files lexed, the most recently read first, kept while their
    // texts take at most kCachedIncludeBytes: those that many units include
    // are small, and one included once need not stay.
    struct CachedInclude {
        std::shared_ptr<LexedFile> Lexed;
        std::list<int>::iterator Recent;
    };
    std::unordered_map<int, CachedInclude> m_includes;
    std::list<int> m_recentIncludes;
    std::size_t m_cachedIncludeBytes = 0;
    ScanWarnings m_warnings{m_files};
    UnitRegistry m_units{m_warnings};
};

SourceScan Scanner::Run(ProgressSink& progress) {
    {
        ProgressScope scope(progress, m_files.ListedCount());
        // Include files have no clause of their own; they are read as part of
        // the units that include them, and on their own only when none does.
        std::vector<int> withoutClause;
        for (int file = 0; file < m_files.ListedCount(); ++file) {
            scope.Advance(1, Utf8ToCp936(m_files.Path(file)));
            if (!ReadUnitFile(file, false)) withoutClause.push_back(file);
        }
        for (const int file : withoutClause)
            if (!m_files.WasRead(file)) ReadUnitFile(file, true);
    }
    m_units.ReadInterfaceParentsAsTObject();
    ParentResolver resolver(m_units, m_warnings);
    return Publish(resolver.Parents(), resolver);
}

std::shared_ptr<LexedFile> Scanner::Load(int file, int line, int reportFile) {
    if (const auto cached = m_includes.find(file); cached != m_includes.end()) {
        m_recentIncludes.splice(m_recentIncludes.begin(), m_recentIncludes, cached->second.Recent);
        return cached->second.Lexed;
    }
    // One that would take much of the room is read once, as a unit's file is.
    std::shared_ptr<LexedFile> lexed = LoadFile(file, line, reportFile, kCachedIncludeBytes / 4);
    if (!lexed || !lexed->Kept()) return lexed;
    m_recentIncludes.push_front(file);
    m_includes[file] = {lexed, m_recentIncludes.begin()};
    m_cachedIncludeBytes += lexed->Text.size();
    while (m_cachedIncludeBytes > kCachedIncludeBytes && m_recentIncludes.size() > 1) {
        const auto dropped = m_includes.find(m_recentIncludes.back());
        m_cachedIncludeBytes -= dropped->second.Lexed->Text.size();
        m_includes.erase(dropped);
        m_recentIncludes.pop_back();
    }
    return lexed;
}

// Kept lexed whole when no longer than `keptBytes`.
std::shared_ptr<LexedFile> Scanner::LoadFile(int file, int line, int reportFile,
                                             std::size_t keptBytes) {
    std::string text;
    try {
        text = ReadFileBytes(m_files.Path(file));
    } catch (const Error& error) {
        Warn(reportFile, line,
             error.Detail().empty() ? error.what()
                                    : std::string(error.what()) + " (" + error.Detail() + ")");
        return nullptr;
    }
    const SourceEncoding encoding = SourceEncodingOf(text);
    text.erase(0, ByteOrderMarkSize(text));
    const bool kept = text.size() <= keptBytes;
    return std::make_shared<LexedFile>(file, std::move(text), encoding, kept);
}

// The index of an include directive before the file's first token, as in a
// platform's file of a unit that is no more than "{$I system.pas}".
std::optional<std::size_t> Scanner::LeadingInclude(LexedFile& file) {
    for (std::size_t d = 0; const LexedFile::Directive* directive = file.DirectiveBefore(d, 0);
         ++d) {
        if (directive->Token.Type == PascalToken::Kind::Include) return d;
    }
    return std::nullopt;
}

bool Scanner::ReadUnitFile(int file, bool withoutClause) {
    std::shared_ptr<LexedFile> lexed = LoadFile(file, 1, file);
    if (!lexed) return true;
    std::vector<SourceText> texts = {{lexed}};
    const std::optional<std::size_t> include = LeadingInclude(*lexed);
    if (include) {
        if (std::shared_ptr<LexedFile> included =
                LoadClauseInclude(file, lexed->DirectiveBefore(*include, 0)->Token)) {
            texts.back().NextDirective = *include + 1;
            texts.push_back({std::move(included)});
        }
    }
    const PascalToken* first = texts.back().Peek();
    const bool hasClause = texts.size() > 1 || (!include && first && IsUnitClause(*first));
    if (!hasClause && !withoutClause) return false;
    // Told by the file's head, which a long clause would leave behind.
    CompilerSymbols symbols = SymbolsFor(texts);
    std::string name;
    if (hasClause) {
        ++texts.back().Next;
        name = ReadUnitName(texts.back());
    } else {
        name = FileNameText(std::filesystem::path(m_files.Path(file)).stem().string());
        texts = {{lexed}};  // from its first token again
    }
    const int unit = m_units.UnitNamed(name);
    for (const SourceText& text : texts) MarkRead(unit, text.Lexed->File);
    const int usesList = m_units.NewUsesList(unit);
    DeclarationReader(*this, unit, usesList, m_units.Uses(usesList), std::move(symbols))
        .Read(std::move(texts));
    return true;
}

// The tokens before a file's first section (interface, uses, type...), where
// Free Pascal takes a mode directive and nowhere later.
std::size_t Scanner::HeadLength(LexedFile& file) {
    std::size_t head = 0;
    for (const PascalToken* token; head < kMaxHeadLength && (token = file.TokenAt(head)); ++head) {
        using enum PascalKeyword;
        for (const PascalKeyword section :
             {Interface, Implementation, Uses, Type, Var, Const, Begin, Procedure, Function})
            if (token->Is(section)) return head;
    }
    return head;
}

// Free Pascal's symbols for a unit of its own, told by a .pp or .lpr file or
// a mode directive outside conditional blocks ("{$IFDEF FPC}{$mode delphi}"
// is in a file for both compilers); Delphi's for any other.
CompilerSymbols Scanner::SymbolsFor(const std::vector<SourceText>& texts) {
    const std::string extension = FoldCase(
        std::filesystem::path(m_files.Path(texts.front().Lexed->File)).extension().string());
    const bool freePascal = extension == ".PP" || extension == ".LPR" ||
                            std::any_of(texts.begin(), texts.end(), [&](const SourceText& text) {
                                return HasModeInHead(*text.Lexed, 0);
                            });
    CompilerSymbols symbols =
        freePascal ? CompilerSymbols::FreePascal() : CompilerSymbols::Delphi();
    symbols.Adjust(m_options.Define, m_options.Undefine);
    return symbols;
}

// Whether a mode directive stands outside conditional blocks in the file's
// head or in an include there ("{$I defines.inc}"), `depth` includes down.
bool Scanner::HasModeInHead(LexedFile& file, int depth) {
    int nesting = 0;
    const std::size_t head = HeadLength(file);
    for (std::size_t d = 0; const LexedFile::Directive* directive = file.DirectiveBefore(d, head);
         ++d) {
        const PascalToken token = directive->Token;  // loading an include may lex on
        if (nesting > 0 && token.Type == PascalToken::Kind::Include) continue;
        if (token.Type == PascalToken::Kind::Include) {
            const std::optional<int> included = m_files.FindInclude(file.File, token.Text);
            if (!included || *included == file.File || depth >= kMaxHeadIncludeDepth) continue;
            if (std::shared_ptr<LexedFile> text = Load(*included, token.Line, file.File);
                text && HasModeInHead(*text, depth + 1))
                return true;
            continue;
        }
        const DirectiveKind kind = DirectiveKindOf(token.Text);
        if (nesting == 0 && kind == DirectiveKind::Mode) return true;
        nesting += kind == DirectiveKind::Opens ? 1 : kind == DirectiveKind::Closes ? -1 : 0;
    }
    return false;
}

// The file an include at the start of a unit's file names, when it starts
// with the unit's clause.
std::shared_ptr<LexedFile> Scanner::LoadClauseInclude(int includer, const PascalToken& include) {
    const std::optional<int> file = FindInclude(includer, include.Text);
    if (!file || *file == includer) return nullptr;
    std::shared_ptr<LexedFile> text = Load(*file, include.Line, includer);
    if (!text || LeadingInclude(*text)) return nullptr;
    const PascalToken* clause = text->TokenAt(0);
    if (!clause || !IsUnitClause(*clause)) return nullptr;
    return text;
}

// "unit System.Classes platform;": the dotted name after the clause's keyword.
std::string Scanner::ReadUnitName(SourceText& text) {
    std::string name;
    while (const PascalToken* token = text.Peek()) {
        if (!name.empty() && !token->IsSymbol('.')) break;
        const bool dot = token->IsSymbol('.');
        name += token->Text;
        ++text.Next;
        if (const PascalToken* part = dot ? text.Peek() : nullptr) {
            name += part->Text;
            ++text.Next;
        }
    }
    return text.Lexed->Name(name);
}

// The classes with their whole names: the declared ones, then the parents
// the sources do not declare.
SourceScan Scanner::Publish(const std::vector<int>& parents, const ParentResolver& resolver) {
    const std::vector<Declaration>& declarations = m_units.Declarations();
    const std::vector<Undeclared>& undeclaredParents = resolver.UndeclaredParents();
    SourceScan scan;
    scan.FileCount = m_files.ListedCount();
    scan.DeclaredCount = static_cast<int>(declarations.size());
    scan.Classes.reserve(declarations.size() + undeclaredParents.size());
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        const Declaration& declaration = declarations[i];
        scan.Classes.push_back({declaration.Name,
                                m_units.UnitAt(declaration.Unit).Name,
                                parents[i],
                                m_files.Path(declaration.File),
                                declaration.Line,
                                {}});
    }
    for (const Undeclared& undeclared : undeclaredParents)
        scan.Classes.push_back({undeclared.Caption, {}, -1, {}, 0, undeclared.UnitsInScope});
    scan.Warnings = m_files.WalkWarnings();
    scan.WarningCount = static_cast<int>(scan.Warnings.size()) + m_warnings.Count();
    for (SourceReport& warning : m_warnings.Take()) scan.Warnings.push_back(std::move(warning));
    return scan;
}

}  // namespace

ScanOptions ParseSymbolChanges(std::string_view text) {
    ScanOptions options;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" \t,;", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view symbol = text.substr(start, end - start);
        const bool undefine = symbol.starts_with('-');
        if (undefine || symbol.starts_with('+')) symbol.remove_prefix(1);
        if (!symbol.empty()) (undefine ? options.Undefine : options.Define).emplace_back(symbol);
        start = end + 1;
    }
    return options;
}

SourceScan ScanSources(const std::vector<std::string>& paths, ProgressSink& progress,
                       const ScanOptions& options) {
    return Scanner(paths, progress, options).Run(progress);
}

}  // namespace core
