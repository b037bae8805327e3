#include "Settings.h"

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

void ReadSettings(const TIniFile& ini, FileState& state) {
    state.CurrentFile = CutUtf8(ini.ReadString("lastfile", "LastPathSave", ""), kMaxPathBytes);
    state.SelIndex = ini.ReadInteger("lastsel", "selindex", 0);
}

void WriteSettings(TIniFile& ini, const ClassTree& tree, const FileState& state) {
    ini.WriteString("lastfile", "LastPathSave", state.CurrentFile);
    if (tree.Selected())
        ini.WriteInteger("lastsel", "selindex", tree.AbsoluteIndex(tree.Selected()));
    ini.UpdateFile();
}

}  // namespace core
