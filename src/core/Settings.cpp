#include "Settings.h"

#include <filesystem>

namespace core {

namespace {

constexpr std::size_t kMaxPathBytes = 2047;

// Cuts UTF-8 text to whole characters.
std::string CutUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string ExecutablePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string SettingsFilePath(const std::string& executablePath) {
    return std::filesystem::path(executablePath).replace_extension("ini").string();
}

void ReadSettings(const IniFile& ini, FileState& state) {
    state.CurrentFile = CutUtf8(ini.ReadString("lastfile", "LastPathSave", ""), kMaxPathBytes);
    state.SelectedPosition = ini.ReadInteger("lastsel", "selindex", 0);
}

void WriteSettings(IniFile& ini, const ClassTree& tree, const FileState& state) {
    ini.WriteString("lastfile", "LastPathSave", state.CurrentFile);
    if (tree.Selected()) ini.WriteInteger("lastsel", "selindex", tree.PositionOf(tree.Selected()));
    ini.UpdateFile();
}

}  // namespace core
