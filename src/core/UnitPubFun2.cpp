#include "UnitPubFun2.h"

#include <filesystem>

namespace core {

std::string ExecutablePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string GetIniFileName(const std::string& executablePath) {
    return std::filesystem::path(executablePath).replace_extension("ini").string();
}

}  // namespace core
