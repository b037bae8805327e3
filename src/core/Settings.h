#pragma once

#include "ClassTree.h"
#include "IniFile.h"
#include "TreeFile.h"

// The two values carried from one run to the next: the current tree file and
// the absolute index of the selected node.
namespace core {

void ReadSettings(const TIniFile& ini, FileState& state);
// Writes CurrentFile, and the selected node's index when a node is selected
// (otherwise the stored index stays), then writes the file.
void WriteSettings(TIniFile& ini, const ClassTree& tree, const FileState& state);

}  // namespace core
