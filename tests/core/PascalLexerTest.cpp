#include <gtest/gtest.h>

#include <vector>

#include "core/PascalLexer.h"

using core::KeywordOf;
using core::PascalKeyword;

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
    core::PascalToken token;
    for (const PascalKeyword expected :
         {PascalKeyword::Type, PascalKeyword::None, PascalKeyword::None}) {
        ASSERT_TRUE(lexer.Next(token));
        EXPECT_EQ(expected, token.Keyword) << token.Text;
    }
    EXPECT_FALSE(lexer.Next(token));
}

// Declarations after it keep the lines they are on.
TEST(PascalLexer, AMultiLineStringIsOneLiteralThatCountsItsLines) {
    core::PascalLexer lexer("S = '''\r\n  a\r\n  '''; end", false);
    std::vector<core::PascalToken> tokens;
    for (core::PascalToken token; lexer.Next(token);) tokens.push_back(token);
    ASSERT_EQ(5u, tokens.size());  // S = '''…''' ; end
    EXPECT_EQ(core::PascalToken::Kind::Literal, tokens[2].Type);
    EXPECT_EQ("'''\r\n  a\r\n  '''", tokens[2].Text);
    EXPECT_EQ(1, tokens[2].Line);
    EXPECT_EQ(3, tokens[4].Line);
}
