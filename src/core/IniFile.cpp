#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "Cp936.h"
#include "Error.h"
#include "FileBytes.h"

namespace core {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The name of a "[section]" line, or false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// Splits a "key=value" line; false for any other line.
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return !key.empty() && key.front() != ';';
}

constexpr std::size_t kEditRoom = 1 << 16;

}  // namespace

bool ParseIniInteger(std::string_view text, std::int32_t& value) {
    text = Trim(text);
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

IniFile::IniFile(std::string fileName) : m_fileName(std::move(fileName)) {
    try {
        // Room for the values written at exit, so that a huge file is not copied for them.
        m_bytes = ReadFileBytes(m_fileName, kEditRoom);
    } catch (const Error&) {
        // A missing or unreadable file, or one that is no regular file, reads as empty.
    }
    // The mark stays in the file as it was; the lines start after it.
    m_linesStart = ByteOrderMarkSize(m_bytes);
    const Line first = LineAt(m_linesStart);
    m_lineEnd = first.TextEnd < first.Next
                    ? m_bytes.substr(first.TextEnd, first.Next - first.TextEnd)
                    : std::string("\n");
}

IniFile::Line IniFile::LineAt(std::size_t begin) const {
    // A line ends at LF, CR LF or a lone CR.
    const char* const data = m_bytes.data();
    const std::size_t size = m_bytes.size();
    std::size_t end = begin;
    while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
    std::size_t next = end;
    if (next < size && data[next++] == '\r' && next < size && data[next] == '\n') ++next;
    return {begin, end, next};
}

std::string_view IniFile::Text(const Line& line) const {
    return std::string_view(m_bytes).substr(line.Begin, line.TextEnd - line.Begin);
}

bool IniFile::FindSection(std::string_view section, Line& header) const {
    std::string_view name;
    for (std::size_t at = m_linesStart; at < m_bytes.size(); at = header.Next) {
        header = LineAt(at);
        if (SectionName(Text(header), name) && SameName(name, Trim(section))) return true;
    }
    return false;
}

bool IniFile::FindKey(const Line& header, std::string_view key, Line& keyLine) const {
    std::string_view name, lineKey, value;
    for (std::size_t at = header.Next; at < m_bytes.size(); at = keyLine.Next) {
        keyLine = LineAt(at);
        if (SectionName(Text(keyLine), name)) break;
        if (KeyAndValue(Text(keyLine), lineKey, value) && SameName(lineKey, Trim(key))) return true;
    }
    return false;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    Line header, keyLine;
    if (!FindSection(section, header) || !FindKey(header, key, keyLine)) return std::string(def);
    std::string_view lineKey, value;
    KeyAndValue(Text(keyLine), lineKey, value);
    return std::string(value);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
    std::int32_t value;
    return ParseIniInteger(ReadString(section, key, ""), value) ? value : def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break inside the value would turn the rest of it into lines of their own.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw Error("Unable to write to " + m_fileName);
    std::string text(key);
    (text += '=') += value;
    Line header, keyLine;
    if (!FindSection(section, header)) {
        // The last line's text: all after the last break before the file's final one.
        std::size_t end = m_bytes.size();
        if (end > m_linesStart && m_bytes[end - 1] == '\n') --end;
        if (end > m_linesStart && m_bytes[end - 1] == '\r') --end;
        std::size_t begin = end;
        while (begin > m_linesStart && m_bytes[begin - 1] != '\n' && m_bytes[begin - 1] != '\r')
            --begin;
        if (!Trim(std::string_view(m_bytes).substr(begin, end - begin)).empty()) AppendLine("");
        AppendLine("[" + std::string(section) + "]");
        AppendLine(text);
        return;
    }
    if (FindKey(header, key, keyLine)) {
        m_bytes.replace(keyLine.Begin, keyLine.TextEnd - keyLine.Begin, text);
        return;
    }
    // After the section's last non-blank line, so a blank line before the
    // next section stays where it was.
    std::size_t insertAt = header.Next;
    std::string_view name;
    for (std::size_t at = header.Next; at < m_bytes.size(); at = keyLine.Next) {
        keyLine = LineAt(at);
        if (SectionName(Text(keyLine), name)) break;
        if (!Trim(Text(keyLine)).empty()) insertAt = keyLine.Next;
    }
    if (insertAt == m_bytes.size())
        AppendLine(text);
    else
        m_bytes.insert(insertAt, text + m_lineEnd);
}

void IniFile::AppendLine(std::string_view text) {
    // The line before it needs a line break of its own, even where the file had none.
    if (m_bytes.size() > m_linesStart && m_bytes.back() != '\n' && m_bytes.back() != '\r')
        m_bytes += m_lineEnd;
    (m_bytes += text) += m_lineEnd;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::UpdateFile() const {
    try {
        WriteFileBytes(m_fileName, m_bytes);
    } catch (const Error&) {
        throw Error("Unable to write to " + m_fileName);
    }
}

}  // namespace core
