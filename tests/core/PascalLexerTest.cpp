/*
 * Checks keyword recognition in two ways: KeywordOf on single words, and PascalLexer, whose tokens
 * carry the keyword of the word just read.
 */
#include <gtest/gtest.h>

#include "core/PascalLexer.h"

using core::KeywordOf;
using core::PascalKeyword;

// Near misses matter as much as hits: "en" and "ends" surround a keyword, and neither may match.
TEST(PascalLexer, KeywordsAreFoundInAnyCaseAndOnlyWhole) {
    const struct {
        const char* word;
        PascalKeyword keyword;
    } cases[] = {
        {"abstract", PascalKeyword::Abstract},  // the first of the table
        {"var", PascalKeyword::Var},            // the last
        {"CLASS", PascalKeyword::Class},
        {"Implementation", PascalKeyword::Implementation},
        {"objccategory", PascalKeyword::ObjcCategory},
        {"published", PascalKeyword::Published},
        {"classes", PascalKeyword::None},
        {"en", PascalKeyword::None},
        {"ends", PascalKeyword::None},
        {"zzz", PascalKeyword::None},
        {"_end", PascalKeyword::None},
        {"\xD6\xD0", PascalKeyword::None},
        {"", PascalKeyword::None},
    };
    for (const auto& c : cases) EXPECT_EQ(c.keyword, KeywordOf(c.word)) << c.word;
}

TEST(PascalLexer, AWordCarriesItsKeywordAndAnEscapedWordNone) {
    core::PascalLexer lexer("Type &type TypeX", false);
    // One token is reused for all calls, so Next has to reset Keyword; otherwise &type would keep
    // the value from Type.
    core::PascalToken token;
    for (const PascalKeyword expected :
         {PascalKeyword::Type, PascalKeyword::None, PascalKeyword::None}) {
        ASSERT_TRUE(lexer.Next(token));
        EXPECT_EQ(expected, token.Keyword) << token.Text;
    }
    // Next returns false once the text is used up.
    EXPECT_FALSE(lexer.Next(token));
}
