#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ClassLocator.h"
#include "core/Cp936.h"

using core::MatchRank;
using testing_support::BuildTree;

namespace {

// Code page 936, from the UTF-8 of the source.
std::string Cp936(const char* utf8) {
    return core::Utf8ToCp936(utf8);
}

MatchRank RankOf(const std::string& caption, const std::string& name) {
    return core::NameMatcher(core::FoldCase(name)).Rank(caption);
}

std::string Repeated(std::string_view text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// The captions of the hits, in UTF-8, joined by ", ".
std::string HitCaptions(const std::vector<core::LocatorHit>& hits) {
    std::string text;
    for (const core::LocatorHit& hit : hits)
        text += (text.empty() ? "" : ", ") + core::Cp936ToUtf8(hit.Node->Caption());
    return text;
}

const char* const kLibraryOutline =
    "TObject\tSystem\n"
    "   TPersistent\tClasses\n"
    "      TComponent\tClasses\n"
    "         TControl\tControls\n"
    "            TWinControl\tControls\n"
    "               TButtonControl\tStdCtrls\n"
    "                  TCustomButton\tStdCtrls\n"
    "                     TButton\tStdCtrls\n"
    "                     TBitBtn\tButtons\n"
    "                     ArtButton\tButtons\n"
    "               TCustomGrid\tGrids\n"
    "                  TCustomDrawGrid\tGrids\n"
    "                     TDrawGrid\tGrids\n"
    "                     TStringGrid\tGrids\n"
    "               THTMLParser\tHTMLUtils\n"
    "   TList<T>\tGenerics\n"
    "   T_Internal_Node\tInternals\n"
    "窗体组件\t中文单元\n";

}  // namespace

TEST(ClassLocatorTest, RanksExactThenPrefixThenWordStartsThenSubstring) {
    const core::ClassTree tree = BuildTree(Cp936(kLibraryOutline));
    struct Case {
        const char* query;  // UTF-8
        const char* hits;
    } cases[] = {
        {"TButton", "TButton, TButtonControl, TCustomButton, ArtButton"},
        {"tbutton", "TButton, TButtonControl, TCustomButton, ArtButton"},
        {"TCB", "TCustomButton"},
        {"CusBut", "TCustomButton"},
        {"tsg", "TStringGrid"},
        {"sg", "TStringGrid"},
        {"hp", "THTMLParser"},
        {"tlt", "TList<T>"},
        {"tin", "T_Internal_Node"},
        // Shorter first, then shallower: TCustomGrid is two levels above TStringGrid.
        {"grid", "TDrawGrid, TCustomGrid, TStringGrid, TCustomDrawGrid"},
        {"窗体", "窗体组件"},
        {"组件", "窗体组件"},
        {"unit:Grids", "TDrawGrid, TCustomGrid, TStringGrid, TCustomDrawGrid"},
        {"UNIT:grid", "TDrawGrid, TCustomGrid, TStringGrid, TCustomDrawGrid"},
        {"unit: controls", "TControl, TWinControl"},
        {"unit:StdCtrls Butt", "TButton, TButtonControl, TCustomButton"},
        {"Butt unit:Std", "TButton, TButtonControl, TCustomButton"},
        {"unit:中文", "窗体组件"},
        {"unit:Grids button", ""},
        {"", ""},
        {"   ", ""},
        {"unit:", ""},
        {"zzz", ""},
        {"unit:NoSuchUnit", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hits, HitCaptions(core::LocateEveryClass(tree, Cp936(c.query)))) << c.query;
}

TEST(ClassLocatorTest, HitsOfOneRankAndLengthGoShallowerFirstThenInTreeOrder) {
    const core::ClassTree tree = BuildTree("TAaa\n   TBbb\n      TEe\nTCcc\n   TDdd\n");
    EXPECT_EQ("TEe, TAaa, TCcc, TBbb, TDdd", HitCaptions(core::LocateEveryClass(tree, "t")));
}

TEST(ClassLocatorTest, WordsStartAtCaseChangesSeparatorsAndDigitRuns) {
    struct Case {
        const char* caption;  // UTF-8
        const char* name;
        MatchRank rank;
    } cases[] = {
        {"TCustomButton", "tcustombutton", MatchRank::Exact},
        {"TCustomButton", "TCust", MatchRank::Prefix},
        {"TCustomButton", "TB", MatchRank::WordStarts},  // a word passed over
        {"TCustomButton", "tcubu", MatchRank::WordStarts},
        {"TCustomButton", "tcustbu", MatchRank::WordStarts},
        {"TCustomButton", "ustom", MatchRank::Substring},
        {"TCustomButton", "button", MatchRank::Substring},  // the first piece starts the name
        {"TCustomButton", "tbc", MatchRank::None},          // words out of order
        {"TCustomButton", "tcx", MatchRank::None},
        {"HTMLParser", "hp", MatchRank::WordStarts},
        {"HTMLParser", "htmlp", MatchRank::Prefix},
        {"HTMLParser", "hpar", MatchRank::WordStarts},
        {"HTMLParser", "mlp", MatchRank::Substring},  // "P" does not start a word after "ML"
        {"THTMLParser", "htmlpa", MatchRank::WordStarts},
        {"Tab", "ab", MatchRank::Substring},  // a "T" before a lower-case letter is the word's own
        {"TStringGrid", "StrGr", MatchRank::WordStarts},
        {"Foo_bar", "fb", MatchRank::WordStarts},
        {"Name.space", "ns", MatchRank::WordStarts},
        {"TList<Item>", "tlisti", MatchRank::WordStarts},
        {"Int64Array", "ia", MatchRank::WordStarts},
        {"Int64array", "ia", MatchRank::WordStarts},  // after a run of digits
        {"Int64Array", "i6a", MatchRank::None},       // a digit run starts no word of its own
        {"TFoo2Bar", "f2b", MatchRank::None},
        {"TFoo2Bar", "tfb", MatchRank::WordStarts},
        {"窗体组件", "窗体组件", MatchRank::Exact},
        {"窗体组件", "窗体", MatchRank::Prefix},
        {"窗体组件", "组件", MatchRank::Substring},
        {"窗体组件", "窗组", MatchRank::None},
        {"窗体_组件", "窗组", MatchRank::WordStarts},
        {"TB", "TBX", MatchRank::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rank, RankOf(Cp936(c.caption), Cp936(c.name))) << c.caption << " / " << c.name;
}

TEST(ClassLocatorTest, MatchesOnWholeCharactersOnly) {
    struct Case {
        const char* label;
        std::string caption;
        std::string name;
        MatchRank rank;
    } cases[] = {
        {"a trail byte is no letter to fold", "\x81\x61", "\x81\x41", MatchRank::None},
        {"a trail byte is no character's start", "\xd6\x41", "A", MatchRank::None},
        {"nor a word's",
         "\xd6\x41"
         "Bc",
         "AB", MatchRank::None},
        {"a lead byte at the name's end is left out", "\xd6\xd0", "\xd6", MatchRank::Prefix},
        {"a name past the word-start limit", std::string(70, 'A'), std::string(70, 'a'),
         MatchRank::Exact},
        {"nor is a trail byte a lower-case letter before one",
         "X\x81\x61"
         "Bx",
         "xb", MatchRank::None},
        {"or a separator",
         "X\x81\x5f"
         "Bx",
         "xb", MatchRank::None},
        {"word starts up to the limit", Repeated("Ax", 64), std::string(63, 'a'),
         MatchRank::WordStarts},
        {"and none past it", Repeated("Ax", 64), std::string(64, 'a'), MatchRank::None},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rank, RankOf(c.caption, c.name)) << c.label;
}

TEST(ClassLocatorTest, ParsesAUnitFilterAnywhereInTheText) {
    struct Case {
        const char* text;
        const char* name;
        const char* unit;
    } cases[] = {
        {"Butt", "BUTT", ""},
        {"  unit:StdCtrls   Butt ", "BUTT", "STDCTRLS"},
        {"Butt UNIT:std", "BUTT", "STD"},
        {"unit: Grids", "", "GRIDS"},
        {"my class", "MY CLASS", ""},
        {"unit:", "", ""},
        {"\xd6 ab \xd6", "AB", ""},  // a lead byte alone is no character
        {"units", "UNITS", ""},
    };
    for (const Case& c : cases) {
        const core::LocatorQuery query = core::ParseLocatorQuery(c.text);
        EXPECT_EQ(c.name, query.Name) << c.text;
        EXPECT_EQ(c.unit, query.UnitPrefix) << c.text;
    }
}

TEST(ClassLocatorTest, ASearchInSlicesKeepsTheBestAndCountsEveryHit) {
    std::mt19937 random(7);
    std::string outline;
    for (int i = 0; i < 3000; ++i) {
        outline += std::string(3 * (i % 4), ' ') + "T";
        for (int k = std::uniform_int_distribution(1, 12)(random); k > 0; --k)
            outline += "aBcDeF"[std::uniform_int_distribution(0, 5)(random)];
        outline += "\n";
    }
    const core::ClassTree tree = BuildTree(outline);
    const std::vector<core::LocatorHit> every = core::LocateEveryClass(tree, "tbd");
    ASSERT_GT(every.size(), 40u);

    constexpr std::size_t kKept = 25;
    core::LocatorSearch search(tree, core::ParseLocatorQuery("tbd"), kKept);
    int slices = 0;
    while (!search.Continue(7)) ++slices;
    EXPECT_GT(slices, 400);
    EXPECT_EQ(static_cast<int>(every.size()), search.HitCount());
    const std::vector<core::LocatorHit> best = search.BestHits();
    ASSERT_EQ(kKept, best.size());
    for (std::size_t i = 0; i < kKept; ++i) {
        EXPECT_EQ(every[i].Position, best[i].Position) << i;
        EXPECT_EQ(every[i].Node, best[i].Node) << i;
        EXPECT_EQ(tree.NodeAt(every[i].Position), every[i].Node) << i;
    }
}
