#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// What tells one version of a file from another: a file replaced by a
// rename, rewritten or touched differs from before in at least one of these.
struct FileStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// Whether two names lead to one file, however spelled: relative or absolute,
// through links. An empty name leads to none.
bool SameFile(const std::string& a, const std::string& b);

// The stamp of the file a name leads to, through links; none when no file is there.
std::optional<FileStamp> StampOf(const std::string& fileName);

// A regular file open for reading that yields no more than the size it states
// plus `allowance`: a procfs file states 0 bytes and may hold gigabytes
// (/proc/self/pagemap). "Cannot open file %s" when it cannot be read, is not a
// regular file (a folder, a pipe or a device; no pipe is waited on), or holds
// more than that.
class FileReader {
  public:
    FileReader(std::string fileName, std::size_t allowance);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::size_t StatedSize() const { return m_statedSize; }
    // The stamp of the file as it was opened.
    const FileStamp& Stamp() const { return m_stamp; }
    // Appends up to `count` bytes; returns how many, fewer only at the file's end.
    std::size_t ReadInto(std::string& bytes, std::size_t count);
    std::string Read(std::size_t count);
    // The bytes from `offset` up to the size the file stated when opened,
    // wherever the reading has got to.
    std::string ReadFrom(std::size_t offset);

  private:
    std::string m_fileName;
    int m_fd = -1;
    std::size_t m_statedSize = 0;
    FileStamp m_stamp;
    std::size_t m_limit = 0;
    std::size_t m_read = 0;
};

// What a file may grow by while it is read whole.
constexpr std::size_t kGrowthAllowance = std::size_t(1) << 20;

// The whole file, read by a FileReader with kGrowthAllowance. `spareBytes` of
// room are reserved after the bytes, for a caller that will add to them
// without copying a big file again.
std::string ReadFileBytes(const std::string& fileName, std::size_t spareBytes = 0);

// Writes a file so that a failure never damages the file already there: the
// bytes go to a temporary file in the target's folder, which replaces the
// target only once complete, with the old file's owner and access rights
// where the process may set them. A device or pipe (/dev/null, /dev/stdout) is
// written in place; a symbolic link is written through, and one that points
// at nothing is refused.
class AtomicFile {
  public:
    // Fails with "Cannot create file %s" before anything is written.
    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends to the new file; "Stream write error" when the bytes cannot all
    // be written.
    void Write(std::string_view bytes);
    // Makes the new file the target.
    void Commit();

  private:
    std::string m_name;    // as given, for messages
    std::string m_target;  // the file the rename replaces
    std::string m_temporary;
    int m_fd = -1;
    off_t m_written = 0;
};

void WriteFileBytes(const std::string& fileName, std::string_view bytes);

}  // namespace core
