#include "SourceScan.h"

#include <filesystem>
#include <memory>
#include <optional>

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
    Scanner(const std::vector<std::string>& paths, ProgressSink& progress)
        : m_files(ListFiles(paths, progress)) {}

    SourceScan Run(ProgressSink& progress);

    std::optional<int> FindInclude(int includer, std::string_view name) override {
        return m_files.FindInclude(includer, name);
    }
    bool MarkRead(int unit, int file) override {
        m_files.MarkRead(file);
        return m_units.MarkRead(unit, file);
    }
    std::unique_ptr<SourceText> Load(int file, int line, int reportFile) override;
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
    std::unique_ptr<SourceText> LoadClauseInclude(int includer, const PascalToken& include,
                                                  PascalToken& clause);
    static std::string ReadUnitName(SourceText& text);
    SourceScan Publish(const std::vector<int>& parents, const ParentResolver& resolver);

    SourceFiles m_files;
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

std::unique_ptr<SourceText> Scanner::Load(int file, int line, int reportFile) {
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
    return std::make_unique<SourceText>(file, std::move(text), encoding);
}

bool Scanner::ReadUnitFile(int file, bool withoutClause) {
    std::vector<std::unique_ptr<SourceText>> texts;
    texts.push_back(Load(file, 1, file));
    if (!texts.back()) return true;
    PascalToken token;
    const bool any = texts.back()->Lexer.Next(token);
    // A platform's file of a unit may be no more than "{$I system.pas}".
    if (any && token.Type == PascalToken::Kind::Include) {
        PascalToken clause;
        if (std::unique_ptr<SourceText> included = LoadClauseInclude(file, token, clause)) {
            texts.push_back(std::move(included));
            token = clause;
        } else {
            texts.back()->Ahead.push_back(token);
        }
    }
    const bool hasClause = texts.size() > 1 || (any && IsUnitClause(token));
    if (!hasClause && !withoutClause) return false;
    std::string name;
    int line = 1;
    if (hasClause) {
        line = token.Line;
        name = ReadUnitName(*texts.back());
    } else {
        name = FileNameText(std::filesystem::path(m_files.Path(file)).stem().string());
        texts.clear();
        texts.push_back(Load(file, 1, file));  // from its first token again
        if (!texts.back()) return true;
    }
    const int unit = m_units.UnitNamed(name, texts.back()->File, line);
    for (const auto& text : texts) MarkRead(unit, text->File);
    const int usesList = m_units.NewUsesList(unit);
    DeclarationReader(*this, unit, usesList, m_units.Uses(usesList).Names).Read(std::move(texts));
    return true;
}

// The file an include at the start of a unit's file names, when it starts
// with the unit's clause; read past the clause's keyword, which is `clause`.
std::unique_ptr<SourceText> Scanner::LoadClauseInclude(int includer, const PascalToken& include,
                                                       PascalToken& clause) {
    const std::optional<int> file = FindInclude(includer, include.Text);
    if (!file || *file == includer) return nullptr;
    std::unique_ptr<SourceText> text = Load(*file, include.Line, includer);
    if (!text || !text->Lexer.Next(clause) || !IsUnitClause(clause)) return nullptr;
    return text;
}

// "unit System.Classes platform;": the dotted name after the clause's keyword.
std::string Scanner::ReadUnitName(SourceText& text) {
    std::string name;
    PascalToken token;
    bool more;
    while ((more = text.Lexer.Next(token)) && (name.empty() || token.IsSymbol('.'))) {
        name += token.Text;
        if (token.IsSymbol('.') && text.Lexer.Next(token)) name += token.Text;
    }
    if (more) text.Ahead.push_back(token);
    return text.Name(name);
}

// The classes cut to fit node records: the declared ones, then the parents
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
        const std::string_view name = CutToBytes(declaration.Name, kNameCapacity);
        if (name.size() < declaration.Name.size())
            m_warnings.Add(declaration.File, declaration.Line,
                           "class name " + declaration.Name + " is cut to " + std::string(name),
                           static_cast<int>(i));
        scan.Classes.push_back(
            {std::string(name),
             std::string(CutToBytes(m_units.UnitAt(declaration.Unit).Name, kUnitCapacity)),
             parents[i],
             m_files.Path(declaration.File),
             declaration.Line,
             {}});
    }
    for (const Undeclared& undeclared : undeclaredParents) {
        std::vector<std::string> units;
        for (const std::string& unit : undeclared.UnitsInScope)
            units.emplace_back(CutToBytes(unit, kUnitCapacity));
        scan.Classes.push_back({std::string(CutToBytes(undeclared.Caption, kNameCapacity)),
                                {},
                                -1,
                                {},
                                0,
                                std::move(units)});
    }
    scan.Warnings = m_files.WalkWarnings();
    scan.WarningCount = static_cast<int>(scan.Warnings.size()) + m_warnings.Count();
    for (SourceReport& warning : m_warnings.Take()) scan.Warnings.push_back(std::move(warning));
    return scan;
}

}  // namespace

SourceScan ScanSources(const std::vector<std::string>& paths, ProgressSink& progress) {
    return Scanner(paths, progress).Run(progress);
}

}  // namespace core
