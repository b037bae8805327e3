#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "Error.h"
#include "FileBytes.h"

namespace core {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The name of a "[section]" line, or false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    line = TrimBlanks(line);
    if (line.size() < 2 || line.front() != '[') return false;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimBlanks(line.substr(1, close - 1));
    return true;
}

// Splits a "key=value" line; false for any other line.
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = TrimBlanks(line.substr(0, equals));
    value = TrimBlanks(line.substr(equals + 1));
    return !key.empty() && key.front() != ';';
}

}  // namespace

bool ParseIniInteger(std::string_view text, std::int32_t& value) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    // Hexadecimal spans the full 32 bits, as written by tools that store
    // negative numbers that way; decimal must fit the signed range.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (magnitude > limit) return false;
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
}

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(m_fileName);
    } catch (const Error&) {
        return;  // a missing or unreadable file reads as empty
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            m_lineEnd = "\r\n";
        }
        m_lines.push_back(std::move(line));
        start = end + 1;
    }
}

std::size_t TIniFile::FindSection(std::string_view section) const {
    std::string_view name;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (SectionName(m_lines[i], name) && SameName(name, TrimBlanks(section))) return i;
    return npos;
}

std::size_t TIniFile::SectionEnd(std::size_t sectionLine) const {
    std::string_view name;
    std::size_t end = sectionLine + 1;
    while (end < m_lines.size() && !SectionName(m_lines[end], name)) ++end;
    return end;
}

std::size_t TIniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
    std::string_view lineKey, value;
    const std::size_t end = SectionEnd(sectionLine);
    for (std::size_t i = sectionLine + 1; i < end; ++i)
        if (KeyAndValue(m_lines[i], lineKey, value) && SameName(lineKey, TrimBlanks(key))) return i;
    return npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    const std::size_t sectionLine = FindSection(section);
    if (sectionLine == npos) return std::string(def);
    const std::size_t keyLine = FindKey(sectionLine, key);
    if (keyLine == npos) return std::string(def);
    std::string_view lineKey, value;
    KeyAndValue(m_lines[keyLine], lineKey, value);
    return std::string(value);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t def) const {
    std::int32_t value;
    return ParseIniInteger(ReadString(section, key, ""), value) ? value : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    std::size_t sectionLine = FindSection(section);
    if (sectionLine == npos) {
        if (!m_lines.empty() && !TrimBlanks(m_lines.back()).empty()) m_lines.emplace_back();
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(std::move(line));
        return;
    }
    const std::size_t keyLine = FindKey(sectionLine, key);
    if (keyLine != npos) {
        m_lines[keyLine] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so a blank line before the
    // next section stays where it was.
    std::size_t insertAt = SectionEnd(sectionLine);
    while (insertAt > sectionLine + 1 && TrimBlanks(m_lines[insertAt - 1]).empty()) --insertAt;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::UpdateFile() const {
    std::string bytes;
    for (const std::string& line : m_lines) bytes += line + m_lineEnd;
    try {
        WriteFileBytes(m_fileName, bytes);
    } catch (const Error&) {
        throw Error("Unable to write to " + m_fileName);
    }
}

}  // namespace core
