#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core::scan {

// The files of a scan by id, the listed ones first, then those that include
// directives name; and which include directive names which file.
class SourceFiles {
  public:
    // Lists the Object Pascal files at `paths`: files, or folders read
    // recursively. Throws Error when a path does not exist.
    explicit SourceFiles(const std::vector<std::string>& paths);

    int ListedCount() const { return m_listedCount; }
    const std::string& Path(int file) const { return m_paths[file]; }
    // "path:line", for messages.
    std::string Where(int file, int line) const {
        return m_paths[file] + ":" + std::to_string(line);
    }

    // The file that an include directive in `includer` names; nothing when
    // there is none.
    std::optional<int> FindInclude(int includer, std::string_view name);

    // A listed file read as part of a unit is not read again on its own.
    void MarkRead(int file) {
        if (file < m_listedCount) m_read[file] = true;
    }
    bool WasRead(int file) const { return m_read[file]; }

  private:
    int FileId(const std::string& path);

    std::vector<std::string> m_paths;
    int m_listedCount = 0;
    std::unordered_map<std::string, int> m_idOfPath;
    std::unordered_map<std::string, std::vector<int>> m_listedByName;  // lower-case file name
    std::vector<bool> m_read;                                          // of the listed files
};

}  // namespace core::scan
