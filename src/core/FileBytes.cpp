#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "Error.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// Why a file of this kind is not read.
std::string NotARegularFile(const struct stat& info) {
    return S_ISDIR(info.st_mode) ? SystemReason(EISDIR) : "not a regular file";
}

FileStamp StampOfInfo(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return !a.empty();
    std::error_code errorA, errorB;
    const fs::path canonicalA = fs::weakly_canonical(a, errorA);
    const fs::path canonicalB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

std::optional<FileStamp> StampOf(const std::string& fileName) {
    struct stat info;
    if (stat(fileName.c_str(), &info) != 0) return std::nullopt;
    return StampOfInfo(info);
}

FileReader::FileReader(std::string fileName, std::size_t allowance)
    : m_fileName(std::move(fileName)) {
    // Only files are read: opening a pipe that nobody writes to waits for ever,
    // and a device may never end (/dev/zero) or act on being opened. The open
    // does not wait either, should a pipe take the file's place after the stat.
    struct stat info;
    if (stat(m_fileName.c_str(), &info) != 0) throw CannotOpenFile(m_fileName, SystemReason());
    if (!S_ISREG(info.st_mode)) throw CannotOpenFile(m_fileName, NotARegularFile(info));
    m_fd = open(m_fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) throw CannotOpenFile(m_fileName, SystemReason());
    std::string failure;
    if (fstat(m_fd, &info) != 0 || fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK) != 0)
        failure = SystemReason();
    else if (!S_ISREG(info.st_mode))
        failure = NotARegularFile(info);
    if (!failure.empty()) {
        close(m_fd);
        throw CannotOpenFile(m_fileName, failure);
    }
    m_statedSize = static_cast<std::size_t>(info.st_size);
    m_stamp = StampOfInfo(info);
    m_limit = m_statedSize + allowance;
}

FileReader::~FileReader() {
    close(m_fd);
}

std::size_t FileReader::ReadInto(std::string& bytes, std::size_t count) {
    constexpr std::size_t kChunk = 1 << 16;
    const std::size_t start = bytes.size();
    char buffer[kChunk];
    while (bytes.size() - start < count) {
        const ssize_t got = read(m_fd, buffer, std::min(kChunk, count - (bytes.size() - start)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw CannotOpenFile(m_fileName, SystemReason());
        if (got == 0) break;
        m_read += static_cast<std::size_t>(got);
        if (m_read > m_limit)
            throw CannotOpenFile(m_fileName, "it holds more than the " +
                                                 std::to_string(m_statedSize) +
                                                 " bytes its size states");
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes.size() - start;
}

std::string FileReader::ReadFrom(std::size_t offset) {
    std::string bytes(m_statedSize - std::min(offset, m_statedSize), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = pread(m_fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw CannotOpenFile(m_fileName, SystemReason());
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::string FileReader::Read(std::size_t count) {
    std::string bytes;
    // Once, rather than doubling as the bytes come.
    bytes.reserve(std::min(count, m_limit - std::min(m_read, m_limit)));
    ReadInto(bytes, count);
    return bytes;
}

std::string ReadFileBytes(const std::string& fileName, std::size_t spareBytes) {
    FileReader file(fileName, kGrowthAllowance);
    std::string bytes;
    bytes.reserve(file.StatedSize() + spareBytes);
    while (file.ReadInto(bytes, std::size_t(1) << 20) > 0) {
    }
    return bytes;
}

namespace {

// The new file gets the owner and group of the one it replaces where this
// process may give them (root may; others only a group they belong to).
void KeepOwner(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : m_name(target), m_target(std::move(target)) {
    // A device or a pipe holds no file to keep, and renaming over it would
    // replace the device node itself: the bytes go straight into it.
    struct stat existing;
    if (stat(m_target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISDIR(existing.st_mode)) {
        // Not blocking on a pipe that nobody reads.
        m_fd = open(m_target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) throw CannotCreateFile(m_name, SystemReason());
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    std::error_code ec;
    // Through a link, the file it points at is the one to replace. A link to
    // nothing is refused: renaming over it would replace the link itself.
    struct stat link;
    if (lstat(m_target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        fs::path resolved = fs::canonical(m_target, ec);
        if (ec)
            throw CannotCreateFile(m_name, ec == std::errc::no_such_file_or_directory
                                               ? "the link points at nothing"
                                               : ec.message());
        m_target = resolved.string();
    }
    fs::path path(m_target);
    if (fs::is_directory(path, ec)) throw CannotCreateFile(m_name, SystemReason(EISDIR));
    if (!path.has_filename()) throw CannotCreateFile(m_name, "no file name");
    // The rename would replace a file the user may not write to.
    if (access(m_target.c_str(), W_OK) != 0 && errno != ENOENT)
        throw CannotCreateFile(m_name, SystemReason());

    std::string prefix(".");
    prefix += path.filename().string();
    prefix += ".tmp" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        fs::path candidate = path.parent_path() / (prefix + std::to_string(attempt));
        m_fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            m_temporary = candidate.string();
        else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) throw CannotCreateFile(m_name, SystemReason());

    // The new file keeps the owner and access rights of the one it replaces;
    // the owner first, as changing it clears the set-user-ID bit.
    struct stat old;
    if (stat(m_target.c_str(), &old) == 0) {
        KeepOwner(m_fd, old);
        fchmod(m_fd, old.st_mode & 07777);
    }
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) close(m_fd);
    if (!m_temporary.empty()) unlink(m_temporary.c_str());
}

void AtomicFile::Write(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = write(m_fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw StreamWriteError(SystemReason());
        if (written == 0) throw StreamWriteError("no byte was written");
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The disk starts on what is written while the rest is made, so that
    // Commit's fsync finds little left to wait for; only a hint, so its
    // failure is not one. A length of 0 would mean the whole file.
    if (!m_temporary.empty() && !bytes.empty())
        sync_file_range(m_fd, m_written, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    m_written += static_cast<off_t>(bytes.size());
}

void AtomicFile::Commit() {
    if (m_temporary.empty()) {  // written in place; devices need not support fsync
        if (close(std::exchange(m_fd, -1)) != 0) throw StreamWriteError(SystemReason());
        return;
    }
    // Data must be on disk before the rename makes it the target.
    if (fsync(m_fd) != 0) throw StreamWriteError(SystemReason());
    const int fd = std::exchange(m_fd, -1);
    if (close(fd) != 0) throw StreamWriteError(SystemReason());
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw CannotCreateFile(m_name, SystemReason());
    m_temporary.clear();
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
    AtomicFile file(fileName);
    file.Write(bytes);
    file.Commit();
}

}  // namespace core
