#pragma once

#include <string>

// Helpers shared by the window and the command-line tool.
namespace core {

// Full path of the running executable.
std::string ExecutablePath();

// The settings file beside the executable: its path with the extension
// replaced by "ini", or ".ini" appended when it has none.
std::string GetIniFileName(const std::string& executablePath = ExecutablePath());

}  // namespace core
