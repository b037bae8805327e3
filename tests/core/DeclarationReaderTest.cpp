/*
 * Feeds Pascal source held in memory to a declaration reader and compares what it reports,
 * flattened to strings, with what is expected. One class plays the reader's surroundings: it
 * answers requests for include files from a list and records the callbacks for declarations and
 * warnings. The table of cases compares the recorded declarations alone, while the tests after it
 * build the context themselves to look at uses clauses, warnings and text split across includes.
 * The last test reads huge unfinished inputs in child processes with little processor time, so
 * that slow scanning fails instead of merely taking longer.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <set>

#include "core/DeclarationReader.h"

using core::scan::Declaration;
using core::scan::DeclarationReader;
using core::scan::LexedFile;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, text

// Files by id, the one read first at 0; what the reader declares and warns
// about, described as text.
class Sources : public core::scan::ReadingContext {
  public:
    explicit Sources(Files files) : m_files(std::move(files)) {}

    // Reads file 0 as a unit's file.
    void Read() { DeclarationReader(*this, 0, 0, Uses, Symbols).Read({{Load(0, 1, 0)}}); }

    // The id is the index in the list and names match exactly, case included; the first of two
    // equal names wins. An empty result is what leads to the "not found" warning.
    std::optional<int> FindInclude(int, std::string_view name) override {
        for (std::size_t file = 0; file < m_files.size(); ++file)
            if (m_files[file].first == name) return static_cast<int>(file);
        return std::nullopt;
    }
    bool MarkRead(int unit, int file) override { return m_read.insert({unit, file}).second; }
    std::shared_ptr<LexedFile> Load(int file, int, int) override {
        return std::make_shared<LexedFile>(file, m_files[file].second, core::SourceEncoding::Utf8,
                                           true);
    }
    void Warn(int file, int line, std::string message) override {
        Warnings.push_back(m_files[file].first + ":" + std::to_string(line) + ": " + message);
    }
    // "TName(Parent)", "TName(Generic/2)" for a parent with two generic
    // parameters, "TName()" for no parent.
    void Declare(Declaration declaration) override {
        // The text has to be built before the next statement moves the declaration away.
        Declared.push_back(declaration.Name + "(" + Parent(declaration) + ")");
        Last = std::move(declaration);
    }
    // Aliases leave Last alone, so it still holds the latest class after one.
    void DeclareAlias(Declaration alias) override {
        Declared.push_back("alias " + alias.Name + " = " + Parent(alias));
    }
    void DeclareInterface(std::string key) override { Declared.push_back("interface " + key); }

    // Classes, aliases and interfaces share this one list in the order they are reported, so an
    // expected list also checks the order between the kinds.
    std::vector<std::string> Declared;
    std::vector<std::string> Warnings;
    core::scan::UsesList Uses;
    Declaration Last;
    core::scan::CompilerSymbols Symbols = core::scan::CompilerSymbols::Delphi();

  private:
    // Only the arity of the last part gets the "/n" suffix; that of an earlier part is already in
    // the dotted name, as in "Generics.TDictionary`2.TPairList/1".
    static std::string Parent(const Declaration& declaration) {
        const core::scan::ParentName& parent = declaration.Parent;
        if (parent.Parts.empty()) return "";
        return parent.Dotted() + (parent.Arity ? "/" + std::to_string(parent.Arity) : "");
    }

    Files m_files;
    std::set<std::pair<int, int>> m_read;
};

// The text goes in front of the includes because Read() starts at id 0; the includes then have ids
// from 1. Warnings are dropped here, so a test that cares about them needs its own Sources.
std::vector<std::string> Declarations(const std::string& text, Files includes = {}) {
    includes.insert(includes.begin(), {"unit.pas", text});
    Sources sources(std::move(includes));
    sources.Read();
    return sources.Declared;
}

// "a.a.a" of `parts` parts.
std::string Dotted(int parts) {
    // The alias cases sit on both sides of the look-ahead's limit: 64 parts are 64 names and 63
    // dots, 128 tokens with the ";", while 65 parts need 130 and declare nothing.
    std::string dotted = "a";
    for (int i = 1; i < parts; ++i) dotted += ".a";
    return dotted;
}

struct ReaderCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Declared;
    Files Includes = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. Without it a failure would print the bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.Name;
}

class ReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, DeclaresTheClassesAndAliasesOfTheText) {
    EXPECT_EQ(GetParam().Declared, Declarations(GetParam().Text, GetParam().Includes));
}

// Lists are compared whole, so a TFake declared from inside a string fails its case. A class
// without a parent list is expected under TObject, and TOpen, which no ";" ends, is expected to
// give no alias.
const ReaderCase kCases[] = {
    {"ParentList", "type TFoo = class(TBar, IFoo) end;", {"TFoo(TBar)"}},
    {"NoParentList", "type TFoo = class end;", {"TFoo(TObject)"}},
    {"TObjectHasNoParent", "type TObject = class end;", {"TObject()"}},
    {"ForwardAndMetaclass", "type TFoo = class; TFooClass = class of TFoo;", {}},
    {"PackedAndModifiers",
     "type TA = packed class(TBar) end; TB = class abstract(TBar) end;"
     "TC = class sealed end; TJ = class external 'java.lang' name 'Object' end;",
     {"TA(TBar)", "TB(TBar)", "TC(TObject)", "TJ(TObject)"}},
    {"QualifiedParent", "type TFoo = class(Classes.TComponent) end;", {"TFoo(Classes.TComponent)"}},
    {"GenericParent",
     "type TFoo = class(specialize TMap<Integer, TList<string>>) end;",
     {"TFoo(TMap/2)"}},
    {"GenericParametersWithConstraints",
     "type TDict<K, V: class, constructor; W> = class end;",
     {"TDict<K,V,W>(TObject)"}},
    {"EscapedName", "type &End = class end;", {"End(TObject)"}},
    {"NestedClass",
     "type TOuter = class type TInner = class(TBase) end; end;",
     {"TOuter(TObject)", "TOuter.TInner(TBase)"}},
    {"AMemberEndsTheTypeSection",
     "type TOuter = class type TIn = class end; var X: Integer; end; TNext = class end;",
     {"TOuter(TObject)", "TOuter.TIn(TObject)", "TNext(TObject)"}},
    // Both branches of a conditional header are read; the second is no
    // class nested in the first.
    {"ConditionalHeader",
     "type TFoo = class(TA) {$ifdef X} TFoo = class(TB) {$endif} end;",
     {"TFoo(TA)", "TFoo(TB)"}},
    {"BodiesOfOtherTypesArePassedOver",
     "type IFoo = interface(IBar) procedure P; end; THelper = class helper for TFoo end;"
     "R = record case Byte of 0: (); end; TEvent = procedure of object; TFoo = class end;",
     {"interface IFOO/0", "TFoo(TObject)"}},
    // A type nested in a generic one is named through it, with its own arity.
    {"NamesThroughGenericTypes",
     "type TKeys = TDictionary<TKey, TValue>.TKeyCollection;"
     "TPairs = Generics.TDictionary<K, V>.TPairList<K>;"
     "TMine = class(TDictionary<string, Integer>.TKeyCollection) end;"
     "TOpen = TList<T>.TEnumerator",
     {"alias TKeys = TDictionary`2.TKeyCollection",
      "alias TPairs = Generics.TDictionary`2.TPairList/1", "TMine(TDictionary`2.TKeyCollection)"}},
    {"InterfacesAreNamedWithTheirParameters",
     "type IList<T> = interface end; IMap<K, V: class> = interface end;"
     "DDisp = dispinterface ['{00000000-0000-0000-0000-000000000000}'] end; IAhead = interface;",
     {"interface ILIST/1", "interface IMAP/2", "interface DDISP/0", "interface IAHEAD/0"}},
    {"Aliases",
     "type TA = TFoo; TB = Unit1.TBar; TC = type TBaz; TD = specialize TList<Integer>;"
     "const E = F;",
     {"alias TA = TFoo", "alias TB = Unit1.TBar", "alias TC = TBaz", "alias TD = TList/1"}},
    // 64 parts and the ";" are the most tokens the look-ahead holds.
    {"AliasesAsLongAsTheLookAhead",
     "type TA = " + Dotted(64) + "; TB = " + Dotted(65) + ";",
     {"alias TA = " + Dotted(64)}},
    {"AsmEndsAtItsEnd",
     "procedure P; asm mov eax, 0 end; type TFoo = class end;",
     {"TFoo(TObject)"}},
    // Three quotes or another odd number of them, alone to the end of their
    // line, open a string that as many quotes first on a later line close.
    {"MultiLineStringHidesAClass",
     "const S = '''  \r\n  type\r\n    TFake = class(TBase)\r\n      procedure P;\r\n  ''';\r\n"
     "type TB = class(TA) end;",
     {"TB(TA)"}},
    {"FiveQuotesOpenAndClose",
     "type TA = class const S = '''''\n  TFake = class(TBase)\n  ''''';\n  end;\n"
     "TB = class(TA) end;",
     {"TA(TObject)", "TB(TA)"}},
    {"ThreeQuotesInsideFiveAreText",
     "type TA = class const S = '''''\n  '''\n  TFake = class(TBase)\n  ''''';\n"
     "  end;\nTB = class(TA) end;",
     {"TA(TObject)", "TB(TA)"}},
    // Quotes followed by text, or an even number of them, are an ordinary
    // string on one line.
    {"ThreeQuotesBeforeTextAreAnOrdinaryString",
     "const S = '''abc';\ntype TA = class end;\n",
     {"TA(TObject)"}},
    {"FourQuotesAreAnOrdinaryString", "const Q = ''''\n;\ntype TA = class end;\n", {"TA(TObject)"}},
    {"UnclosedMultiLineStringRunsToTheEnd",
     "type TA = class end; const S = '''\ntype TFake = class end;\n",
     {"TA(TObject)"}},
    {"MultiLineStringInAnInclude",
     "type {$I strings.inc}\nTB = class(TA) end;",
     {"TA(TObject)", "TB(TA)"},
     {{"strings.inc", "TA = class const S = '''\n  TFake = class(TBase)\n  ''';\n  end;"}}},
};
// The names become part of the test names, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Declarations, ReaderTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DeclarationReader, ADeclarationSeesTheUsesClausesBeforeIt) {
    Sources sources(Files{{"unit.pas", "uses A, B in 'b.pas', C.D;\ntype\n  TFoo = class end;"}});
    sources.Read();
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C.D"}), sources.Uses.Names);
    EXPECT_EQ(3, sources.Last.UsesCount);
    EXPECT_EQ(3, sources.Last.Line);
    EXPECT_EQ("TFOO/0", sources.Last.Key);
}

TEST(DeclarationReader, ReadsIncludedFilesOnceAndWarnsAboutTheRest) {
    Sources sources(Files{{"unit.pas",
                           "type\n{$I body.inc}\n{$I body.inc}\n{$I missing.inc}\n{$I loop.inc}\n"
                           "TFoo = class end;"},
                          {"body.inc", "TInc = class(TBar) end;"},
                          {"loop.inc", "{$I loop.inc}"}});
    sources.Read();
    EXPECT_EQ((std::vector<std::string>{"TInc(TBar)", "TFoo(TObject)"}), sources.Declared);
    EXPECT_EQ((std::vector<std::string>{"unit.pas:4: include file missing.inc not found",
                                        "loop.inc:1: include file loop.inc includes itself"}),
              sources.Warnings);
}

// The directives are looked past, and an include's alias is read on into
// the file that includes it.
TEST(DeclarationReader, ReadsAnAliasAcrossIncludeDirectives) {
    // TA finds TBar by looking past tail.inc. That file is then read in its place, where TE starts
    // and takes the same TBar, so TE comes before TC.
    Sources sources(Files{{"unit.pas", "type TA = {$I none.inc} Unit1.{$I tail.inc}TBar; TC = TD;"},
                          {"tail.inc", "; TE = Unit2."}});
    sources.Read();
    EXPECT_EQ((std::vector<std::string>{"alias TA = Unit1.TBar", "alias TE = Unit2.TBar",
                                        "alias TC = TD"}),
              sources.Declared);
}

// Reads `text` with a few seconds of processor time, where it takes
// milliseconds when every look-ahead is bounded and walked once; exits 0
// when TAfter, after the text, is still declared.
[[noreturn]] void ReadWithLittleTime(const std::string& text) {
    // The limit holds for the whole process and can't be raised again without privileges, so this
    // may run only in the child of an exit test. Going over it kills the child by a signal, which
    // is not exit code 0.
    const rlimit limit{2, 2};
    setrlimit(RLIMIT_CPU, &limit);
    // The leading ";" ends whatever the text left open, so that TAfter starts a fresh declaration.
    const std::vector<std::string> declared = Declarations(text + "\n; TAfter = class end;");
    _exit(!declared.empty() && declared.back() == "TAfter(TObject)" ? 0 : 1);
}

TEST(DeclarationReader, LooksAheadNoFurtherThanABoundAndOnlyOnce) {
    std::string repeated;
    for (int i = 0; i < 2000; ++i) repeated += "; x = B<";
    std::string words = "type x = B<";
    for (int i = 0; i < 40000; ++i) words += " word";
    // Aliases left open, each of which could look at those after it.
    std::string afterSemicolons;
    std::string afterTypes;
    // With 250,000 open aliases, a look-ahead running to the end from each would pass about 31
    // billion repeats, far beyond two seconds.
    for (int i = 0; i < 250000; ++i) {
        afterSemicolons += ";x=B<";
        afterTypes += "type x=B<";
    }
    const std::string dotted = Dotted(50000);
    const std::string longTargets =
        "type X = " + dotted + "; Y = type " + dotted + "; Z = " + dotted + "<T>;";
    // Each text gets its own child and so its own two seconds. The empty pattern accepts any error
    // output, and the message shows just the first 40 characters of inputs that can exceed a
    // megabyte.
    for (const std::string& text : {repeated, words, afterSemicolons, afterTypes, longTargets})
        EXPECT_EXIT(ReadWithLittleTime(text), testing::ExitedWithCode(0), "") << text.substr(0, 40);
}

}  // namespace
