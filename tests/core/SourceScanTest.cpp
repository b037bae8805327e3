/*
 * Checks the scan that reads Pascal sources and works out which classes they declare, in which
 * unit and under which parent. Much of the ground is covered by tables: each case writes a few
 * small files to a temporary folder, scans it, turns the result into sorted lines of text and
 * compares these, and the warnings, with the table. Single tests cover what a table row cannot
 * show, such as progress calls, unreadable paths and one file reached by several names. Scans that
 * need a process limit or another user run in a child process, so the setting ends with it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "core/Error.h"
#include "core/SourceScan.h"

using namespace testing_support;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One row of the scan tables. The name also becomes the last part of the test's name, so it must
// be unique within its table and hold only letters, digits and underscores, or GoogleTest refuses
// it.
struct ScanCase {
    const char* Name;
    Files Sources;
    // "Name(Parent) Unit" per class, sorted; "-" for the empty unit of a
    // parent the sources do not declare.
    std::vector<std::string> Classes;
    // Each a part of one warning, "file:line: message" with the file's path
    // under the scanned folder.
    std::vector<std::string> Warnings = {};
    // Left out, the scan runs with its default options. A case can pass symbols here, such as
    // vt_fmx, which makes {$IFDEF VT_FMX} hold whatever the case of the letters.
    core::ScanOptions Options = {};
};

// GoogleTest finds this by the argument's type and prints the name of a case; without it a failure
// would show the bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.Name;
}

// Sorting by bytes makes the result independent of the order in which files were read, so the
// tables must list their lines in that order too. A class with no parent gets no parentheses, as
// in "TA A". The parent's unit is not shown: two classes of one name in different units look alike
// as parents, and a test that has to tell them apart follows the index or spells them differently.
std::vector<std::string> Describe(const core::SourceScan& scan) {
    std::vector<std::string> classes;
    for (const core::SourceClass& c : scan.Classes) {
        std::string line = c.Name;
        if (c.Parent >= 0) line += "(" + scan.Classes[c.Parent].Name + ")";
        classes.push_back(line + " " + (c.UnitName.empty() ? "-" : c.UnitName));
    }
    std::sort(classes.begin(), classes.end());
    return classes;
}

// Scans what is already in the folder. Tests that change permissions or add links between writing
// and scanning call this, not ScanFiles.
core::SourceScan ScanFolder(const TempDir& folder, const core::ScanOptions& options = {}) {
    core::NoProgress progress;
    return core::ScanSources({folder.Path().string()}, progress, options);
}

core::SourceScan ScanFiles(const TempDir& folder, const Files& files,
                           const core::ScanOptions& options = {}) {
    for (const auto& [path, text] : files) {
        // A case may name files in subfolders, such as rtl/inc/objpash.inc, so the folders have to
        // exist before the file is written.
        std::filesystem::create_directories(std::filesystem::path(folder / path).parent_path());
        WriteFile(folder / path, text);
    }
    return ScanFolder(folder, options);
}

std::vector<std::string> WarningLines(const core::SourceScan& scan, const TempDir& folder) {
    std::vector<std::string> lines;
    // Only the file in front is made relative to the folder. A path inside the message stays
    // whole, which is why some tests build the expected text from the folder's path; a file
    // outside the folder keeps its full path too.
    const std::string prefix = folder.Path().string() + "/";
    for (const core::SourceReport& w : scan.Warnings) {
        std::string file = w.File.starts_with(prefix) ? w.File.substr(prefix.size()) : w.File;
        lines.push_back(file + ":" + std::to_string(w.Line) + ": " + w.Message);
    }
    return lines;
}

class ScanTable : public testing::TestWithParam<ScanCase> {};

// The classes must match the table exactly. A warning needs only to contain the expected part,
// since the rest may hold the temporary folder's path, and the order of warnings is not looked at.
// Comparing the two counts catches a warning the case did not ask for.
TEST_P(ScanTable, FindsClassesUnitsAndParents) {
    const ScanCase& c = GetParam();
    TempDir folder;
    const core::SourceScan scan = ScanFiles(folder, c.Sources, c.Options);
    EXPECT_EQ(c.Classes, Describe(scan));
    const std::vector<std::string> warnings = WarningLines(scan, folder);
    for (const std::string& expected : c.Warnings)
        EXPECT_TRUE(std::any_of(
            warnings.begin(), warnings.end(),
            [&](const std::string& w) { return w.find(expected) != std::string::npos; }))
            << "no warning with \"" << expected << "\" in:\n"
            << testing::PrintToString(warnings);
    EXPECT_EQ(c.Warnings.size(), warnings.size()) << testing::PrintToString(warnings);
}

std::string Unit(std::string_view name, std::string_view body) {
    return "unit " + std::string(name) + ";\ninterface\n" + std::string(body) +
           "\nimplementation\nend.\n";
}

// A class without a parent list belongs under TObject. If no source declares TObject it still
// appears, as "TObject -", and without a warning, unlike a parent that is written out and not
// found. Once a scanned file declares it, as in TObjectHeadsTheTree, it has its unit and is itself
// a root. The expected lists hold classes alone: forward declarations, class references, helpers,
// interfaces, records and text in comments or strings must leave no line.
const ScanCase kDeclarations[] = {
    {"ClassForms",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TBase = class end;\n"
                     "  TWithInterfaces = class(TBase, IOne, ITwo) end;\n"
                     "  TAbstract = class abstract(TBase) end;\n"
                     "  TSealed = class sealed(TBase) end;\n"
                     "  TPacked = packed class(TBase) end;\n"
                     "  EShort = class(TBase);\n"
                     "  TSpread = class\n  (\n  TBase\n  )\n  end;")}},
     {"EShort(TBase) A", "TAbstract(TBase) A", "TBase(TObject) A", "TObject -", "TPacked(TBase) A",
      "TSealed(TBase) A", "TSpread(TBase) A", "TWithInterfaces(TBase) A"}},
    {"TObjectHeadsTheTree",
     {{"system.pp", Unit("System", "type\n  TObject = class\n  end;\n  TThing = class end;")}},
     {"TObject System", "TThing(TObject) System"}},
    {"NotClasses",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TForward = class;\n"
                     "  TMeta = class of TBase;\n"
                     "  THelper = class helper for TBase end;\n"
                     "  THelper2 = class helper(THelper) for TBase end;\n"
                     "  TRecHelper = record helper for Integer end;\n"
                     "  TTypeHelper = type helper for Integer end;\n"
                     "  IThing = interface(IUnknown) ['{00000000-0000-0000-0000-000000000000}']\n"
                     "    procedure P;\n  end;\n"
                     "  IForward = interface;\n"
                     "  TRec = record A: Integer; case B: Byte of 1: (C: Byte); end;\n"
                     "  TOld = object procedure P; end;\n"
                     "  TEvent = procedure of object;\n"
                     "  TAlias = type TBase;\n"
                     "  { TBrace = class(TBase) end; }\n"
                     "  (* TParen = class(TBase) end; *)\n"
                     "  // TSlash = class(TBase) end;\n"
                     "  {$DEFINE TDirective = class(TBase)}\n"
                     "  TBase = class end;\n"
                     "const S = 'TString = class(TBase) end;';\n")}},
     {"TBase(TObject) A", "TObject -"}},
    {"ClassAfterRecordsAndCode",
     {{"a.pas",
       "unit A;\ninterface\ntype\n"
       "  TRec = record case Integer of 0: (X: Integer); 1: (Y: Byte); end;\n"
       "  TFirst = class F: record A: Integer; end; end;\n"
       "implementation\n"
       "procedure P; begin case 1 of 1: begin end; end; try asm mov eax, 1 end; "
       "finally end; end;\n"
       "type TLate = class(TFirst) end;\n"
       "end.\n"}},
     {"TFirst(TObject) A", "TLate(TFirst) A", "TObject -"}},
    {"Generics",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TEnumerable<T> = class end;\n"
                     "  TList<T> = class(TEnumerable<T>) end;\n"
                     "  generic TFpList<T> = class(specialize TEnumerable<T>) end;\n"
                     "  TPair<K, V: class; W> = class(TList<TPair<K, V>>) end;\n"
                     "  TIntegers = class(TList<Integer>) end;\n"
                     "  TGenericParent = class(TMissing<Integer, string>) end;")}},
     {"TEnumerable<T>(TObject) A", "TFpList<T>(TEnumerable<T>) A",
      "TGenericParent(TMissing<\xA1\xAD,\xA1\xAD>) A", "TIntegers(TList<T>) A",
      "TList<T>(TEnumerable<T>) A", "TMissing<\xA1\xAD,\xA1\xAD> -", "TObject -",
      "TPair<K,V,W>(TList<T>) A"},
     {"a.pas:9: parent TMissing<"}},
    {"NestedClasses",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TOuter = class\n"
                     "  public type\n"
                     "    TInner = class end;\n"
                     "    TSecond = class(TInner)\n"
                     "    strict private type\n"
                     "      TDeep = class end;\n"
                     "    end;\n"
                     "  private\n"
                     "    FValue: Integer;\n"
                     "  end;\n"
                     "  TInner = class(TOuter.TInner) end;")}},
     {"TInner(TOuter.TInner) A", "TObject -", "TOuter(TObject) A", "TOuter.TInner(TObject) A",
      "TOuter.TSecond(TOuter.TInner) A", "TOuter.TSecond.TDeep(TObject) A"}},
};
// In the Generics case a parent's arguments are matched by number: TList<Integer> finds TList<T>,
// while the undeclared TMissing keeps a placeholder for each of its two arguments. In
// NestedClasses the outer TInner and TOuter.TInner are two classes, and inside TOuter a bare
// TInner means the nested one.
INSTANTIATE_TEST_SUITE_P(Declarations, ScanTable, testing::ValuesIn(kDeclarations),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two ways for a class to be declared more than once. A header repeated in both branches of a
// conditional shares one body and one "end", so reading it as two open classes would swallow
// TAfter. A unit with a file for each platform is one unit, and the classes of all its files are
// gathered under it.
const ScanCase kConditionalsAndRepeats[] = {
    {"BothBranchesOfAConditionalHeader",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TBase = class end;\n"
                     "  TOther = class end;\n"
                     "{$IFDEF ONE}\n"
                     "  TThing = class(TBase)\n"
                     "{$ELSE}\n"
                     "  TThing = class(TOther)\n"
                     "{$ENDIF}\n"
                     "    procedure P;\n"
                     "  end;\n"
                     "  TAfter = class(TThing) end;")}},
     {"TAfter(TThing) A", "TBase(TObject) A", "TObject -", "TOther(TObject) A", "TThing(TOther) A"},
     {"a.pas:9: TThing is declared again with parent TOther, in the branch of conditional "
      "compilation taken; it replaces the declaration at "}},
    {"PlatformVariantsOfOneUnit",
     {{"unix/sys.pp", Unit("Sys", "type TFile = class(TBase) end; TBase = class end;")},
      {"win/sys.pp", Unit("sys", "type TFile = class(TBase) end; TWinOnly = class end;")},
      {"amiga/sys.pp", Unit("SYS", "type TFile = class end; TBase = class end;")}},
     {"TBase(TObject) SYS", "TFile(TObject) SYS", "TObject -", "TWinOnly(TObject) SYS"},
     {"unix/sys.pp:3: TFile is declared again with parent TBase; the declaration at "}},
};
INSTANTIATE_TEST_SUITE_P(Conditionals, ScanTable, testing::ValuesIn(kConditionalsAndRepeats),
                         [](const auto& info) { return std::string(info.param.Name); });

// Where the branches of conditional compilation disagree, the one the unit's
// compiler takes wins: Free Pascal's for a unit written for it, Delphi 12's
// on 64-bit Windows for any other.
const std::string kFpcOrDelphiBase =
    "type\n"
    "  TFpcBase = class end;\n"
    "  TDelphiBase = class end;\n"
    "  TThing = class({$IFDEF FPC}TFpcBase{$ELSE}TDelphiBase{$ENDIF}, IFoo) end;";
// Where branches disagree, the expected parent tells which was taken. FPC counts as undefined in a
// .pas file, and as defined in a .pp file or after a {$mode} at the head of the unit, even one in
// an include, unless a conditional block surrounds it. A disagreement over the parent is not
// settled silently: the warning names what the other branch said. All branches are read, so a
// class declared only in one not taken, such as TLinuxOnly, is listed.
const ScanCase kCompilerBranches[] = {
    // The first branch named the FireMonkey ancestor, the one not compiled.
    {"AliasOfTheBranchTaken",
     {{"vt.pas", Unit("VT",
                      "type\n"
                      "  TVTBaseAncestorFMX = class end;\n"
                      "  TVTBaseAncestorVcl = class end;\n"
                      "{$IFDEF VT_FMX}\n"
                      "  TVTBaseAncestor = TVTBaseAncestorFMX;\n"
                      "{$ELSE}\n"
                      "  TVTBaseAncestor = TVTBaseAncestorVcl;\n"
                      "{$ENDIF}\n"
                      "  TBaseVirtualTree = class(TVTBaseAncestor) end;")}},
     {"TBaseVirtualTree(TVTBaseAncestorVcl) VT", "TObject -", "TVTBaseAncestorFMX(TObject) VT",
      "TVTBaseAncestorVcl(TObject) VT"},
     {"vt.pas:9: TVTBaseAncestor stands for TVTBaseAncestorVcl here and stands for "
      "TVTBaseAncestorFMX at "}},
    {"DefinedOnTheCommandLine",
     {{"vt.pas", Unit("VT",
                      "type\n"
                      "  TFmx = class end;\n"
                      "  TVcl = class end;\n"
                      "{$IFDEF VT_FMX} TAncestor = TFmx; {$ELSE} TAncestor = TVcl; {$ENDIF}\n"
                      "  TTree = class(TAncestor) end;\n"
                      "{$IFDEF MSWINDOWS} TWin = class(TVcl) end; {$ENDIF}")}},
     {"TFmx(TObject) VT", "TObject -", "TTree(TFmx) VT", "TVcl(TObject) VT", "TWin(TVcl) VT"},
     {"vt.pas:6: TAncestor stands for TFmx here"},
     {{"vt_fmx"}, {"MSWindows"}}},
    {"ParentListInADelphiUnit",
     {{"a.pas", Unit("A", kFpcOrDelphiBase)}},
     {"TDelphiBase(TObject) A", "TFpcBase(TObject) A", "TObject -", "TThing(TDelphiBase) A"},
     {"a.pas:6: TThing names parent TFpcBase in a branch of conditional compilation not taken; "
      "TDelphiBase is taken"}},
    {"ParentListInAUnitWithAMode",
     {{"a.pas", "unit A;\n{$mode objfpc}{$H+}\ninterface\n" + kFpcOrDelphiBase +
                    "\nimplementation\nend.\n"}},
     {"TDelphiBase(TObject) A", "TFpcBase(TObject) A", "TObject -", "TThing(TFpcBase) A"},
     {"a.pas:7: TThing names parent TDelphiBase in a branch"}},
    {"ParentListInAPpFile",
     {{"a.pp", Unit("A", kFpcOrDelphiBase)}},
     {"TDelphiBase(TObject) A", "TFpcBase(TObject) A", "TObject -", "TThing(TFpcBase) A"},
     {"a.pp:6: TThing names parent TDelphiBase in a branch"}},
    // A library for both compilers: the mode is Free Pascal's only where it is.
    {"AModeInsideAConditionalBlockCountsNot",
     {{"a.pas", "unit A;\n{$IFDEF FPC}{$mode delphi}{$ENDIF}\ninterface\n" + kFpcOrDelphiBase +
                    "\nimplementation\nend.\n"}},
     {"TDelphiBase(TObject) A", "TFpcBase(TObject) A", "TObject -", "TThing(TDelphiBase) A"},
     {"a.pas:7: TThing names parent TFpcBase in a branch"}},
    // Every branch is read: a class of a branch not taken is still found.
    {"DefinesInReadingOrderThroughIncludes",
     {{"a.pas", Unit("A",
                     "{$I defs.inc}\n"
                     "type\n"
                     "  TOn = class end;\n"
                     "  TOff = class end;\n"
                     "{$IFDEF FEATURE} TPick = class(TOn) {$ELSE} TPick = class(TOff) {$ENDIF}\n"
                     "  end;\n"
                     "{$UNDEF FEATURE}\n"
                     "{$IFNDEF FEATURE} TLater = class(TOff) {$ELSE} TLater = class(TOn) {$ENDIF}\n"
                     "  end;\n"
                     "{$IFDEF LINUX} TLinuxOnly = class end; {$ENDIF}")},
      {"defs.inc", "{$DEFINE FEATURE}{$IFDEF NOTHING}{$DEFINE OTHER}{$ENDIF}"}},
     {"TLater(TOff) A", "TLinuxOnly(TObject) A", "TObject -", "TOff(TObject) A", "TOn(TObject) A",
      "TPick(TOn) A"},
     {"a.pas:7: TPick is declared again with parent TOff; the declaration at ",
      "a.pas:10: TLater is declared again with parent TOn; the declaration at "}},
    // TYes is the parent the scan must take. SizeOf and Declared are not
    // known to a scan, so they hold nowhere, as the README says.
    {"IfExpressions",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TYes = class end;\n"
                     "  TNo = class end;\n"
                     "{$IF CompilerVersion >= 36.0} T1 = class(TYes) {$ELSE} T1 = class(TNo) "
                     "{$IFEND} end;\n"
                     "{$IF Defined(MSWINDOWS) AND NOT (Defined(FPC) OR Defined(LINUX))}"
                     " T2 = class(TYes) {$ELSE} T2 = class(TNo) {$ENDIF} end;\n"
                     "{$IF Declared(Foo) or (SizeOf(Pointer) = 8)} T3 = class(TNo)"
                     " {$ELSEIF RTLVersion < 20} T3 = class(TNo)"
                     " {$ELSEIF RTLVersion = 36} T3 = class(TYes)"
                     " {$ELSE} T3 = class(TNo) {$ENDIF} end;\n"
                     "{$IFOPT R+} T4 = class(TNo) {$ELSE} T4 = class(TYes) {$ENDIF} end;\n"
                     "{$IF FPC_FULLVERSION >= 30200} T5 = class(TNo) {$ELSE} T5 = class(TYes)"
                     " {$ENDIF} end;")},
      {"b.pp", Unit("B",
                    "uses A;\n"
                    "{$IF FPC_FULLVERSION >= 30202} T6 = class(TYes) {$ELSE} T6 = class(TNo) "
                    "{$ENDIF} end;\n"
                    "{$IF Defined(FPC_FULLVERSION) and (FPC_FULLVERSION < 30000)} T7 = class(TNo)"
                    " {$ELSE} T7 = class(TYes) {$ENDIF} end;")}},
     {"T1(TYes) A", "T2(TYes) A", "T3(TYes) A", "T4(TYes) A", "T5(TYes) A", "T6(TYes) B",
      "T7(TYes) B", "TNo(TObject) A", "TObject -", "TYes(TObject) A"},
     {"a.pas:6: T1 is declared again with parent TNo", "a.pas:7: T2 is declared again",
      "a.pas:8: T3 is declared again with parent TYes, in the branch of conditional compilation "
      "taken; it replaces",
      "a.pas:8: T3 is declared again with parent TNo", "a.pas:9: T4 is declared again",
      "a.pas:10: T5 is declared again", "b.pp:4: T6 is declared again with parent TNo",
      "b.pp:5: T7 is declared again"}},
    // A class in a branch taken sees what the branches taken declare and use
    // first; one in a branch not taken sees its own branch too.
    {"BranchesTakenAreSearchedFirst",
     {{"classes.pas", Unit("Classes", "type TCollectionItem = class end;")},
      {"fpcunit.pas", Unit("FpcUnit", "type TTestCase = class end;")},
      {"old.base.pas", Unit("Old.Base", "type TFormBase = class end;")},
      // Spelt apart to tell which each class is under.
      {"new.base.pas", Unit("New.Base", "type TFORMBASE = class end;")},
      {"a.pas", Unit("A",
                     "uses Classes,\n"
                     "  {$IFDEF FPC} FpcUnit {$ELSE} TestFramework {$ENDIF},\n"
                     "  {$IF CompilerVersion < 30} Old.Base; {$ELSE} New.Base; {$ENDIF}\n"
                     "type\n"
                     "{$IFDEF NOCLASSES}\n"
                     "  TCOLLECTIONITEM = class end;\n"
                     "{$ENDIF}\n"
                     "  TElement = class(TCollectionItem) end;\n"
                     "  TMyTest = class(TTestCase) end;\n"
                     "  TMainForm = class(TFormBase) end;\n"
                     "{$IFDEF LINUX}\n"
                     "  TLinuxBase = class end;\n"
                     "  TLinuxThing = class(TLinuxBase) end;\n"
                     "{$ENDIF}")}},
     {"TCOLLECTIONITEM(TObject) A", "TCollectionItem(TObject) Classes",
      "TElement(TCollectionItem) A", "TFORMBASE(TObject) New.Base", "TFormBase(TObject) Old.Base",
      "TLinuxBase(TObject) A", "TLinuxThing(TLinuxBase) A", "TMainForm(TFORMBASE) A",
      "TMyTest(TTestCase) A", "TObject -", "TTestCase -", "TTestCase(TObject) FpcUnit"},
     {"a.pas:11: parent TTestCase of TMyTest is not declared"}},
    // What branches leave open is followed as in the first branch, which
    // every other starts like: one procedure's parameters, one begin.
    {"BranchesThatOpenAsTheFirstDoes",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TA = class end;\n"
                     "  TB = class end;\n"
                     "  TOuter = class\n"
                     "  {$IFDEF FPC} procedure Foo(A: Integer; {$ELSE} procedure Foo( {$ENDIF}\n"
                     "    B: Integer);\n"
                     "  end;\n"
                     "  TNext = class(TOuter) end;\n"
                     "  TFoo = class{$IFDEF FPC}(TA){$ELSE}(TB){$ENDIF} end;\n"
                     "implementation\n"
                     "procedure TOuter.Foo;\n"
                     "begin\n"
                     "  {$IFDEF FPC} if B then begin {$ELSE} if not B then begin {$ENDIF} end;\n"
                     "end;\n"
                     "type\n"
                     "  TAl = TA;\n"
                     "  TImpl = class(TAl) end;\n"
                     "  {$IFDEF FPC}\n"
                     "  TDual = class(TA)\n"
                     "  public type TKind = (kOne, kTwo);\n"
                     "  {$ELSE}\n"
                     "  TDual = class(TB)\n"
                     "  {$ENDIF}\n"
                     "  public procedure X; end;\n"
                     "  TLast = class(TDual) end;")}},
     {"TA(TObject) A", "TB(TObject) A", "TDual(TB) A", "TFoo(TB) A", "TImpl(TA) A",
      "TLast(TDual) A", "TNext(TOuter) A", "TObject -", "TOuter(TObject) A"},
     {"a.pas:11: TFoo names parent TA in a branch",
      "a.pas:24: TDual is declared again with parent TB, in the branch"}},
    // No ";" of a branch taken ends the uses clause: its section does.
    {"AUsesClauseEndedByItsSection",
     {{"a.pas",
       "unit A; {$mode objfpc}\ninterface\nuses Classes,\n"
       "  {$IFDEF MSWINDOWS} Windows; {$ENDIF}\n"
       "  {$IFDEF DARWIN} MacOSAll; {$ENDIF}\n"
       "type TFoo = class(TObject) end;  TBar = class(TFoo) end;\n"
       "implementation\nend.\n"}},
     {"TBar(TFoo) A", "TFoo(TObject) A", "TObject -"},
     {"a.pas:6: parent TObject of TFoo is not declared"}},
    // A mode in an include at the head makes the unit Free Pascal's.
    {"AModeInAnIncludeAtTheHead",
     {{"a.pas",
       "unit A; {$I defs.inc}\ninterface\n" + kFpcOrDelphiBase + "\nimplementation\nend.\n"},
      {"defs.inc", "{$mode objfpc}{$H+}"}},
     {"TDelphiBase(TObject) A", "TFpcBase(TObject) A", "TObject -", "TThing(TFpcBase) A"},
     {"a.pas:6: TThing names parent TDelphiBase in a branch"}},
    // A name that is a class in one branch and an alias in the other.
    {"ClassOrAliasByTheBranchTaken",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TVclBase = class end;\n"
                     "  TFmxBase = class end;\n"
                     "{$IFDEF FMX}\n"
                     "  TBase = class(TFmxBase) end;\n"
                     "{$ELSE}\n"
                     "  TBase = TVclBase;\n"
                     "{$ENDIF}\n"
                     "  TChild = class(TBase) end;")}},
     {"TBase(TFmxBase) A", "TChild(TVclBase) A", "TFmxBase(TObject) A", "TObject -",
      "TVclBase(TObject) A"},
     {"a.pas:9: TBase stands for TVclBase here and is a class at "}},
};
// IfExpressions, traced for T3: the first condition rests on Declared and SizeOf, so it fails;
// RTLVersion is 36, so "< 20" fails and "= 36" holds, which gives TYes. The second header repeats
// TNo and brings no warning, the third replaces it with one, and the fourth brings another, hence
// two lines for T3. FPC_FULLVERSION >= 30200 fails in a.pas, which gives T5 its TYes, while >=
// 30202 holds in b.pp for T6.
INSTANTIATE_TEST_SUITE_P(CompilerBranches, ScanTable, testing::ValuesIn(kCompilerBranches),
                         [](const auto& info) { return std::string(info.param.Name); });

// Nested classes are named by the whole path of the types around them:
// generic types overloaded by arity each keep theirs, which a parent list
// reaches through the outer type's parameters, and records and objects name
// theirs too.
const ScanCase kNestedTypes[] = {
    {"OverloadedOuterTypes",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  TRedBlackTree<T> = class\n"
                     "  type\n"
                     "    TEnumerator = class end;\n"
                     "  end;\n"
                     "  TRedBlackTree<TKey, TValue> = class\n"
                     "  type\n"
                     "    TEnumerator = class end;\n"
                     "    TKeyEnumerator = class(TEnumerator) end;\n"
                     "  end;\n"
                     "  TMine = class(TRedBlackTree<string, Integer>.TEnumerator) end;\n"
                     "  TOther = TRedBlackTree<Integer>.TEnumerator;\n"
                     "  TYours = class(TOther) end;")}},
     {"TMine(TRedBlackTree<TKey,TValue>.TEnumerator) A", "TObject -", "TRedBlackTree<T>(TObject) A",
      "TRedBlackTree<T>.TEnumerator(TObject) A", "TRedBlackTree<TKey,TValue>(TObject) A",
      "TRedBlackTree<TKey,TValue>.TEnumerator(TObject) A",
      "TRedBlackTree<TKey,TValue>.TKeyEnumerator(TRedBlackTree<TKey,TValue>.TEnumerator) A",
      "TYours(TRedBlackTree<T>.TEnumerator) A"}},
    {"ClassesInRecords",
     {{"a.pas", Unit("A",
                     "type\n"
                     "  Shared = record\n"
                     "  private type\n"
                     "    TRecordFinalizer = class(TInterfacedObject) end;\n"
                     "  public\n"
                     "    Value: Integer;\n"
                     "  end;\n"
                     "  TPair<K, V> = packed record\n"
                     "    type TKeeper = class end;\n"
                     "  end;\n"
                     "{$ifdef AS_RECORD}\n"
                     "  TDate = record\n"
                     "{$else}\n"
                     "  TDate = object\n"
                     "{$endif}\n"
                     "    Day: Integer;\n"
                     "  end;\n"
                     "  TBcd = packed {$ifdef AS_OBJECT} object {$else} record {$endif}\n"
                     "    Digits: array[0..31] of Byte;\n"
                     "  end;\n"
                     "  TAfter = class(TRecordFinalizer) end;\n"
                     "  TLast = class(Shared.TRecordFinalizer) end;")}},
     {"Shared.TRecordFinalizer(TInterfacedObject) A", "TAfter(TRecordFinalizer) A",
      "TInterfacedObject -", "TLast(Shared.TRecordFinalizer) A", "TObject -",
      "TPair<K,V>.TKeeper(TObject) A", "TRecordFinalizer -"},
     {"a.pas:6: parent TInterfacedObject of Shared.TRecordFinalizer is not declared",
      "a.pas:23: parent TRecordFinalizer of TAfter is not declared"}},
    // Java's nested classes in Free Pascal's RTL; a constraint opens no record.
    {"ClassesInInterfacesAndRecordConstraints",
     {{"a.pp", Unit("A",
                    "type\n"
                    "  JLObject = class external 'java.lang' name 'Object' end;\n"
                    "  ATInputFilter = interface external 'android.text' name 'InputFilter'\n"
                    "  type\n"
                    "    InnerLengthFilter = class external 'android.text' name 'LengthFilter' "
                    "(JLObject, ATInputFilter) end;\n"
                    "  end;\n"
                    "  TUse = class(ATInputFilter.InnerLengthFilter) end;\n"
                    "  TSerializer = class\n"
                    "    function Read<T: record>(const A: T): T;\n"
                    "    procedure Write<T: class, constructor; U: record>(B: U);\n"
                    "  end;\n"
                    "  TAfter = class(TSerializer) end;")}},
     {"ATInputFilter.InnerLengthFilter(JLObject) A", "JLObject(TObject) A", "TAfter(TSerializer) A",
      "TObject -", "TSerializer(TObject) A", "TUse(ATInputFilter.InnerLengthFilter) A"}},
};
// Type arguments are counted, not compared: <string, Integer> leads to the TRedBlackTree of two
// parameters and <Integer> to the one with a single parameter. A class inside a record is reached
// by its path, so TLast finds Shared.TRecordFinalizer, while the bare name in TAfter, outside the
// record, finds nothing and becomes an undeclared parent.
INSTANTIATE_TEST_SUITE_P(NestedTypes, ScanTable, testing::ValuesIn(kNestedTypes),
                         [](const auto& info) { return std::string(info.param.Name); });

// A unit including l0.inc, each lN.inc including the next `width` times, the
// last declaring TLeaf: read naively, width^steps files.
Files IncludeLadder(int steps, int width) {
    // The ladder has one unit and steps + 1 include files. With 24 steps of width 2 the last would
    // be read 2^24 = 16,777,216 times if every include were followed, so the case ends in
    // reasonable time only if a unit reads each include once. With width 1 it is a plain chain
    // that tests the depth limit.
    Files files = {{"a.pas", "unit A;\ninterface\ntype\n{$I l0.inc}\nend.\n"}};
    for (int step = 0; step < steps; ++step) {
        std::string text;
        for (int i = 0; i < width; ++i) text += "{$I l" + std::to_string(step + 1) + ".inc}\n";
        files.push_back({"l" + std::to_string(step) + ".inc", text});
    }
    files.push_back({"l" + std::to_string(steps) + ".inc", "TLeaf = class end;\n"});
    return files;
}

// How a file gets its unit. A unit, program or library clause names it; an included file belongs
// to the unit that includes it, and to each of them if there are several; a file with neither
// takes its own name without the extension. An include is looked for without regard to case,
// 'more' finds more.inc, and if the file is not where the name points, a copy elsewhere under the
// scanned folder is used.
const ScanCase kUnits[] = {
    {"AUsesClauseThatRunsToTheEndOfTheFile",
     {{"a.pas", "unit K;\ninterface\nuses A in"}, {"b.pas", "unit B;\ninterface\nuses A, B"}},
     {}},
    {"UnitProgramLibraryAndDottedNames",
     {{"classes.pas", "unit System.Classes platform;\ninterface\ntype TA = class end;\nend.\n"},
      {"prog.dpr", "program Prog;\ntype TB = class end;\nbegin end.\n"},
      {"lib.lpr", "library Lib;\ntype TC = class end;\nbegin end.\n"}},
     {"TA(TObject) System.Classes", "TB(TObject) Prog", "TC(TObject) Lib", "TObject -"}},
    {"IncludeFilesTakeTheirUnit",
     {{"a.pas", "unit A;\ninterface\ntype\n{$I decl.inc}\n{$INCLUDE 'more'}\nend.\n"},
      {"decl.inc", "TFromInc = class end;\n{$i nested/deeper.inc}\n"},
      {"more.inc", "TMore = class(TFromInc) end;\n"},
      {"nested/deeper.inc", "TDeeper = class end;\n"}},
     {"TDeeper(TObject) A", "TFromInc(TObject) A", "TMore(TFromInc) A", "TObject -"}},
    {"IncludeUsedByTwoUnitsDeclaresInEach",
     {{"a.pas", "unit A;\ninterface\ntype\n{$I shared.inc}\nend.\n"},
      {"b.pas", "unit B;\ninterface\ntype\n{$I shared.inc}\nend.\n"},
      {"shared.inc", "TShared = class end;\n"}},
     {"TObject -", "TShared(TObject) A", "TShared(TObject) B"}},
    {"NearestCopyOfAnIncludeElsewhere",
     {{"rtl/linux/system.pp", "unit System;\ninterface\ntype\n{$I OBJPASH.INC}\nend.\n"},
      {"rtl/inc/objpash.inc", "TObject = class end;\n"},
      {"other/far/away/objpash.inc", "TWrong = class end;\n"}},
     {"TObject System", "TWrong(TObject) objpash"}},
    {"IncludeWithFoldersFindsACopyInThoseFolders",
     {{"src/base/x.pas", Unit("X", "type\n{$i dbase/defs.inc}")},
      {"src/base/defs.inc", "TWrong = class end;\n"},
      {"src/dbase/defs.inc", "TRight = class end;\n"}},
     {"TObject -", "TRight(TObject) X", "TWrong(TObject) defs"}},
    {"UnitClauseInTheFirstInclude",
     {{"emx/sysemx.pas", "{$i system.pas}\n"},
      {"inc/system.pas", Unit("System", "type TObject = class end;")}},
     {"TObject System"}},
    {"FileWithoutClauseNorIncluder",
     {{"loose.inc", "type TLoose = class end;\n"}},
     {"TLoose(TObject) loose", "TObject -"}},
    {"IncludeProblems",
     {{"a.pas",
       "unit A;\ninterface\ntype\n{$I missing.inc}\n{$I self.inc}\n{$I+}{$I %DATE%}\nend.\n"},
      {"self.inc", "TSelf = class end;\n{$I self.inc}\n"}},
     {"TObject -", "TSelf(TObject) A"},
     {"a.pas:4: include file missing.inc not found",
      "self.inc:2: include file self.inc includes itself"}},
    {"EachIncludeReadOncePerUnit", IncludeLadder(24, 2), {"TLeaf(TObject) A", "TObject -"}},
    {"DeepIncludeChainIsCut",
     IncludeLadder(40, 1),
     // The rest of the chain is read as a unit of its own.
     {"TLeaf(TObject) l31", "TObject -"},
     {"l30.inc:1: include file l31.inc is nested too deeply"}},
    {"IncludeInAParentListLeavesTheClassInItsFile",
     // The include is UTF-8, the unit code page 936: the name keeps its bytes.
     {{"a.pas", Unit("A", "type T\xC0\xE0 = class(\n{$I parent.inc} end;")},
      {"parent.inc", "TBase)"}},
     {"TBase -", "T\xC0\xE0(TBase) A"},
     {"a.pas:3: parent TBase of T\xC0\xE0 is not declared"}},
    {"IncludeNameWithANulNamesNoFile",
     // The system would read the name only up to the NUL.
     {{"a.pas", Unit("A", std::string("type\n{$I real.inc") + '\0' + "x}")},
      {"real.inc", "TReal = class end;\n"}},
     {"TObject -", "TReal(TObject) real"},
     {"a.pas:4: include file real.inc"}},
};
INSTANTIATE_TEST_SUITE_P(Units, ScanTable, testing::ValuesIn(kUnits),
                         [](const auto& info) { return std::string(info.param.Name); });

// 62 bytes long, to show that the scan keeps a name whole even where a tree record would cut it.
const std::string kLongName = "TA" + std::string(60, 'b');

// Names come out in code page 936 whatever the source is in: the three UTF-8 bytes E7 B1 BB become
// the two bytes C0 E0. A unit name taken from a file name goes the same way.
const ScanCase kText[] = {
    {"Utf8WithByteOrderMarkAndChineseName",
     {{"a.pas", "\xEF\xBB\xBF" + Unit("A", "type T\xE7\xB1\xBB = class end; // \xE6\xB3\xA8}")}},
     {"TObject -", "T\xC0\xE0(TObject) A"}},
    {"LongNamesAreKeptWhole",
     {{"a.pas", "unit System.Generics.Collections;\ninterface\ntype " + kLongName +
                    " = class end;\nend.\n"}},
     {kLongName + "(TObject) System.Generics.Collections", "TObject -"}},
    {"UnitNamedAfterAUtf8FileName",
     {{"\xE5\x8D\x95\xE5\x85\x83.pas", "type TA = class end;\n"}},
     {"TA(TObject) \xB5\xA5\xD4\xAA", "TObject -"}},
};
// The last case has no unit clause, so the unit is named after the file; the six UTF-8 bytes of
// that name give four.
INSTANTIATE_TEST_SUITE_P(Text, ScanTable, testing::ValuesIn(kText),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file is UTF-8 when it is valid UTF-8 or starts with a byte-order mark;
// otherwise code page 936 when its bytes of 0x80 or more pair into characters
// of two bytes in 0xA1-0xFE (GB2312's area); otherwise Windows-1252, a
// character a byte. Names are kept in code page 936, "?" for what it lacks.
// "é" is 0xE9 in Windows-1252, 0xC3 0xA9 in UTF-8, 0xA8 0xA6 in code page 936.
const ScanCase kEncodings[] = {
    {"Gb2312CommentsAndNamesAreCodePage936",
     // "{ 注释}", "T类 = class(T窗体)", "T窗体 = class".
     {{"a.pas", Unit("A",
                     "type { \xD7\xA2\xCA\xCD} T\xC0\xE0 = class(T\xB4\xB0\xCC\xE5) end;\n"
                     "  T\xB4\xB0\xCC\xE5 = class end;")}},
     {"TObject -", "T\xB4\xB0\xCC\xE5(TObject) A", "T\xC0\xE0(T\xB4\xB0\xCC\xE5) A"}},
    {"Windows1252AccentBeforeABraceEndsTheComment",
     {{"a.pas", Unit("A", "type { caf\xE9} TCafe = class end;")}},
     {"TCafe(TObject) A", "TObject -"}},
    {"Windows1252AccentBeforeAQuoteEndsTheString",
     {{"a.pas", Unit("A", "const S = 'caf\xE9'; type TCafe = class end;")}},
     {"TCafe(TObject) A", "TObject -"}},
    {"Windows1252AccentBeforeALineEndKeepsTheLineCount",
     // A no-break space, 0xA0, ends a line of the comment.
     {{"a.pas",
       "unit A;\ninterface\n{ one\xA0\n  two }\n{$I missing.inc}\nimplementation\nend.\n"}},
     {},
     {"a.pas:5: include file missing.inc not found"}},
    {"Windows1252NamesInCodePage936",
     // "Données", "TCafé", "TStraße" (no "ß" in code page 936), "TÀla" (no "À").
     {{"a.pas",
       "unit Donn\xE9"
       "es;\ninterface\ntype TCaf\xE9 = class end; TStra\xDF"
       "e = class(TCaf\xE9) end;\n"
       "  T\xC0la = class end;\nimplementation\nend.\n"}},
     {"T?la(TObject) Donn\xA8\xA6"
      "es",
      "TCaf\xA8\xA6(TObject) Donn\xA8\xA6"
      "es",
      "TObject -",
      "TStra?e(TCaf\xA8\xA6) Donn\xA8\xA6"
      "es"}},
    {"Utf8WithoutAMark",
     // 0xC3 0xA9 would pair as code page 936 too: UTF-8 is tried first.
     {{"a.pas", Unit("A", "type { caf\xC3\xA9} TCaf\xC3\xA9 = class end;")}},
     {"TCaf\xA8\xA6(TObject) A", "TObject -"}},
    {"Utf8WithAMark",
     {{"a.pas", "\xEF\xBB\xBF" + Unit("Donn\xC3\xA9"
                                      "es",
                                      "type { caf\xC3\xA9} TCaf\xC3\xA9 = class end;")}},
     {"TCaf\xA8\xA6(TObject) Donn\xA8\xA6"
      "es",
      "TObject -"}},
    {"AMarkMakesUtf8OfInvalidBytes",
     // As the compilers read it; a byte that is no UTF-8 is "?".
     {{"a.pas", "\xEF\xBB\xBF" + Unit("A", "type { caf\xE9} TCaf\xE9 = class end;")}},
     {"TCaf?(TObject) A", "TObject -"}},
    {"GbkOnlyCharacterWithABraceMakesTheFileWindows1252",
     // "問題" is 0x86 0x96 0xEE 0x7D, its last byte "}": the comment ends
     // there and the class in it is found; "T類別" reads as "Tî?„e", code
     // page 936 lacking "î" and "„" and Windows-1252 leaving 0x90 undefined.
     {{"a.pas", Unit("A",
                     "type { \x86\x96\xEE\x7D: TOld = class end; }\n"
                     "  TNew = class end;\n"
                     "  T\xEE\x90\x84\x65 = class(TNew) end;")}},
     {"T???e(TNew) A", "TNew(TObject) A", "TObject -", "TOld(TObject) A"}},
    {"GbkOnlyCharacterInACommentTurnsGb2312NamesToWindows1252",
     // "們" (0x82 0x83) in a comment; "T类" (0xC0 0xE0) reads as "TÀà".
     {{"a.pas", Unit("A", "type { \x82\x83 } T\xC0\xE0 = class end;")}},
     {"T?\xA8\xA4(TObject) A", "TObject -"}},
    {"Gb2312BytesThatAreValidUtf8AreUtf8",
     // "T印" is 0xD3 0xA1 in code page 936, and "Tӡ" in UTF-8.
     {{"a.pas", Unit("A", "type T\xD3\xA1 = class end;")}},
     {"T?(TObject) A", "TObject -"}},
    {"Windows1252AccentsThatPairInTheGb2312AreaAreCodePage936",
     // "TGröße": 0xF6 0xDF pair as one character of code page 936.
     {{"a.pas", Unit("A",
                     "type TGr\xF6\xDF"
                     "e = class end;")}},
     {"TGr\xF6\xDF"
      "e(TObject) A",
      "TObject -"}},
};
// The encoding matters for more than names. In "caf" E9 7D the last byte is the closing brace;
// taken as the second half of a two-byte character it would be swallowed, and TCafe would stay
// inside the comment. Some literals are split after an escape such as \xE9 because a following e,
// itself a hexadecimal digit, would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Encodings, ScanTable, testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.Name); });

// A parent's name is looked up first in the class's own unit, then in the units it uses, the last
// one first. A name found in neither is taken from elsewhere in the scan with a warning, but not
// when a used unit was not scanned, since the class may well be declared there. "uses Classes"
// also reaches System.Classes, and aliases are followed to the class they stand for. An interface
// in first place means TObject.
const ScanCase kParents[] = {
    {"SameUnitBeforeUsedUnits",
     {{"a.pas", Unit("A", "uses B;\ntype TBase = class end; TChild = class(TBase) end;")},
      {"b.pas", Unit("B", "type TBase = class end;")}},
     {"TBase(TObject) A", "TBase(TObject) B", "TChild(TBase) A", "TObject -"}},
    {"LastUsedUnitFirst",
     {{"a.pas", Unit("A", "uses B, C in 'c.pas';\ntype TChild = class(TBase) end;")},
      {"b.pas", Unit("B", "type TBase = class end; TMarkB = class(TBase) end;")},
      {"c.pas", Unit("C", "type TBase = class(TMarkC) end; TMarkC = class end;")}},
     {"TBase(TMarkC) C", "TBase(TObject) B", "TChild(TBase) A", "TMarkB(TBase) B",
      "TMarkC(TObject) C", "TObject -"}},
    // Out of the unit's reach, a class is taken only when no unit it uses
    // went unscanned, and never silently.
    {"OnlyClassOfThatNameAnywhere",
     {{"a.pas", Unit("A", "type TChild = class(TBase) end;")},
      {"b.pas", Unit("B", "type TBase = class end;")}},
     {"TBase(TObject) B", "TChild(TBase) A", "TObject -"},
     {"a.pas:3: parent TBase of TChild is taken from unit B, which unit A does not use"}},
    {"NoGuessBesideAnUnscannedUnit",
     {{"tests.pas", Unit("Tests", "uses TestFramework;\ntype TTestSplit = class(TTestCase) end;")},
      {"mine.pas", Unit("Mine", "type TTestCase = class end;")}},
     {"TObject -", "TTestCase -", "TTestCase(TObject) Mine", "TTestSplit(TTestCase) Tests"},
     {"tests.pas:4: parent TTestCase of TTestSplit is not declared in the scanned sources"}},
    {"UsedUnitsInDefaultScopes",
     {{"classes.pas", Unit("System.Classes", "type TComponent = class end;")},
      {"forms.pas", Unit("Vcl.Forms", "type TForm = class end;")},
      {"a.pas", Unit("A",
                     "uses Classes, Forms;\ntype\n"
                     "  TMine = class(TComponent) end;\n"
                     "  TMyForm = class(Forms.TForm) end;")}},
     {"TComponent(TObject) System.Classes", "TForm(TObject) Vcl.Forms", "TMine(TComponent) A",
      "TMyForm(TForm) A", "TObject -"}},
    {"UnitNamedBeforeTheClass",
     {{"a.pas", Unit("A", "type TButton = class(StdCtrls.TButton) end;")},
      {"stdctrls.pas", Unit("StdCtrls", "type TButton = class end;")}},
     {"TButton(TButton) A", "TButton(TObject) StdCtrls", "TObject -"}},
    {"SeveralCandidatesReported",
     {{"a.pas", Unit("A", "type TChild = class(TBase) end;")},
      {"b.pas", Unit("B", "type TBase = class end;")},
      {"c.pas", Unit("C", "type TBase = class end;")}},
     {"TBase(TObject) B", "TBase(TObject) C", "TChild(TBase) A", "TObject -"},
     {"a.pas:3: parent TBase of TChild is declared in several units (B, C); the one in B"}},
    {"UndeclaredParentBecomesOneRoot",
     {{"a.pas",
       Unit("A", "type TOne = class(TComponent) end; TTwo = class(Classes.TComponent) end;")}},
     {"TComponent -", "TOne(TComponent) A", "TTwo(TComponent) A"},
     {"a.pas:3: parent TComponent of TOne is not declared in the scanned sources"}},
    {"AliasesLeadToTheirClass",
     {{"controls.pas", Unit("Controls",
                            "type\n"
                            "  TControlActionLink = class end;\n"
                            "  TWinControlActionLink = TControlActionLink;\n"
                            "  TList<T> = class end;\n"
                            "  TIntegers = specialize TList<Integer>;\n"
                            "  TAgain = type Controls.TWinControlActionLink;")},
      {"stdctrls.pas", Unit("StdCtrls",
                            "uses Controls;\ntype\n"
                            "  TButtonActionLink = class(TWinControlActionLink) end;\n"
                            "  TNumbers = class(TIntegers) end;\n"
                            "  TOnceMore = class(TAgain) end;\n"
                            "  TNotAClass = class(TCount) end;\n"
                            "const TCount = 3;")}},
     {"TButtonActionLink(TControlActionLink) StdCtrls", "TControlActionLink(TObject) Controls",
      "TCount -", "TList<T>(TObject) Controls", "TNotAClass(TCount) StdCtrls",
      "TNumbers(TList<T>) StdCtrls", "TObject -", "TOnceMore(TControlActionLink) StdCtrls"},
     {"stdctrls.pas:8: parent TCount of TNotAClass is not declared"}},
    // A parent list that starts with an interface names no parent class.
    {"InterfacesFirstMeanTObject",
     {{"intf.pas", Unit("Intf",
                        "type\n"
                        "  IFoo = interface end;\n"
                        "  IList<T> = interface end;\n"
                        "  DDisp = dispinterface end;")},
      {"a.pas", Unit("A",
                     "uses Intf;\ntype\n"
                     "  TImpl = class(IFoo) end;\n"
                     "  TGeneric = class(IList<Integer>, IFoo) end;\n"
                     "  TDispatcher = class(Intf.DDisp) end;\n"
                     "  TSystem = class(IInterface) end;\n"
                     "  TCom = class(IUnknown, IFoo) end;\n"
                     "  TAuto = class(IDispatch) end;\n"
                     "  TBase = class end;\n"
                     "  TDerived = class(TBase, IFoo) end;\n"
                     "  TNotDeclared = class(IBar) end;")}},
     {"IBar -", "TAuto(TObject) A", "TBase(TObject) A", "TCom(TObject) A", "TDerived(TBase) A",
      "TDispatcher(TObject) A", "TGeneric(TObject) A", "TImpl(TObject) A", "TNotDeclared(IBar) A",
      "TObject -", "TSystem(TObject) A"},
     {"a.pas:13: parent IBar of TNotDeclared is not declared"}},
    {"AliasesAndParentsThroughANestedGenericType",
     {{"gen.pas", Unit("Gen",
                       "type TDictionary<TKey, TValue> = class\n"
                       "  type TKeyCollection = class end;\n"
                       "end;")},
      {"a.pas", Unit("A",
                     "uses Gen;\ntype\n"
                     "  TKeys = TDictionary<string, Integer>.TKeyCollection;\n"
                     "  TMine = class(TKeys) end;\n"
                     "  TDirect = class(TDictionary<string, Integer>.TKeyCollection) end;")}},
     {"TDictionary<TKey,TValue>(TObject) Gen",
      "TDictionary<TKey,TValue>.TKeyCollection(TObject) Gen",
      "TDirect(TDictionary<TKey,TValue>.TKeyCollection) A",
      "TMine(TDictionary<TKey,TValue>.TKeyCollection) A", "TObject -"}},
    {"LoopsAreBroken",
     {{"a.pas", Unit("A", "type TA = class(B.TB) end;")},
      {"b.pas", Unit("B", "type TB = class(A.TA) end;")}},
     {"TA A", "TB(TA) B"},
     {"is its own ancestor"}},
};
// In LoopsAreBroken TA names TB and TB names TA, so following parents would not end. The loop is
// cut at TA, which becomes a root; no class then needs TObject, and the list has no line for it.
// In SeveralCandidatesReported, B and C declare TBase and unit A uses neither, so the first, B, is
// taken and the warning lists both.
INSTANTIATE_TEST_SUITE_P(Parents, ScanTable, testing::ValuesIn(kParents),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ScanSources, ParentsAreLookedUpInTheUnitsUsedBeforeTheClass) {
    TempDir folder;
    // Each of the four classes finds a different TBase. TOne is declared when only B is in use;
    // TTwo comes after "uses C", and the last used unit goes first; TThree's unit uses nothing and
    // falls back on System, which is in reach without being named; TFour names System.Classes in
    // full and needs no uses clause. None of these is a guess, so no warning is expected.
    const core::SourceScan scan =
        ScanFiles(folder, {{"a.pas",
                            "unit A;\ninterface\nuses B;\ntype TOne = class(TBase) end;\n"
                            "implementation\nuses C;\ntype TTwo = class(TBase) end;\nend.\n"},
                           {"b.pas", Unit("B", "type TBase = class end;")},
                           {"c.pas", Unit("C", "type TBase = class end;")},
                           {"d.pas", Unit("D", "type TThree = class(TBase) end;")},
                           {"e.pas", Unit("E", "type TFour = class(System.Classes.TBase) end;")},
                           {"classes.pas", Unit("System.Classes", "type TBase = class end;")},
                           {"system.pp", Unit("System", "type TBase = class end;")}});
    // Gives the unit of the parent, which Describe does not show. The class must have a parent,
    // since its index is used without a check; "none" is for a name the scan did not find. Both
    // returns have to be std::string for the lambda's return type to be deduced.
    auto parentUnit = [&](std::string_view name) {
        for (const core::SourceClass& c : scan.Classes)
            if (c.Name == name) return scan.Classes[c.Parent].UnitName;
        return std::string("none");
    };
    EXPECT_EQ("B", parentUnit("TOne"));
    EXPECT_EQ("C", parentUnit("TTwo"));
    EXPECT_EQ("System", parentUnit("TThree"));
    EXPECT_EQ("System.Classes", parentUnit("TFour"));
    EXPECT_EQ(std::vector<std::string>(), WarningLines(scan, folder));
}

// Each warning about a class names it by its index, so that the window can
// show its node; one about a file or a unit names none.
TEST(ScanSources, WarningsTellTheClassTheyAreAbout) {
    TempDir folder;
    // The lines of a.pas that should warn do so for different reasons: an undeclared parent, a
    // parent found in two units, a loop, a repeated class and a missing include.
    const core::SourceScan scan =
        ScanFiles(folder, {{"a.pas",
                            "unit AVeryLongUnitNameHere;\ninterface\ntype\n"
                            "  TOne = class(TMissing) end;\n"
                            "  TTwo = class(TShared) end;\n"
                            "  TLoop = class(TBack) end;\n"
                            "  TBack = class(TLoop) end;\n"
                            "  TAgain = class(TOne) end;\n"
                            "  TAgain = class(TTwo) end;\n"
                            "{$I missing.inc}\n"
                            "implementation\nend.\n"},
                           {"x.pas", Unit("X", "type TShared = class end;")},
                           {"y.pas", Unit("Y", "type TShared = class end;")}});
    std::vector<std::string> reported;
    for (const core::SourceReport& w : scan.Warnings) {
        const std::string about =
            w.ClassIndex < 0 ? "-" : scan.Classes.at(w.ClassIndex).Name.substr(0, 8);
        reported.push_back(std::to_string(w.Line) + " " + about);
    }
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ((std::vector<std::string>{"10 -", "4 TOne", "5 TTwo", "6 TLoop", "9 TAgain"}),
              reported)
        << testing::PrintToString(WarningLines(scan, folder));
}

TEST(ScanSources, ClassesNestedTooDeepAreLeftOut) {
    std::string nested;
    // Each its own name: a header of the enclosing type's name is the other
    // branch of a conditional header.
    for (int depth = 1; depth <= 33; ++depth)
        nested += "C" + std::to_string(depth) + " = class type\n";
    // One "end;" for each header, the left-out C33 included. If the scan skipped that header
    // without following its body, the ends would no longer pair and TAfter would not come out as a
    // class at the top level.
    for (int depth = 1; depth <= 33; ++depth) nested += "end;\n";
    TempDir folder;
    const core::SourceScan scan =
        ScanFiles(folder, {{"a.pas", Unit("A", "type\n" + nested + "TAfter = class(C1) end;")}});
    // C1 to C32 and TAfter make 33. This is an ASSERT because the next lines use index 32, the
    // last declared class.
    ASSERT_EQ(33, scan.DeclaredCount);
    EXPECT_EQ("TAfter", scan.Classes[32].Name);
    EXPECT_EQ("C1", scan.Classes[scan.Classes[32].Parent].Name);
    const std::vector<std::string> warnings = WarningLines(scan, folder);
    EXPECT_TRUE(std::count(warnings.begin(), warnings.end(),
                           "a.pas:36: C33 is nested more than 32 deep and is left out"))
        << testing::PrintToString(warnings);
}

TEST(ScanSources, WarningsOfOneTextAreListedOnceAndCountedAtEachPlace) {
    TempDir folder;
    const core::SourceScan scan =
        ScanFiles(folder, {{"a.pas", Unit("A", "{$I shared.inc}\n{$I missing.inc}")},
                           {"b.pas", Unit("B", "{$I shared.inc}\n\n{$I missing.inc}")},
                           {"c.pas", Unit("C", "{$I missing.inc}\n{$I other.inc}")},
                           {"shared.inc", "{$I missing.inc}"}});
    EXPECT_EQ((std::vector<std::string>{
                  "shared.inc:1: include file missing.inc not found (and 3 more like it)",
                  "c.pas:4: include file other.inc not found"}),
              WarningLines(scan, folder));
    // a.pas:4, b.pas:5, c.pas:3 and shared.inc:1 once, though two units read it.
    EXPECT_EQ(5, scan.WarningCount);
}

// Exits 0 when the scan of `folder` ends within far less memory than the
// names of the nested classes would take written out whole.
[[noreturn]] void ScanInSmallAddressSpace(const TempDir& folder) {
    // 512u << 20 is 536,870,912 bytes. A lowered hard limit cannot be raised again by an ordinary
    // process, so this may only run in the child of a death test.
    const rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    try {
        // The exit code tells the outcomes apart: 0 for classes found, 1 for none, 2 for memory
        // run out. _exit leaves at once, without exit handlers or static destructors that would
        // still run under the limit.
        _exit(ScanFolder(folder).DeclaredCount > 0 ? 0 : 1);
    } catch (const std::bad_alloc&) {
        _exit(2);
    }
}

TEST(ScanSources, ClassesInsideLongNamedClassesTakeNoMemoryBeyondTheSources) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the address-space limit";
#endif
    std::string text = "type\n";
    // 31 classes nested in one another, with names of about 10,000 bytes. The small classes inside
    // are at depth 32, the deepest that is kept. Each has a full path of about 310,000 bytes, so
    // the paths of all 1,000 would take some 310 MB if each were stored whole, against a source of
    // well under 1 MB.
    for (int depth = 0; depth < 31; ++depth)
        text += "T" + std::to_string(depth) + std::string(10000, 'N') + " = class type\n";
    for (int inner = 0; inner < 1000; ++inner)
        text += "TInner" + std::to_string(inner) + " = class end;\n";
    for (int depth = 0; depth < 31; ++depth) text += "end;\n";
    TempDir folder;
    WriteFile(folder / "a.pas", Unit("A", text));
    // The limit is set in a child process, and exit code 0 is the sole pass; the empty pattern
    // accepts any output on stderr.
    EXPECT_EXIT(ScanInSmallAddressSpace(folder), testing::ExitedWithCode(0), "");
}

TEST(ScanSources, CountsFilesInPathOrderAndSkipsOtherFiles) {
    TempDir folder;
    // The first scan writes the files and gives the counts; the second goes over the same folder
    // with a progress object that records its calls.
    const core::SourceScan scan = ScanFiles(folder, {{"b.pp", Unit("B", "type TB = class end;")},
                                                     {"a.PAS", Unit("A", "type TA = class end;")},
                                                     {"notes.txt", "TNotes = class end;"},
                                                     {"x.inc", "TX = class end;"}});
    RecordingProgress progress;
    core::ScanSources({folder.Path().string()}, progress);
    EXPECT_EQ(3, scan.FileCount);
    EXPECT_EQ(3, scan.DeclaredCount);
    // The walk names each folder it reads, at no step, before the files are counted.
    EXPECT_EQ("SaFSaaaF", progress.Calls);
    EXPECT_EQ(3, progress.Maximum);
    // Four entries for the four a's in the calls: step 0 with the folder, then a step for each of
    // the three files, in the order of Texts. notes.txt has none; x.inc has one, though nothing
    // includes it.
    EXPECT_EQ((std::vector<int>{0, 1, 1, 1}), progress.Steps);
    EXPECT_EQ((std::vector<std::string>{folder.Path().string(), folder / "a.PAS", folder / "b.pp",
                                        folder / "x.inc"}),
              progress.Texts);
}

TEST(ScanSources, AFileNamedOnItsOwnIsReadWhateverItsName) {
    TempDir folder;
    // A file with this extension would be skipped when met in a folder; naming it directly
    // bypasses that choice.
    WriteFile(folder / "odd.txt", Unit("Odd", "type TOdd = class end;"));
    core::NoProgress progress;
    const core::SourceScan scan = core::ScanSources({folder / "odd.txt"}, progress);
    EXPECT_EQ((std::vector<std::string>{"TObject -", "TOdd(TObject) Odd"}), Describe(scan));
}

TEST(ScanSources, AMissingPathStopsTheScan) {
    TempDir folder;
    core::NoProgress progress;
    try {
        core::ScanSources({folder / "none"}, progress);
        // Reached only if the scan returns, so a scan that quietly finds nothing fails the test.
        FAIL() << "no error";
    } catch (const core::Error& e) {
        EXPECT_EQ(folder / "none" + ": no such file or folder", std::string(e.what()));
    }
}

TEST(ScanSources, AnUnreadableFileIsReportedAndSkipped) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir folder;
    WriteFile(folder / "a.pas", Unit("A", "type TA = class end;"));
    WriteFile(folder / "b.pas", Unit("B", "type TB = class end;"));
    chmod((folder / "b.pas").c_str(), 0);
    const core::SourceScan scan = ScanFolder(folder);
    EXPECT_EQ((std::vector<std::string>{"TA(TObject) A", "TObject -"}), Describe(scan));
    EXPECT_EQ((std::vector<std::string>{"b.pas:1: Cannot open file " + folder / "b.pas" +
                                        " (Permission denied)"}),
              WarningLines(scan, folder));
}

// A procfs file states 0 bytes and may hold gigabytes: a source that is one,
// or that includes one, is reported and skipped at once. Both name the same
// file, so it is reported where it is first met, for both.
TEST(ScanSources, AFileHoldingMoreThanItsStatedSizeIsReportedAndSkipped) {
    TempDir folder;
    WriteFile(folder / "a.pas", Unit("A", "type TA = class end;\n{$I /proc/self/pagemap}"));
    std::filesystem::create_symlink("/proc/self/pagemap", folder / "b.pas");
    const core::SourceScan scan = ScanFolder(folder);
    EXPECT_EQ((std::vector<std::string>{"TA(TObject) A", "TObject -"}), Describe(scan));
    const std::string tooLong = " (it holds more than the 0 bytes its size states)";
    // The place is the first meeting, in a.pas, while the path in the message is the name under
    // which the folder holds the file. The second meeting adds only to the count in parentheses.
    EXPECT_EQ((std::vector<std::string>{"a.pas:4: Cannot open file " + folder / "b.pas" + tooLong +
                                        " (and 1 more like it)"}),
              WarningLines(scan, folder));
}

TEST(ScanSources, EachFileCountsOnceHoweverItIsNamed) {
    TempDir folder;
    WriteFile(folder / "a.pas", Unit("A", "type TA = class end;"));
    // A link to the very folder that holds it: following it by name would lead back into itself
    // (again/again/...), so the walk has to recognise a folder it has been in.
    std::filesystem::create_directory_symlink(folder.Path(), folder / "again");
    std::filesystem::create_symlink(folder / "a.pas", folder / "link.pas");
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative "a.pas" needs the working folder to be the temporary one. This is a setting of
    // the whole process, so the old one is put back before the checks and before the folder is
    // removed.
    std::filesystem::current_path(folder.Path());
    core::NoProgress progress;
    const core::SourceScan scan = core::ScanSources(
        {"a.pas", folder / "a.pas", folder.Path().string(), folder / "again"}, progress);
    std::filesystem::current_path(before);
    EXPECT_EQ(1, scan.FileCount);
    EXPECT_EQ((std::vector<std::string>{"TA(TObject) A", "TObject -"}), Describe(scan));
    EXPECT_EQ(std::vector<std::string>{}, WarningLines(scan, folder));
}

// Runs `describe` in a child process whose result is compared there with
// `expected`; `prepare` sets the child up first.
void ExpectInChild(const std::function<void()>& prepare,
                   const std::function<std::string()>& describe, const std::string& expected) {
    // The comparison has to be made in the child, because its memory is not seen by the parent;
    // only the exit code and stderr come back. Both texts go to stderr, which GoogleTest shows
    // when the exit code is wrong. Whatever `prepare` changes, limits or user, ends with the
    // child.
    EXPECT_EXIT(
        {
            prepare();
            const std::string got = describe();
            if (got != expected)
                std::fprintf(stderr, "got:\n%s\nexpected:\n%s\n", got.c_str(), expected.c_str());
            std::exit(got == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The classes and warnings of a scan, or the error that stopped it.
std::string ScanOutcome(const TempDir& folder, const std::vector<std::string>& paths) {
    core::NoProgress progress;
    try {
        // A failed scan gives one line in place of the lists: the error's text, then its detail in
        // parentheses, as in "cannot read folder (Permission denied)".
        const core::SourceScan scan = core::ScanSources(paths, progress);
        std::string text;
        for (const std::string& line : Describe(scan)) text += line + "\n";
        for (const std::string& line : WarningLines(scan, folder)) text += line + "\n";
        return text;
    } catch (const core::Error& e) {
        return std::string(e.what()) + " (" + e.Detail() + ")\n";
    }
}

TEST(ScanSources, ADeepChainOfFoldersNeedsNoDescriptorPerLevel) {
    constexpr int kDepth = 100;
    constexpr rlimit kFewDescriptors{32, 32};  // far fewer than the chain's levels
    TempDir folder;
    std::string chain = "d";
    // The chain starts with one d and the loop adds 99, which makes 100 folders. They are made
    // before the limit is set, so only the scan has to manage with 32 descriptors, three of them
    // normally taken by the standard streams.
    for (int level = 1; level < kDepth; ++level) chain += "/d";
    std::filesystem::create_directories(folder / chain);
    WriteFile(folder / (chain + "/deep.pas"), Unit("Deep", "type TDeep = class end;"));
    ExpectInChild([&] { setrlimit(RLIMIT_NOFILE, &kFewDescriptors); },
                  [&] { return ScanOutcome(folder, {folder.Path().string()}); },
                  "TDeep(TObject) Deep\nTObject -\n");
}

// Permission bits do not stop root, so those scans run as an ordinary user
// over a folder they may enter, holding a file and a folder they may not read
// and a link to nothing.
class UnreadableSources : public testing::Test {
  protected:
    void SetUp() override {
        // A temporary folder is often open to its owner alone; the user the child switches to must
        // be able to enter and list it.
        chmod(folder.Path().c_str(), 0755);
        WriteFile(folder / "a.pas", Unit("A", "type TA = class end;"));
        WriteFile(folder / "secret.pas", Unit("S", "type TS = class end;"));
        std::filesystem::create_directories(folder / "locked");
        WriteFile(folder / "locked/b.pas", Unit("B", "type TB = class end;"));
        std::filesystem::create_directories(folder / "z");
        WriteFile(folder / "z/c.pas", Unit("C", "type TC = class end;"));
        std::filesystem::create_symlink(folder / "none", folder / "gone.pas");
        // Permissions go last, since nothing could be written into `locked` once it is closed to a
        // user who is not root.
        chmod((folder / "secret.pas").c_str(), 0);
        chmod((folder / "locked").c_str(), 0);
    }
    // Opens the folder again so that its contents can be deleted. TearDown runs before the
    // fixture's members are destroyed, so `folder` goes after this.
    void TearDown() override { chmod((folder / "locked").c_str(), 0755); }

    void ExpectScan(const std::vector<std::string>& paths, const std::string& expected) {
        ExpectInChild(
            [] {
                // The group has to change first: once the user is no longer root, setgid would be
                // refused. A user who is not root needs no change, as the closed modes stop the
                // owner too. Exit code 2 marks a failed switch.
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(2);
            },
            [&] { return ScanOutcome(folder, paths); }, expected);
    }

    TempDir folder;
};

TEST_F(UnreadableSources, WhatCannotBeReadUnderAFolderIsAWarning) {
    ExpectScan({folder.Path().string()},
               "TA(TObject) A\nTC(TObject) C\nTObject -\n"
               "gone.pas:0: cannot read file (No such file or directory)\n"
               "locked:0: cannot read folder (Permission denied)\n"
               "secret.pas:1: Cannot open file " +
                   folder / "secret.pas" + " (Permission denied)\n");
}

TEST_F(UnreadableSources, APathThatCannotBeReadStopsTheScan) {
    // The same obstacles end the scan when the caller named the path itself: the readable a.pas in
    // front does not save it, and no classes are returned.
    ExpectScan({folder / "a.pas", folder / "locked"},
               folder / "locked" + ": cannot read folder (Permission denied)\n");
    ExpectScan({folder / "secret.pas"},
               folder / "secret.pas" + ": cannot read file (Permission denied)\n");
}

// Sources written to hang a scan or exhaust its memory: each is scanned in a
// child held to 512 MB of address space and 60 s of processor time, far more
// than the scan needs, and gives the classes it declares.
struct HostileCase {
    const char* Name;
    // A function, so the large texts are built when the test runs and not for the whole table at
    // start-up.
    std::function<Files()> Sources;
    std::vector<std::string> Classes;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.Name;
}

// Units U0 to U<count-1> that each use all the others and alias X, which none
// declares: every alias is an alias of the others.
Files UnitsAliasingEachOther(int count) {
    // With 24 units, U0 uses U1 to U23, and each of those uses the other 23. X leads from any unit
    // to X in all others, so trying every route without marking units already visited would take a
    // number of steps that grows like a factorial. The scan has to end with X as an undeclared
    // parent.
    Files files;
    for (int i = 0; i < count; ++i) {
        std::string uses;
        for (int other = 0; other < count; ++other)
            if (other != i) uses += (uses.empty() ? "" : ", ") + ("U" + std::to_string(other));
        files.push_back(
            {"u" + std::to_string(i) + ".pas",
             Unit("U" + std::to_string(i),
                  "uses " + uses + ";\ntype X = X; TC" + std::to_string(i) + " = class(X) end;")});
    }
    return files;
}

std::vector<std::string> ClassesOfEachUnitAndX(int count) {
    std::vector<std::string> classes = {"X -"};
    for (int i = 0; i < count; ++i)
        classes.push_back("TC" + std::to_string(i) + "(X) U" + std::to_string(i));
    // Sorted as Describe sorts, by text: TC10 comes before TC2.
    std::sort(classes.begin(), classes.end());
    return classes;
}

// Many files of one unit, whose first file uses a long list of units.
Files FilesOfOneUnitWithLongUses(int fileCount, int usedCount) {
    // Copying the 20,000 names N0 to N19999 for each of the 1,000 files of the unit would make 20
    // million entries. None of the units is in the folder, so TBase is found nowhere and stays
    // undeclared.
    std::string uses = "uses N0";
    for (int i = 1; i < usedCount; ++i) uses += ", N" + std::to_string(i);
    Files files = {{"a0000.pas", Unit("A", uses + ";")}};
    for (int i = 1; i < fileCount; ++i) {
        // Padded to four digits, 7 gives a0007.pas, so that path order is number order and
        // a0000.pas, the file with the uses clause, comes first. std::min keeps the unsigned
        // subtraction from wrapping if a number has more than four digits.
        const std::string number = std::to_string(i);
        files.push_back(
            {"a" + std::string(4 - std::min<std::size_t>(4, number.size()), '0') + number + ".pas",
             Unit("A", "")});
    }
    files.push_back({"b.pas", Unit("B", "uses A; type TB = class(TBase) end;")});
    return files;
}

std::string DottedName(int parts) {
    // Parts joined by dots: 3 gives "a.a.a". The length is 2 * parts - 1, so 50,000 parts make
    // 99,999 bytes. A count below 1 still gives "a".
    std::string dotted = "a";
    for (int i = 1; i < parts; ++i) dotted += ".a";
    return dotted;
}

const HostileCase kHostile[] = {
    {"AParentAliasedInEveryUsedUnit", [] { return UnitsAliasingEachOther(24); },
     ClassesOfEachUnitAndX(24)},
    {"AParentOfManyDottedParts",
     [] {
         // An undeclared parent written with a path is named by its last part, so the expected
         // lines hold a plain "a" and not the 50,000 parts.
         return Files{{"a.pas", Unit("A", "type TC = class(" + DottedName(50000) + ") end;")}};
     },
     {"TC(a) A", "a -"}},
    // Each parenthesis and NOT took a call of the reader, the stack with them.
    {"AnIfExpressionNestedDeep",
     [] {
         return Files{
             {"a.pas", Unit(
                           "A", "{$IF " + std::string(30000, '(') + "1" + std::string(30000, ')') +
                                    "} type TA = class end; " + "{$ENDIF}{$IF" +
                                    [] {
                                        // Built in a loop, as a word repeats here and not a single
                                        // character. Both blocks are read whether taken or not, so
                                        // TA and TB are expected whatever the conditions give; the
                                        // point is that evaluating them ends.
                                        std::string nots;
                                        for (int i = 0; i < 100000; ++i) nots += " NOT";
                                        return nots;
                                    }() +
                                    " Defined(X)} type TB = class end; {$ENDIF}")}};
     },
     {"TA(TObject) A", "TB(TObject) A", "TObject -"}},
    {"AParentQualifiedByALongUnitName",
     [] {
         // DottedName(20001).substr(2) drops the first "a." and leaves 20,000 parts, the very name
         // of the unit in a.pas. So the qualifier matches and TC gets the declared TBase, with no
         // uses clause in B.
         return Files{{"a.pas", Unit(DottedName(20000), "type TBase = class end;")},
                      {"b.pas", Unit("B", "type TC = class(" + DottedName(20001).substr(2) +
                                              ".TBase) end;")}};
     },
     {"TBase(TObject) " + DottedName(20000), "TC(TBase) B", "TObject -"}},
    {"ManyFilesOfAUnitWithALongUsesClause",
     [] { return FilesOfOneUnitWithLongUses(1000, 20000); },
     {"TB(TBase) B", "TBase -"}},
};

class HostileSources : public testing::TestWithParam<HostileCase> {};

[[noreturn]] void ScanWithinLimits(const TempDir& folder, const std::vector<std::string>& classes) {
    const rlimit memory{512u << 20, 512u << 20};
    // Seconds of processor time, not of the clock, so a busy machine does not fail the test. A
    // scan that goes past it is killed by a signal, and one that runs out of memory does not reach
    // _exit with 0; the parent sees both as a failure.
    const rlimit processor{60, 60};
    setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CPU, &processor);
    _exit(Describe(ScanFolder(folder)) == classes ? 0 : 1);
}

TEST_P(HostileSources, AreScannedWithinBoundedTimeAndMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the address-space limit";
#endif
    const HostileCase& c = GetParam();
    TempDir folder;
    // The files are written in the parent, before the limits apply, so only the scan is held to
    // them. The names have no folders, so none need to be made.
    for (const auto& [path, text] : c.Sources()) WriteFile(folder / path, text);
    EXPECT_EXIT(ScanWithinLimits(folder, c.Classes), testing::ExitedWithCode(0), "");
}
INSTANTIATE_TEST_SUITE_P(Scan, HostileSources, testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
