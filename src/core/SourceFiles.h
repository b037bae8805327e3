#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SourceScan.h"

namespace core::scan {

// The files of a scan by id, the listed ones first, then those that include
// directives name; and which include directive names which file.
class SourceFiles {
  public:
    // Lists the Object Pascal files at `paths`: files, or folders read
    // recursively, each file once however it is spelled, telling `reading`
    // the name of each folder it reads. Throws Error when a path does not
    // exist or cannot be read; what cannot be read under a folder is a warning.
    explicit SourceFiles(
        const std::vector<std::string>& paths,
        const std::function<void(const std::string& folder)>& reading = [](const std::string&) {});

    // Folders and files under the paths that could not be read, in path
    // order; each with line 0.
    const std::vector<SourceReport>& WalkWarnings() const { return m_walkWarnings; }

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
    void ListFolderTree(const std::string& top, std::vector<std::string>& listed,
                        const std::function<void(const std::string& folder)>& reading);
    std::error_code ListFolder(const std::filesystem::path& folder,
                               std::vector<std::string>& listed,
                               std::vector<std::filesystem::path>& folders);
    // The file's id, and whether it is new.
    std::pair<int, bool> FileId(const std::string& path);

    std::vector<std::string> m_paths;
    int m_listedCount = 0;
    std::unordered_map<std::string, int> m_idOfPath;                   // by canonical path
    std::unordered_map<std::string, std::vector<int>> m_listedByName;  // lower-case file name
    std::vector<bool> m_read;                                          // of the listed files
    std::vector<SourceReport> m_walkWarnings;
};

}  // namespace core::scan
