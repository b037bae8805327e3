#include "Settings.h"

#include <cstdlib>
#include <filesystem>

#include "FileBytes.h"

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

// A folder named by an XDG variable, or its default under $HOME; empty when
// neither is set. Relative paths in the variable are ignored, as the XDG base
// directory rules say.
std::filesystem::path UserFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value && std::filesystem::path(value).is_absolute()) return value;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / underHome;
    return {};
}

}  // namespace

std::string ExecutablePath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string SettingsFilePath(const std::string& executablePath) {
    return std::filesystem::path(executablePath).replace_extension("ini").string();
}

StartFiles LocateStartFiles(const std::string& executablePath) {
    const std::string besideExecutable = SettingsFilePath(executablePath);
    const std::filesystem::path packaged =
        std::filesystem::path(executablePath).parent_path() / ".." / "share" / "orvessa";
    const std::filesystem::path config = UserFolder("XDG_CONFIG_HOME", ".config");
    const std::filesystem::path data = UserFolder("XDG_DATA_HOME", ".local/share");
    std::error_code error;
    if (std::filesystem::exists(besideExecutable, error) ||
        !std::filesystem::is_directory(packaged, error) || config.empty() || data.empty())
        return {besideExecutable, "", ""};
    const std::filesystem::path starter = packaged.lexically_normal() / "vcl.dvcl";
    std::filesystem::path copy = data / "orvessa" / "vcl.dvcl";
    // Installed into the user's own data folder (a prefix of ~/.local), the
    // packaged tree lies where the copy would: the copy takes another name.
    if (std::filesystem::weakly_canonical(copy, error) ==
        std::filesystem::weakly_canonical(starter, error))
        copy.replace_filename("vcl-copy.dvcl");
    return {(config / "orvessa" / "orvessa.ini").string(), starter.string(), copy.string()};
}

void CopyStarterTree(const StartFiles& files) {
    std::error_code error;
    if (std::filesystem::exists(files.starterTreeCopy, error)) return;
    std::filesystem::create_directories(std::filesystem::path(files.starterTreeCopy).parent_path(),
                                        error);
    WriteFileBytes(files.starterTreeCopy, ReadFileBytes(files.starterTree));
}

void ReadSettings(const IniFile& ini, FileState& state) {
    state.CurrentFile = CutUtf8(ini.ReadString("lastfile", "LastPathSave", ""), kMaxPathBytes);
    state.SelectedPosition = ini.ReadInteger("lastsel", "selindex", 0);
}

void WriteSettings(IniFile& ini, const ClassTree& tree, const FileState& state) {
    ini.WriteString("lastfile", "LastPathSave", state.CurrentFile);
    if (tree.Selected()) ini.WriteInteger("lastsel", "selindex", tree.PositionOf(tree.Selected()));
    std::error_code error;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(std::filesystem::path(ini.FileName()).parent_path(), error);
    ini.UpdateFile();
}

}  // namespace core
