/*
 * Asks the system for the running program's path, derives the settings path from it, and repeats
 * text.
 */
#include "UnitPubFun2.h"

#include <filesystem>

namespace core {

std::string ExecutablePath() {
    // With an error code passed, a failed read gives an empty path instead of throwing.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string GetIniFileName(const std::string& executablePath) {
    return std::filesystem::path(executablePath).replace_extension("ini").string();
}

std::string RepeatStr(int n, std::string_view text) {
    std::string repeated;
    for (int i = 0; i <= n; ++i) repeated += text;
    return repeated;
}

}  // namespace core
