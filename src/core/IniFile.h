#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    std::size_t FindSection(std::string_view section) const;
    // Line of the key inside the section that starts at line `sectionLine`.
    std::size_t FindKey(std::size_t sectionLine, std::string_view key) const;
    std::size_t SectionEnd(std::size_t sectionLine) const;

    struct Line {
        std::string Text;
        std::string End;  // "\n", "\r\n", "\r", or empty for a last line without one
    };
    void InsertLine(std::size_t at, Line line);

    std::string m_fileName;
    // Skipped for reading and written back: empty, or the UTF-8 byte-order mark.
    std::string m_byteOrderMark;
    std::vector<Line> m_lines;
    // Line break for new lines: the file's first one.
    std::string m_lineEnd;
};

// Parses an integer setting; false when the text is not a number.
bool ParseIniInteger(std::string_view text, std::int32_t& value);

}  // namespace core
