#include "SourceFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The error that opening the file for reading gives; 0 when it opens. A
// named pipe is not waited on.
int OpenError(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return errno;
    close(descriptor);
    return 0;
}

// One key for every spelling of a file: relative or absolute, through links.
// The file's device and inode, told by one call where resolving every part
// of the path would take one a part; a NUL first, which no path holds.
std::string SameFileKey(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return '\0' + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino);
    std::error_code error;
    return fs::absolute(path, error).lexically_normal().string();
}

}  // namespace

SourceFiles::SourceFiles(const std::vector<std::string>& paths,
                         const std::function<void(const std::string& folder)>& reading) {
    std::vector<std::string> listed;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // The system's reason only where it says more than the message.
        if (!fs::exists(status))
            throw Error(
                path + ": no such file or folder",
                error && error != std::errc::no_such_file_or_directory ? error.message() : "");
        if (fs::is_directory(status)) {
            ListFolderTree(path, listed, reading);
            continue;
        }
        if (const int reason = OpenError(path))
            throw Error(path + ": cannot read file", SystemReason(reason));
        listed.push_back(fs::path(path).lexically_normal().string());
    }
    std::sort(listed.begin(), listed.end());
    std::stable_sort(m_walkWarnings.begin(), m_walkWarnings.end(),
                     [](const SourceReport& a, const SourceReport& b) { return a.File < b.File; });
    for (const std::string& path : listed) {
        const auto [file, fresh] = FileId(path);
        if (fresh) m_listedByName[Lower(fs::path(path).filename().string())].push_back(file);
    }
    m_listedCount = static_cast<int>(m_paths.size());
    m_read.assign(m_paths.size(), false);
}

// One folder at a time, each read whole and closed before the next: a walk
// holding a descriptor per level runs out of them in a deep chain. Links to
// folders are not followed, so there is no loop.
void SourceFiles::ListFolderTree(const std::string& top, std::vector<std::string>& listed,
                                 const std::function<void(const std::string& folder)>& reading) {
    std::vector<fs::path> folders;
    reading(top);
    if (const std::error_code error = ListFolder(top, listed, folders))
        throw Error(top + ": cannot read folder", error.message());
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        reading(folder.string());
        if (const std::error_code error = ListFolder(folder, listed, folders))
            m_walkWarnings.push_back(
                {folder.string(), 0, "cannot read folder (" + error.message() + ")"});
    }
}

// Adds the folder's Pascal files to `listed` and its subfolders to
// `folders`; what is read before an error is kept.
std::error_code SourceFiles::ListFolder(const fs::path& folder, std::vector<std::string>& listed,
                                        std::vector<fs::path>& folders) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        if (entry->symlink_status(typeError).type() == fs::file_type::directory)
            folders.push_back(entry->path());
        else if (IsPascalFile(entry->path()) && entry->is_regular_file(typeError))
            listed.push_back(entry->path().lexically_normal().string());
        else if (typeError && IsPascalFile(entry->path()))
            m_walkWarnings.push_back(
                {entry->path().string(), 0, "cannot read file (" + typeError.message() + ")"});
    }
    return error;
}

std::pair<int, bool> SourceFiles::FileId(const std::string& path) {
    auto [entry, fresh] =
        m_idOfPath.try_emplace(SameFileKey(path), static_cast<int>(m_paths.size()));
    if (fresh) m_paths.push_back(path);
    return {entry->second, fresh};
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
        if (fs::is_regular_file(beside, error)) return FileId(beside.string()).first;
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
