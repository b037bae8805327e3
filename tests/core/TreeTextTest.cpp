#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "TreeText.h"

namespace {

const std::string kSep(core::kUnitFileLabel);

std::string ImportedOutline(std::string_view text) {
    return testing_support::TreeOutline(core::ImportTreeText(text));
}

TEST(TreeText, ImportsNestedClassesWithUnits) {
    const std::string text = "TObject" + kSep + "System\r\n" + "   Exception" + kSep +
                             "SysUtils\r\n" + "      EAbort" + kSep + "SysUtils\r\n" +
                             "   TPersistent" + kSep + "Classes\r\n" + "      TComponent" + kSep +
                             "Classes\r\n" + "         TControl" + kSep + "Controls\r\n" +
                             "      \xb4\xb0\xcc\xe5" + kSep + "\xbf\xd8\xbc\xfe\r\n" +
                             "TInterfacedObject" + kSep + "System\r\n" + "\r\n";
    const core::ClassTree tree = core::ImportTreeText(text);
    EXPECT_EQ(testing_support::TreeOutline(tree),
              "TObject\tSystem\n"
              "   Exception\tSysUtils\n"
              "      EAbort\tSysUtils\n"
              "   TPersistent\tClasses\n"
              "      TComponent\tClasses\n"
              "         TControl\tControls\n"
              "      \xb4\xb0\xcc\xe5\t\xbf\xd8\xbc\xfe\n"
              "TInterfacedObject\tSystem\n");
    EXPECT_EQ(tree.NodeCount(), 8);
    EXPECT_EQ(tree.RootCount(), 2);
}

TEST(TreeText, EmptyOrBlankTextGivesEmptyTree) {
    for (const char* text : {"", "\n", "\r\n\r\n", "   \n\t\n \t \r\n"}) {
        const core::ClassTree tree = core::ImportTreeText(text);
        EXPECT_EQ(tree.NodeCount(), 0) << '"' << text << '"';
        EXPECT_EQ(testing_support::TreeOutline(tree), "");
    }
}

TEST(TreeText, LineEndingsAndBlankLines) {
    // LF and CR LF mixed, blank and blank-looking lines between, no final newline.
    EXPECT_EQ(ImportedOutline("\r\n"
                              "A\n"
                              "\n"
                              "   B\r\n"
                              "      \r\n"
                              "\t\n"
                              "      C\r\n"
                              "D"),
              "A\t\n"
              "   B\t\n"
              "      C\t\n"
              "D\t\n");
}

TEST(TreeText, EveryKindOfLineEndEndsALine) {
    const struct {
        const char* what;
        std::string text;
        const char* outline;
    } cases[] = {
        {"CR only", "A\r   B\r      C\rD", "A\t\n   B\t\n      C\t\nD\t\n"},
        {"all three mixed", "A\r   B\n      C\r\nD\r", "A\t\n   B\t\n      C\t\nD\t\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportedOutline(c.text), c.outline) << c.what;
}

TEST(TreeText, IndentationCountsThreeSpacesOrOneTabPerLevel) {
    // 4 and 5 spaces stay level 1; 6 reaches level 2; a TAB is a level;
    // 2 spaces stay level 0.
    EXPECT_EQ(ImportedOutline("A\n"
                              "    B\n"
                              "     C\n"
                              "      D\n"
                              "\t\tE\n"
                              "\t   F\n"
                              "  G\n"
                              "\t  H\n"),
              "A\t\n"
              "   B\t\n"
              "   C\t\n"
              "      D\t\n"
              "      E\t\n"
              "      F\t\n"
              "G\t\n"
              "   H\t\n");
}

TEST(TreeText, FirstLineSetsTheRootLevel) {
    EXPECT_EQ(ImportedOutline("   A\n"
                              "      B\n"
                              "   C\n"
                              "         D\n"),
              "A\t\n"
              "   B\t\n"
              "C\t\n"
              "   D\t\n");
    // Lines left of the first one's indentation are roots, each of them.
    EXPECT_EQ(ImportedOutline("      A\n"
                              "         B\n"
                              "C\n"
                              "   D\n"
                              "         E\n"),
              "A\t\n"
              "   B\t\n"
              "C\t\n"
              "D\t\n"
              "   E\t\n");
}

TEST(TreeText, DepthJumpsHangUnderThePreviousNode) {
    EXPECT_EQ(ImportedOutline("A\n"
                              "         B\n"
                              "   C\n"
                              "            D\n"
                              "E\n"),
              "A\t\n"
              "   B\t\n"
              "   C\t\n"
              "      D\t\n"
              "E\t\n");
}

TEST(TreeText, NamesAndUnitNames) {
    const struct {
        std::string line;
        std::string outline;
    } cases[] = {
        // Without the separator the trailing blanks go.
        {"TFoo   \t ", "TFoo\t\n"},
        // The unit name is kept as written, blanks included.
        {"TFoo" + kSep + " Unit1  ", "TFoo\t Unit1  \n"},
        {"TFoo" + kSep, "TFoo\t\n"},
        {"TFoo" + kSep + "\xc0\xe0", "TFoo\t\xc0\xe0\n"},
        // Only the first separator splits.
        {"TFoo" + kSep + "A" + kSep, "TFoo\tA" + kSep + "\n"},
        // An empty name: the separator's own blank is not indentation.
        {kSep + "Classes", "\tClasses\n"},
        {"TFoo\r\n   " + kSep + "Classes", "TFoo\t\n   \tClasses\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportedOutline(c.line + "\r\n"), c.outline) << c.line;
}

TEST(TreeText, LongNamesAreCutTo50BytesAtWholeCharacters) {
    const std::string zhong = "\xd6\xd0";
    std::string doubleBytes;
    for (int i = 0; i < 25; ++i) doubleBytes += zhong;
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {std::string(50, 'x'), std::string(50, 'x')},
        {std::string(51, 'x'), std::string(50, 'x')},
        {doubleBytes, doubleBytes},
        {"x" + doubleBytes, "x" + doubleBytes.substr(0, 48)},
        {std::string(49, 'x') + zhong, std::string(49, 'x')},
        // A trail byte in the ASCII range still belongs to its lead byte.
        {std::string(47, 'x') + "\x81\x40" + "\x81\x40", std::string(47, 'x') + "\x81\x40"},
        {std::string(48, 'x') + "\x81\x40" + "y", std::string(48, 'x') + "\x81\x40"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportedOutline("A\n   " + c.name + kSep + "U\n"), "A\t\n   " + c.kept + "\tU\n")
            << c.name;
        EXPECT_EQ(ImportedOutline(c.name + "\n"), c.kept + "\t\n") << c.name;
    }
}

}  // namespace
