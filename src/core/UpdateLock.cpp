#include "UpdateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace core {

namespace fs = std::filesystem;

UpdateLock::UpdateLock(const std::string& fileName) {
    // Through a link, the file is replaced in the folder of the file it points at.
    std::error_code ec;
    fs::path file = fs::weakly_canonical(fileName, ec);
    if (ec) file = fileName;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

UpdateLock::~UpdateLock() {
    // Closing the folder lets the lock go.
    if (m_fd >= 0) close(m_fd);
}

}  // namespace core
