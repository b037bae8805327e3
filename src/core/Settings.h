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

// Where a run keeps its settings and finds its starter tree.
struct StartFiles {
    std::string settingsFile = {};
    // An installed program's packaged starter tree, and the user's copy of it
    // that its first start makes and opens; both empty otherwise.
    std::string starterTree = {};
    std::string starterTreeCopy = {};
};

// A settings file beside the executable is used when it exists or the program
// is not installed (portable use, the build tree). An installed program (one
// with ../share/orvessa beside its folder) cannot write beside itself, so it
// keeps its settings, and the user's starter tree, in the user's own folders
// ($XDG_CONFIG_HOME and $XDG_DATA_HOME, defaulting under $HOME).
StartFiles LocateStartFiles(const std::string& executablePath = ExecutablePath());

// Makes the user's copy of the starter tree unless a file is already there,
// so a Save never touches the packaged one.
void CopyStarterTree(const StartFiles& files);

void ReadSettings(const IniFile& ini, FileState& state);
// Writes CurrentFile, and the selected node's position when a node is selected
// (otherwise the stored one stays), then writes the file, making its folder
// if need be.
void WriteSettings(IniFile& ini, const ClassTree& tree, const FileState& state);

}  // namespace core
