#pragma once

#include <string>
#include <string_view>

// Helpers shared by the window and the command-line tool.
namespace core {

// Full path of the running executable.
std::string ExecutablePath();

// The settings file beside the executable: its path with the extension
// replaced by "ini", or ".ini" appended when it has none.
std::string GetIniFileName(const std::string& executablePath = ExecutablePath());

// N + 1 copies of text when N >= 0 (N = 0 gives one copy); empty when N < 0.
std::string RepeatStr(int n, std::string_view text);

}  // namespace core
