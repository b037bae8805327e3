#pragma once

#include "ClassTree.h"
#include "IniFile.h"
#include "TreeFile.h"

// The two values carried from one run to the next: the current tree file and
// the position of the selected node.
namespace core {

// Full path of the running executable.
std::string ExecutablePath();

// The settings file beside the executable: its path with the extension
// replaced by "ini", or ".ini" appended when it has none.
std::string SettingsFilePath(const std::string& executablePath = ExecutablePath());

void ReadSettings(const IniFile& ini, FileState& state);
// Writes CurrentFile, and the selected node's position when a node is selected
// (otherwise the stored one stays), then writes the file.
void WriteSettings(IniFile& ini, const ClassTree& tree, const FileState& state);

}  // namespace core
