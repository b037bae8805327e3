#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts of the document are code page 936 byte strings; lengths count bytes.
namespace core {

// First byte of a double-byte character.
constexpr bool IsLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// Byte length of the character starting at s[pos]; a lead byte with nothing
// after it is a (broken) character of its own.
inline std::size_t CharLength(std::string_view s, std::size_t pos) {
    return IsLeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size() ? 2 : 1;
}

// An ASCII letter in upper case; any other byte as it is, so that no byte of
// a double-byte character changes when it stands alone.
constexpr char FoldByte(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with the ASCII letters of its single-byte characters in upper case:
// the form in which names and captions compare without regard to case.
std::string FoldCase(std::string_view text);
// FoldCase into `folded`, whose storage is reused: for folding text after text.
void FoldCaseInto(std::string& folded, std::string_view text);

// Size of the UTF-8 byte-order mark at the start of `text`, 0 when it has
// none. Editors often start UTF-8 files with one; it is no part of the text.
std::size_t ByteOrderMarkSize(std::string_view text);

// Removes leading and trailing bytes whose code is 32 or less.
std::string_view Trim(std::string_view s);

// The longest prefix of whole characters that fits in maxBytes.
std::string_view CutToBytes(std::string_view s, std::size_t maxBytes);

// Whether the bytes are well-formed UTF-8 (plain ASCII is).
bool IsValidUtf8(std::string_view s);

// For display only: invalid or truncated sequences become U+FFFD.
std::string Cp936ToUtf8(std::string_view bytes);

// Characters that code page 936 lacks, and invalid UTF-8, become "?".
std::string Utf8ToCp936(std::string_view utf8);

// Characters that code page 936 lacks, and the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), become "?".
std::string Windows1252ToCp936(std::string_view bytes);

// How a Pascal source file's bytes spell its characters.
enum class SourceEncoding {
    Utf8,         // valid UTF-8, or anything after a UTF-8 byte-order mark
    Cp936,        // each byte of 0x80 or more pairs into a GB2312-area character
    Windows1252,  // anything else: every byte is a character of its own
};

// The encoding of a source file's whole bytes, byte-order mark included. A
// file is UTF-8 when it is valid UTF-8 or starts with the mark; otherwise
// code page 936 when every byte of 0x80 or more pairs, from the start, into a
// character whose both bytes lie in 0xA1-0xFE (the GB2312 area, where no
// second byte is ASCII, so none ends a comment or a string); otherwise
// Windows-1252. A GBK-only character, whose second byte may be ASCII ("}"
// among them), makes a file Windows-1252.
SourceEncoding SourceEncodingOf(std::string_view bytes);

// Bytes of a source file in `encoding` as code page 936 text.
std::string SourceToCp936(std::string_view bytes, SourceEncoding encoding);

}  // namespace core
