#include <gtest/gtest.h>

#include "core/Cp936.h"

using namespace core;

TEST(Cp936Test, TrimRemovesCodesUpTo32AtBothEnds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  TObject \t\r\n", "TObject"},
        {std::string("\x01\x1f"
                     "a b\x20",
                     5),
         "a b"},
        {" \t ", ""},
        {"\xd6\xd0 ", "\xd6\xd0"},
        {"\x7f"
         "x",
         "\x7f"
         "x"},  // DEL is above 32
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Trim(c.in)) << c.in;
}

TEST(Cp936Test, CutKeepsTheLongestPrefixOfWholeCharacters) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"ab\xd6\xd0", 3, "ab"},  // would split the character
        {"ab\xd6\xd0", 4, "ab\xd6\xd0"},
        {"\xd6\xd0\xce\xc4", 3, "\xd6\xd0"},
        {"a\x81", 2, "a\x81"},  // broken trailing lead byte fits as it is
        {"a\x81"
         "bc",
         2, "a"},  // a lead byte claims the next byte
        {"\x80"
         "a",
         1, "\x80"},  // 0x80 is a character of its own
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, CutToBytes(c.in, c.max)) << c.in << " " << c.max;
}

TEST(Cp936Test, ConvertsToAndFromUtf8) {
    const std::string bytes = "TObject \xc0\xe0\xca\xf7\xa3\xba";  // "TObject 类树："
    const std::string utf8 = "TObject \xe7\xb1\xbb\xe6\xa0\x91\xef\xbc\x9a";
    EXPECT_EQ(utf8, Cp936ToUtf8(bytes));
    EXPECT_EQ(bytes, Utf8ToCp936(utf8));
}

TEST(Cp936Test, InvalidBytesShowAsReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x81", fffd},  // truncated character
        {"A\xff"
         "B",
         "A" + fffd + "B"},                       // byte that starts nothing
        {"\xd6\xd0\x81", "\xe4\xb8\xad" + fffd},  // half character at the end
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Cp936ToUtf8(c.in)) << c.in;
}

TEST(Cp936Test, CharactersWithoutACodeBecomeQuestionMarks) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\xf0\x9f\x98\x80"
         "b",
         "a?b"},  // emoji
        {"\xe4"
         "A",
         "?A"},                                        // broken UTF-8 keeps the next character
        {"\xc3\xa9\xe4\xb8\xad", "\xa8\xa6\xd6\xd0"},  // "é中" both exist in the code page
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Utf8ToCp936(c.in)) << c.in;
}

TEST(IsValidUtf8, TellsUtf8FromOtherBytes) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII text, longer than eight bytes", true},
        {"12345678\xE7\xB1\xBB", true},  // a character after eight ASCII bytes
        {"1234567\xE7\xB1\xBB", true},   // one across the eight-byte boundary
        {"12345678\xC0\xE0", false},     // code page 936 after eight ASCII bytes
        {"\xE7\xB1", false},             // cut short
        {"\xC0\x80", false},             // overlong
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(c.valid, core::IsValidUtf8(c.bytes)) << c.bytes;
}

TEST(Cp936Test, FoldCaseChangesOnlySingleByteLetters) {
    EXPECT_EQ("TOBJECT_1", FoldCase("TObject_1"));
    // The second byte of a double-byte character may look like a letter.
    EXPECT_EQ(
        "\x81\x61"
        "B",
        FoldCase("\x81\x61"
                 "b"));
}

TEST(Cp936Test, ByteOrderMarkSizeCountsOnlyAWholeMarkAtTheStart) {
    struct Case {
        std::string text;
        std::size_t size;
    } cases[] = {
        {"", 0}, {"\xEF\xBB", 0}, {"\xEF\xBB\xBF", 3}, {"\xEF\xBB\xBF[a]", 3}, {"x\xEF\xBB\xBF", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.size, ByteOrderMarkSize(c.text)) << c.text;
}

TEST(Cp936Test, Windows1252ConvertsThroughUnicode) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"TCafe", "TCafe"},
        {"caf\xE9", "caf\xA8\xA6"},  // "é"
        {"\xB0", "\xA1\xE3"},        // "°"
        {"\x80", "\x80"},            // "€", one byte in code page 936 too
        {"Stra\xDF"
         "e",
         "Stra?e"},         // "ß" is not in code page 936
        {"\xC0", "?"},      // nor is "À"
        {"a\x81z", "a?z"},  // undefined in Windows-1252
        {"\x8D\x8F\x90\x9D", "????"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Windows1252ToCp936(c.in)) << c.in;
}

TEST(SourceEncodingOf, TellsUtf8ThenGb2312ThenWindows1252) {
    using enum SourceEncoding;
    const struct {
        std::string bytes;
        SourceEncoding encoding;
    } cases[] = {
        {"", Utf8},
        {"{ plain ASCII }", Utf8},
        {"{ caf\xC3\xA9}", Utf8},                  // UTF-8 without a mark
        {"\xEF\xBB\xBF{ caf\xC3\xA9}", Utf8},      // and with one
        {"\xEF\xBB\xBF{ caf\xE9}", Utf8},          // a mark decides
        {"T\xD3\xA1", Utf8},                       // "T印" is valid UTF-8 too
        {"{ \xD7\xA2\xCA\xCD} T\xC0\xE0", Cp936},  // "{ 注释} T类"
        {"12345678\xC0\xE0", Cp936},               // after eight ASCII bytes
        {"1234567\xC0\xE0", Cp936},                // across the eight-byte boundary
        {"\xA1\xA1\xFE\xFE", Cp936},               // the area's corners
        {"{ caf\xE9}", Windows1252},               // 0x7D is no second byte
        {"{ \x86\x96\xEE\x7D }", Windows1252},     // "問題", GBK only
        {"{ \x82\x83 }", Windows1252},             // "們", GBK only: first byte below 0xA1
        {"{ \xAE\x94 }", Windows1252},             // "當", GBK only: second byte below 0xA1
        {"{ \xA0\xA1\xA1 }", Windows1252},         // no pair starts at 0xA0
        {"{ \xD7\xA2\xCA }", Windows1252},         // a first byte left alone
        {"T\xC0", Windows1252},                    // at the very end
        {"\x80", Windows1252},                     // "€"
        {"{ Gr\xF6\xDF"
         "e }",
         Cp936},  // "Größe" happens to pair
    };
    for (const auto& c : cases) EXPECT_EQ(c.encoding, SourceEncodingOf(c.bytes)) << c.bytes;
}
