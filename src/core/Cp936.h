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

}  // namespace core
