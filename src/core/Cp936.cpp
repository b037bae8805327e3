#include "Cp936.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace core {

namespace {

// One converter per direction and thread: iconv_open is far too slow to call
// for every caption shown.
class Converter {
  public:
    // When this throws, the destructor does not run, so iconv_close never sees the failed
    // descriptor.
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of input; calls onBad(input, left, out) at each sequence
    // iconv rejects, which must consume at least one input byte.
    template <typename OnBad>
    std::string Convert(std::string_view input, OnBad onBad) {
        // The converter outlives the call, so it returns to its initial state before each text.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char buffer[1024];
        char* in = const_cast<char*>(input.data());
        std::size_t left = input.size();
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t rc = iconv(m_cd, &in, &left, &dst, &room);
            // Saved at once, since the append below may allocate and change errno.
            int err = errno;
            out.append(buffer, dst - buffer);
            // E2BIG only means that the buffer is full: the next round goes on from where `in`
            // stopped. Other errors, a sequence cut off at the end included, go to onBad, and the
            // loop would never end if that consumed nothing.
            if (rc == static_cast<std::size_t>(-1) && err != E2BIG) onBad(in, left, out);
        }
        return out;
    }

  private:
    iconv_t m_cd;
};

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the eight bytes from s[i] on are there and all ASCII: sources are
// mostly ASCII, and are checked eight bytes at a time while they are.
bool EightAsciiAt(std::string_view s, std::size_t i) {
    if (i + 8 > s.size()) return false;
    std::uint64_t eight;
    std::memcpy(&eight, s.data() + i, 8);
    return (eight & 0x8080808080808080u) == 0;
}

// Whether every character that starts with a byte of 0x80 or more is one
// `length` accepts: it gives the length of the character at s[i], 0 for none.
template <typename Length>
bool EveryNonAsciiCharacter(std::string_view s, Length length) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (EightAsciiAt(s, i)) {
            i += 8;
        } else if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
        } else if (const std::size_t n = length(s, i); n > 0) {
            i += n;
        } else {
            return false;
        }
    }
    return true;
}

// Whether every byte of 0x80 or more pairs, from the start, into a character
// of two bytes in 0xA1-0xFE.
bool PairsIntoGb2312Area(std::string_view s) {
    auto inArea = [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; };
    return EveryNonAsciiCharacter(s, [&](std::string_view t, std::size_t i) -> std::size_t {
        return inArea(static_cast<unsigned char>(t[i])) && i + 1 < t.size() &&
                       inArea(static_cast<unsigned char>(t[i + 1]))
                   ? 2
                   : 0;
    });
}

// Length of the UTF-8 sequence led by b, 1 for a byte that cannot lead one.
std::size_t Utf8SequenceLength(unsigned char b) {
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they
    // give 1 as continuation bytes do.
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

}  // namespace

void FoldCaseInto(std::string& folded, std::string_view text) {
    folded.assign(text);
    // Most names are plain ASCII, whose bytes are all characters of their own.
    if (IsAscii(text)) {
        for (char& c : folded) c = FoldByte(c);
        return;
    }
    for (std::size_t i = 0; i < folded.size(); i += CharLength(folded, i))
        folded[i] = FoldByte(folded[i]);
}

std::string FoldCase(std::string_view text) {
    std::string folded;
    FoldCaseInto(folded, text);
    return folded;
}

std::size_t ByteOrderMarkSize(std::string_view text) {
    constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
    return text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

std::string_view Trim(std::string_view s) {
    // Without the cast, bytes from 0x80 up would count as blank where char is signed.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view CutToBytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    std::size_t end = 0;
    while (end < s.size()) {
        std::size_t next = end + CharLength(s, end);
        // With maxBytes 2, "A" and a double-byte character give end 1, then next 3, so only "A" is
        // kept.
        if (next > maxBytes) break;
        end = next;
    }
    return s.substr(0, end);
}

bool IsValidUtf8(std::string_view s) {
    return EveryNonAsciiCharacter(s, [](std::string_view t, std::size_t i) -> std::size_t {
        const auto lead = static_cast<unsigned char>(t[i]);
        const std::size_t length = Utf8SequenceLength(lead);
        if (length == 1 || i + length > t.size()) return 0;
        const auto second = static_cast<unsigned char>(t[i + 1]);
        // Overlong forms, surrogates and code points above U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 0;
        return length;
    });
}

std::string Cp936ToUtf8(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    thread_local Converter converter("UTF-8", "CP936");
    return converter.Convert(bytes, [](char*& in, std::size_t& left, std::string& out) {
        out += "\xEF\xBF\xBD";
        ++in;
        --left;
    });
}

std::string Utf8ToCp936(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter("CP936", "UTF-8");
    return converter.Convert(utf8, [](char*& in, std::size_t& left, std::string& out) {
        // One "?" per character: the lead byte and the continuation bytes it claims.
        std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(*in));
        // E4 BD 41 claims three bytes but stops before 41, giving "?A".
        std::size_t skip = 1;
        while (skip < length && skip < left &&
               (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
            ++skip;
        out += '?';
        in += skip;
        left -= skip;
    });
}

std::string Windows1252ToCp936(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    thread_local Converter converter("UTF-8", "CP1252");
    return Utf8ToCp936(converter.Convert(bytes, [](char*& in, std::size_t& left, std::string& out) {
        out += '?';
        ++in;
        --left;
    }));
}

SourceEncoding SourceEncodingOf(std::string_view bytes) {
    if (ByteOrderMarkSize(bytes) > 0 || IsValidUtf8(bytes)) return SourceEncoding::Utf8;
    return PairsIntoGb2312Area(bytes) ? SourceEncoding::Cp936 : SourceEncoding::Windows1252;
}

std::string SourceToCp936(std::string_view bytes, SourceEncoding encoding) {
    switch (encoding) {
        case SourceEncoding::Utf8:
            return Utf8ToCp936(bytes);
        case SourceEncoding::Windows1252:
            return Windows1252ToCp936(bytes);
        case SourceEncoding::Cp936:
            break;
    }
    return std::string(bytes);
}

}  // namespace core
