/*
 * Exercises caption search at three levels: ContainsText compares one caption with a folded text,
 * FindCaption goes through a tree from a given position, and CaptionSearch keeps a text and a last
 * hit between calls of Find and FindNext. Trees are built from indented outlines, so an expected
 * position is the zero-based line of the outline. Text outside ASCII is given as code page 936
 * bytes, where a character can take two bytes and the second can equal an ASCII letter.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Cp936.h"
#include "core/Search.h"

using testing_support::BuildTree;

// Matching has to step by character. In D6 41 the byte 41 is the tail of a two-byte character, so
// a search for A must fail although the byte is there.
TEST(SearchTest, MatchesCharactersNotLooseBytes) {
    struct Case {
        const char* label;
        std::string caption;
        std::string text;
        bool found;
    } cases[] = {
        {"ASCII without regard to case", "TComponent", "tc", true},
        {"inside the caption", "TComponent", "PON", true},
        {"not there", "TComponent", "tx", false},
        {"double-byte character", "T\xd6\xd0\xce\xc4", "\xd6\xd0", true},
        {"second bytes differ only in case", "\x81\x41", "\x81\x61", false},
        {"text starting on a second byte", "\xd6\x41", "A", false},
        {"across two characters' bytes", "\xd6\xd0\xce\xc4", "\xd0\xce", false},
        {"a trail byte that looks like a letter",
         "\x81\x61"
         "b",
         "\x81\x61"
         "B",
         true},
        {"half a character at the end of the text", "\xd6\xd0", "\xd6", false},
        {"longer than the caption", "TC", "TCX", false},
    };
    // The caption goes in as it is, but the text must be folded by the caller first.
    for (const Case& c : cases)
        EXPECT_EQ(c.found, core::ContainsText(c.caption, core::FoldCase(c.text))) << c.label;
}

TEST(SearchTest, FindsTheFirstHitFromAPositionOn) {
    const core::ClassTree tree = BuildTree("TObject\n   TComponent\n      TControl\nTCollection\n");
    EXPECT_EQ(1, core::FindCaption(tree, "tco", 0));
    // The start position is itself searched: TControl at 2 is the hit.
    EXPECT_EQ(2, core::FindCaption(tree, "tco", 2));
    EXPECT_EQ(3, core::FindCaption(tree, "tcol", 0));
    // Position 4 is one past the last node and gives -1, not an error.
    EXPECT_EQ(-1, core::FindCaption(tree, "tco", 4));
    EXPECT_EQ(-1, core::FindCaption(tree, "zzz", 0));
}

namespace {

using Outcome = core::CaptionSearch::Outcome;

// Positions in line order; a Chinese root, "窗体组件", last.
constexpr const char* kFindOutline =
    "TObject\n"
    "   TPersistent\n"
    "      TComponent\n"
    "         TControl\n"
    "   Exception\n"
    "TInterfacedObject\n"
    "   TAggregatedObject\n"
    "\xb4\xb0\xcc\xe5\xd7\xe9\xbc\xfe\n";

}  // namespace

// Find starts over whatever the last hit was: "object" gives 0 although the search stood at 4,
// from where going on would give 5.
TEST(CaptionSearchTest, FindSearchesEveryCaptionFromTheFirst) {
    struct Case {
        const char* label;
        std::string query;  // code page 936
        Outcome outcome;
        int lastHit;
        std::string text;
    } cases[] = {
        // A previous Find of "exc" found position 4.
        {"empty: nothing changes", "", Outcome::Nothing, 4, "exc"},
        {"blanks only: the last hit is forgotten", "  \t", Outcome::Nothing, -1, "exc"},
        {"without regard to case", "tc", Outcome::Found, 2, "tc"},
        {"blanks around", " \ttc  ", Outcome::Found, 2, "tc"},
        {"deepest", "TCONTROL", Outcome::Found, 3, "TCONTROL"},
        {"the first of several", "object", Outcome::Found, 0, "object"},
        {"Chinese", "\xd7\xe9\xbc\xfe", Outcome::Found, 7, "\xd7\xe9\xbc\xfe"},
        {"no match: the text stays", "zzz", Outcome::NotFound, -1, "exc"},
    };
    const core::ClassTree tree = BuildTree(kFindOutline);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        core::CaptionSearch search;
        // Without this first hit a row could not tell a kept text or position from a replaced one.
        ASSERT_EQ(Outcome::Found, search.Find(tree, "exc"));
        EXPECT_EQ(c.outcome, search.Find(tree, c.query));
        EXPECT_EQ(c.lastHit, search.LastHit());
        EXPECT_EQ(c.text, search.Text());
    }
}

TEST(CaptionSearchTest, FindInAnEmptyTreeForgetsTheLastHit) {
    core::CaptionSearch search;
    // With no node to look at the outcome is Nothing, not the NotFound of a tree that lacks the
    // text.
    EXPECT_EQ(Outcome::Nothing, search.Find(core::ClassTree(), "a"));
    EXPECT_EQ(-1, search.LastHit());
    EXPECT_EQ(Outcome::Nothing, search.FindNext(core::ClassTree()));
}

TEST(CaptionSearchTest, FindNextGoesOnFromTheLastHitAndNeverWraps) {
    const core::ClassTree tree = BuildTree(kFindOutline);
    core::CaptionSearch search;
    EXPECT_EQ(Outcome::Nothing, search.FindNext(tree)) << "no Find has succeeded yet";

    ASSERT_EQ(Outcome::Found, search.Find(tree, "object"));
    EXPECT_EQ(0, search.LastHit());
    EXPECT_EQ(Outcome::Found, search.FindNext(tree));
    EXPECT_EQ(5, search.LastHit());
    EXPECT_EQ(Outcome::Found, search.FindNext(tree));
    EXPECT_EQ(6, search.LastHit());
    // Running out must leave the hit at 6. Were it reset to -1, the second round would give
    // Nothing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Outcome::NoFurtherHit, search.FindNext(tree)) << "asking again says the same";
        EXPECT_EQ(6, search.LastHit());
    }

    // A Find that fails leaves nothing to go on from, although its text stays.
    EXPECT_EQ(Outcome::NotFound, search.Find(tree, "zzz"));
    EXPECT_EQ(Outcome::Nothing, search.FindNext(tree));
    EXPECT_EQ(Outcome::Found, search.Find(tree, "tc"));
    EXPECT_EQ(Outcome::Found, search.FindNext(tree));
    EXPECT_EQ(3, search.LastHit());
}

// The query is taken raw and trimmed and folded inside, so " \ttC  " lists 2 and 3, the positions
// that Find and FindNext reach one by one.
TEST(CaptionSearchTest, FindEveryCaptionListsEachHitInOrder) {
    struct Case {
        const char* label;
        std::string query;  // code page 936
        std::vector<int> hits;
    } cases[] = {
        {"several, across roots", "object", {0, 5, 6}},
        {"trimmed, without regard to case", " \ttC  ", {2, 3}},
        {"Chinese", "\xd7\xe9\xbc\xfe", {7}},
        {"none", "zzz", {}},
        {"blank matches nothing, not everything", " \t", {}},
        {"empty", "", {}},
    };
    const core::ClassTree tree = BuildTree(kFindOutline);
    for (const Case& c : cases) EXPECT_EQ(c.hits, core::FindEveryCaption(tree, c.query)) << c.label;
    EXPECT_TRUE(core::FindEveryCaption(core::ClassTree(), "a").empty());
}
