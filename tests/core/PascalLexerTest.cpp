#include <gtest/gtest.h>

#include <vector>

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

// Statements and parentheses make no declaration: only the words that open
// and close them are tokens, with the directives inside, and the words that
// shape declarations. A parent list keeps its names.
TEST(PascalLexer, PassesOverStatementsAndParenthesesKeepingTheirShape) {
    const struct {
        const char* text;
        const char* tokens;  // separated by spaces; directives as "$BODY"
    } cases[] = {
        {"procedure P(const A: Integer = 1); begin if A then begin Q(A) end; end;",
         "procedure P ( ) ; begin end ;"},
        {"begin try X; except case A of 1: ; end; end; asm mov begin end; end.", "begin end ."},
        {"begin {$IFDEF A} X; {$I b.inc} {$ENDIF} end", "begin $IFDEF A b.inc $ENDIF end"},
        // Branches that leave a block open end it at a word no statement holds.
        {"begin begin end; type TFoo = class(TBar, IBaz) end;",
         "begin type TFoo = class ( TBar , IBaz ) end ;"},
        {"T = class abstract(TBar) end; J = class external 'a' name 'B' (JC) end;",
         "T = class abstract ( TBar ) end ; J = class external 'a' name 'B' ( JC ) end ;"},
        {"R = record case K: Integer of 0: (A: packed record B: procedure of object; end); end;",
         "R = record case K : Integer of 0 : ( packed record of object end ) ; end ;"},
        {"C: array[0..1] of T = ((A: 1), (A: (2)); type X",
         "C : array [ 0 . . 1 ] of T = ( type X"},
    };
    for (const auto& c : cases) {
        core::PascalLexer lexer(c.text, false);
        std::string tokens;
        for (core::PascalToken token; lexer.Next(token);)
            tokens += (tokens.empty() ? "" : " ") +
                      (token.Type == core::PascalToken::Kind::Directive ? "$" : std::string()) +
                      std::string(token.Text);
        EXPECT_EQ(c.tokens, tokens) << c.text;
    }
}
