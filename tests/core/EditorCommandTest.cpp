#include <gtest/gtest.h>

#include "core/EditorCommand.h"
#include "core/Error.h"

using namespace core;
using Words = std::vector<std::string>;

TEST(EditorCommandTest, SplitsWordsAsAShellWouldWithoutExpanding) {
    struct Case {
        std::string command;
        Words words;
    } cases[] = {
        {"kate --line %l %f", {"kate", "--line", "%l", "%f"}},
        {"", {}},
        {" \t \n ", {}},
        {"  a\t\tb \n c  ", {"a", "b", "c"}},
        // Quoting keeps blanks; '' and "" are empty words, even beside blanks.
        {"'a  b' \"c\td\"", {"a  b", "c\td"}},
        {"a '' \"\" b", {"a", "", "", "b"}},
        {"a'' \"\"b", {"a", "b"}},
        // Pieces side by side join into one word.
        {"pre\"mid dle\"'post'x\\ y", {"premid dlepostx y"}},
        {"--goto=\"%f:%l\"", {"--goto=%f:%l"}},
        // Single quotes keep everything, backslashes and double quotes too.
        {"'a \"b\" \\c \\' x", {"a \"b\" \\c \\", "x"}},
        {"\"it's\"", {"it's"}},
        // In double quotes a backslash escapes only $ ` " \ and stays before others.
        {"\"\\\" \\\\ \\$x \\`y\\` \\c \\'\"", {"\" \\ $x `y` \\c \\'"}},
        // Outside quotes a backslash escapes any character.
        {"\\'x\\\" \\\\ \\a \\ ", {"'x\"", "\\", "a", " "}},
        // A backslash before a line break joins the lines, in quotes or not.
        {"a\\\nb \"c\\\nd\" e \\\n f", {"ab", "cd", "e", "f"}},
        // Shell syntax is plain text.
        {"a;b | c && d > e < f 2>&1 $HOME ~ *.pas #x",
         {"a;b", "|", "c", "&&", "d", ">", "e", "<", "f", "2>&1", "$HOME", "~", "*.pas", "#x"}},
        {"\"$(rm -rf ~)\" `id` ${X:-y}", {"$(rm -rf ~)", "`id`", "${X:-y}"}},
        // Bytes above ASCII pass through untouched.
        {"\xe7\xbc\x96 '\xe8\xbe\x91 x'", {"\xe7\xbc\x96", "\xe8\xbe\x91 x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, SplitCommandWords(c.command)) << c.command;
}

TEST(EditorCommandTest, UnclosedQuoteOrTrailingBackslashIsAnError) {
    struct Case {
        std::string command, message;
    } cases[] = {
        {"code --goto \"%f:%l", "The editor command has no closing \" for the one at character 13"},
        {"a 'b", "The editor command has no closing ' for the one at character 3"},
        {"'it''s", "The editor command has no closing ' for the one at character 5"},
        {"\"a\\\"", "The editor command has no closing \" for the one at character 1"},
        {"a'\"'\"", "The editor command has no closing \" for the one at character 5"},
        {"kate %f\\", "The editor command ends in a backslash that escapes nothing"},
    };
    for (const Case& c : cases) {
        try {
            SplitCommandWords(c.command);
            ADD_FAILURE() << "no error for " << c.command;
        } catch (const Error& error) {
            EXPECT_EQ(c.message, error.what()) << c.command;
        }
    }
}

TEST(EditorCommandTest, FileAndLineReplacePlaceholdersInEachWord) {
    const std::string file = "/tmp/a b/it's \"x\".pas";
    struct Case {
        std::string command;
        Words words;
    } cases[] = {
        {"kate --line %l %f", {"kate", "--line", "12", file}},
        {"code --goto \"%f:%l\"", {"code", "--goto", file + ":12"}},
        {"ed --at=%l%%:%f%%", {"ed", "--at=12%:" + file + "%"}},
        // %% is taken first, so %%f is the text %f; other % stay as they are.
        {"ed 100%% %%f %%%l a%x %", {"ed", "100%", "%f", "%12", "a%x", "%"}},
        {"gedit", {"gedit"}},
        {"  \t ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.words, EditorCommandLine(c.command, file, 12)) << c.command;
}

TEST(EditorCommandTest, ReplacedTextIsNotReadAgain) {
    // A file named like a placeholder or like shell syntax stays as it is named.
    const std::string file = "/tmp/%l %%f $(id) '\\.pas";
    EXPECT_EQ((Words{"vi", "+7", file}), EditorCommandLine("vi +%l %f", file, 7));
    EXPECT_THROW(EditorCommandLine("vi '%f", file, 7), Error);
}
