#pragma once

#include <functional>
#include <string_view>

#include "ClassTree.h"

// The tree as indented text, one node a line, in code page 936.
namespace core {

// " 所在单元文件：" (ending in the full-width colon): what stands between a
// class name and its unit name in indented text.
inline constexpr std::string_view kUnitFileLabel =
    "\x20\xcb\xf9\xd4\xda\xb5\xa5\xd4\xaa\xce\xc4\xbc\xfe\xa3\xba";

// Builds a tree from lines (each ended by CR LF, LF or a lone CR) of 3 spaces
// (or one TAB) per level, then the class name, optionally followed by
// kUnitFileLabel and the unit name. Blank lines are skipped; the first line's
// indentation is the roots' level; depths are rebuilt as the tree file's
// loader does.
ClassTree ImportTreeText(std::string_view text);

// Every node in pre-order as one line: 3 spaces per level, caption, TAB,
// unit name, LF, handed over with its node. Line by line, since deep trees
// make long outlines.
void WriteTreeOutline(const ClassTree& tree,
                      const std::function<void(TreeNode, std::string_view)>& writeLine);

}  // namespace core
