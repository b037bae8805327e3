#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The whole file, or false when it cannot be read. Only a regular file is
// read: opening a pipe would wait for a writer, and a device may never end.
bool ReadRegularFile(const std::string& fileName, std::string& bytes) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) bytes.resize(static_cast<std::size_t>(info.st_size));
    // The size it had when opened: a file growing meanwhile is read up to there.
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        ok = got >= 0;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    bytes.resize(ok ? done : 0);
    return ok;
}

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
    std::string bytes;
    // A missing or unreadable file reads as empty.
    ReadRegularFile(m_fileName, bytes);
    std::size_t start = 0;
    if (std::string_view(bytes).starts_with(kByteOrderMark)) {
        m_byteOrderMark = kByteOrderMark;
        start = kByteOrderMark.size();
    }
    // A line ends at LF, CR LF or a lone CR.
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        Line line;
        if (end == std::string::npos) {
            line.Text = bytes.substr(start);
            end = bytes.size();
        } else {
            line.Text = bytes.substr(start, end - start);
            const bool crlf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            line.End = crlf ? "\r\n" : bytes.substr(end, 1);
            if (crlf) ++end;
            if (m_lineEnd.empty()) m_lineEnd = line.End;
        }
        m_lines.push_back(std::move(line));
        start = end + 1;
    }
    if (m_lineEnd.empty()) m_lineEnd = "\n";
}

std::size_t IniFile::FindSection(std::string_view section) const {
    std::string_view name;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (SectionName(m_lines[i].Text, name) && SameName(name, Trim(section))) return i;
    return npos;
}

std::size_t IniFile::SectionEnd(std::size_t sectionLine) const {
    std::string_view name;
    std::size_t end = sectionLine + 1;
    while (end < m_lines.size() && !SectionName(m_lines[end].Text, name)) ++end;
    return end;
}

std::size_t IniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
    std::string_view lineKey, value;
    const std::size_t end = SectionEnd(sectionLine);
    for (std::size_t i = sectionLine + 1; i < end; ++i)
        if (KeyAndValue(m_lines[i].Text, lineKey, value) && SameName(lineKey, Trim(key))) return i;
    return npos;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    const std::size_t sectionLine = FindSection(section);
    if (sectionLine == npos) return std::string(def);
    const std::size_t keyLine = FindKey(sectionLine, key);
    if (keyLine == npos) return std::string(def);
    std::string_view lineKey, value;
    KeyAndValue(m_lines[keyLine].Text, lineKey, value);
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
    Line line{std::string(key) + "=" + std::string(value), m_lineEnd};
    const std::size_t sectionLine = FindSection(section);
    if (sectionLine == npos) {
        if (!m_lines.empty() && !Trim(m_lines.back().Text).empty())
            InsertLine(m_lines.size(), Line{"", m_lineEnd});
        InsertLine(m_lines.size(), Line{"[" + std::string(section) + "]", m_lineEnd});
        InsertLine(m_lines.size(), std::move(line));
        return;
    }
    const std::size_t keyLine = FindKey(sectionLine, key);
    if (keyLine != npos) {
        m_lines[keyLine].Text = std::move(line.Text);
        return;
    }
    // After the section's last non-blank line, so a blank line before the
    // next section stays where it was.
    std::size_t insertAt = SectionEnd(sectionLine);
    while (insertAt > sectionLine + 1 && Trim(m_lines[insertAt - 1].Text).empty()) --insertAt;
    InsertLine(insertAt, std::move(line));
}

void IniFile::InsertLine(std::size_t at, Line line) {
    // The line before it needs a line break of its own, even where the file had none.
    if (at > 0 && m_lines[at - 1].End.empty()) m_lines[at - 1].End = m_lineEnd;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::UpdateFile() const {
    std::string bytes = m_byteOrderMark;
    for (const Line& line : m_lines) bytes += line.Text + line.End;
    try {
        WriteFileBytes(m_fileName, bytes);
    } catch (const Error&) {
        throw Error("Unable to write to " + m_fileName);
    }
}

}  // namespace core
