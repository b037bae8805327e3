#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// A private-profile (INI) file of "[section]" lines and "key=value" lines.
// Sections and keys match without regard to case or surrounding blanks;
// every line this class does not change is written back as it was read.
// Lines end at LF, CR LF or a lone CR. Only a regular file is read.
class IniFile {
  public:
    // Reads the file when it exists and can be read; otherwise starts empty.
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Decimal with an optional sign, or hexadecimal after "$" or "0x";
    // `def` when missing, empty or not a number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;
    // "Unable to write to %s" for a value holding a line break.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Writes the file; "Unable to write to %s" when it cannot.
    void UpdateFile() const;

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Where a line lies in m_bytes: its text, then its line break up to Next,
    // where the following line starts.
    struct Line {
        std::size_t Begin = npos;
        std::size_t TextEnd = npos;
        std::size_t Next = npos;
    };
    Line LineAt(std::size_t begin) const;
    std::string_view Text(const Line& line) const;
    bool FindSection(std::string_view section, Line& header) const;
    bool FindKey(const Line& header, std::string_view key, Line& keyLine) const;
    // Adds a line at the end, first ending the last line where it has no break.
    void AppendLine(std::string_view text);

    std::string m_fileName;
    // The file as read, edited in place: a huge file costs about its own size,
    // not a string per line.
    std::string m_bytes;
    // Where the lines start: past a UTF-8 byte-order mark, which is kept for writing.
    std::size_t m_linesStart = 0;
    // Line break for new lines: the file's first one.
    std::string m_lineEnd;
};

// Parses an integer setting; false when the text is not a number.
bool ParseIniInteger(std::string_view text, std::int32_t& value);

}  // namespace core
