#include "SourceFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Error.h"

namespace core::scan {

namespace {

namespace fs = std::filesystem;

// File names are UTF-8, so no byte of another character is changed.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsPascalFile(const fs::path& path) {
    const std::string extension = Lower(path.extension().string());
    return extension == ".pas" || extension == ".pp" || extension == ".dpr" ||
           extension == ".lpr" || extension == ".inc";
}

// "../../inc/x.inc" as "inc/x.inc": the part a copy's path must end with.
fs::path WithoutLeadingSteps(const fs::path& path) {
    fs::path rest;
    for (const fs::path& part : path)
        if (part == ".." || part == ".")
            rest.clear();
        else
            rest /= part;
    return rest;
}

// Steps from one folder to the other through their deepest common folder.
int FolderDistance(const fs::path& a, const fs::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() && ib != b.end() && *ia == *ib) ++ia, ++ib;
    return static_cast<int>(std::distance(ia, a.end()) + std::distance(ib, b.end()));
}

}  // namespace

SourceFiles::SourceFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> listed;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // The system's reason only where it says more than the message.
        if (!fs::exists(status))
            throw Error(
                path + ": no such file or folder",
                error && error != std::errc::no_such_file_or_directory ? error.message() : "");
        if (!fs::is_directory(status)) {
            listed.push_back(fs::path(path).lexically_normal().string());
            continue;
        }
        auto options = fs::directory_options::skip_permission_denied;
        for (auto entry = fs::recursive_directory_iterator(path, options, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (entry->is_regular_file(error) && IsPascalFile(entry->path()))
                listed.push_back(entry->path().lexically_normal().string());
        }
    }
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (const std::string& path : listed) {
        const int file = FileId(path);
        m_listedByName[Lower(fs::path(path).filename().string())].push_back(file);
    }
    m_listedCount = static_cast<int>(listed.size());
    m_read.assign(listed.size(), false);
}

int SourceFiles::FileId(const std::string& path) {
    auto [entry, fresh] = m_idOfPath.try_emplace(path, static_cast<int>(m_paths.size()));
    if (fresh) m_paths.push_back(path);
    return entry->second;
}

std::optional<int> SourceFiles::FindInclude(int includer, std::string_view name) {
    // The system would read the name only up to a NUL: another file's name.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string written(name);
    std::replace(written.begin(), written.end(), '\\', '/');
    std::vector<fs::path> spellings = {written};
    // As the compiler does for a name without extension.
    if (!spellings[0].has_extension())
        for (const char* extension : {".inc", ".pp", ".pas"})
            spellings.push_back(written + extension);
    const fs::path folder = fs::path(m_paths[includer]).parent_path();
    for (const fs::path& spelling : spellings) {
        const fs::path beside = (folder / spelling).lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(beside, error)) return FileId(beside.string());
    }
    // Sources written on other systems spell include names in any case; then
    // the listed copy nearest to the including file whose path ends as written.
    for (const fs::path& spelling : spellings) {
        const auto copies = m_listedByName.find(Lower(spelling.filename().string()));
        if (copies == m_listedByName.end()) continue;
        const std::string ending = "/" + Lower(WithoutLeadingSteps(spelling).string());
        const fs::path expectedFolder = (folder / spelling).lexically_normal().parent_path();
        std::optional<int> nearest;
        int nearestDistance = 0;
        for (const int copy : copies->second) {
            if (!Lower(m_paths[copy]).ends_with(ending)) continue;
            const int distance =
                FolderDistance(expectedFolder, fs::path(m_paths[copy]).parent_path());
            if (!nearest || distance < nearestDistance) nearest = copy, nearestDistance = distance;
        }
        if (nearest) return nearest;
    }
    return std::nullopt;
}

}  // namespace core::scan
