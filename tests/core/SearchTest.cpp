#include <gtest/gtest.h>

#include "Search.h"
#include "TestSupport.h"

using testing_support::BuildTree;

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
    for (const Case& c : cases)
        EXPECT_EQ(c.found, core::ContainsText(c.caption, core::FoldCase(c.text))) << c.label;
}

TEST(SearchTest, FindsTheFirstHitFromAnIndexOn) {
    const core::ClassTree tree = BuildTree("TObject\n   TComponent\n      TControl\nTCollection\n");
    EXPECT_EQ(1, core::FindCaption(tree, "tco", 0));
    EXPECT_EQ(2, core::FindCaption(tree, "tco", 2));
    EXPECT_EQ(3, core::FindCaption(tree, "tcol", 0));
    EXPECT_EQ(-1, core::FindCaption(tree, "tco", 4));
    EXPECT_EQ(-1, core::FindCaption(tree, "zzz", 0));
}
