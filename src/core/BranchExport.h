#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ClassTree.h"
#include "ProgressSink.h"

// Writing the branch of a node as text (two layouts) or as an HTML page, in
// code page 936. Files are replaced whole, or not at all.
namespace core {

// The nodes of the node's branch, in pre-order.
std::vector<TreeNode> CollectBranch(TreeNode node);

// The name the node's record stores, whole: the caption where the record holds
// its first bytes, since a record holds 50 at most.
std::string_view StoredName(TreeNode node);

// The node's caption after those of its ancestors, each followed by "\".
std::string NodePath(TreeNode node);

// The indented text (the menu's "形式1"): per node, 3 spaces per stored level, the stored name,
// the label " 所在单元文件：" and the unit name, CR LF; then one more CR LF.
void ExportIndentedText(const std::string& fileName, const std::vector<TreeNode>& branch,
                        ProgressSink& progress);

// The paths (the menu's "形式2"): per node of the branch, its path and unit name, both trimmed,
// joined by " 所在单元文件:" and followed by LF CR LF CR; then CR LF.
void ExportPaths(const std::string& fileName, TreeNode node, ProgressSink& progress);

// An HTML page with one line per node, indented with non-breaking spaces.
void ExportHtml(const std::string& fileName, const std::vector<TreeNode>& branch,
                ProgressSink& progress);

enum class BranchFormat { IndentedText, Paths, Html };

// The bytes free to the user on the file system that would hold the file; the
// most there can be where that cannot be told (a device, a folder that is not there).
std::uintmax_t FreeSpaceFor(const std::string& fileName);

using FreeSpace = std::function<std::uintmax_t(const std::string& fileName)>;

// Writes the branch of the node as indented text, as paths or as the HTML page.
// An export larger than `freeSpace` says the file's file system has room for
// fails before anything is written: deep branches make exports of many gigabytes.
void ExportBranch(BranchFormat format, const std::string& fileName, TreeNode node,
                  ProgressSink& progress, const FreeSpace& freeSpace = FreeSpaceFor);

// The number of bytes ExportBranch writes.
std::uintmax_t BranchExportSize(BranchFormat format, TreeNode node);

// Takes the bytes of an export a piece at a time.
using ByteWriter = std::function<void(std::string_view)>;

// The bytes ExportBranch would put in the file, handed to `write` instead.
void WriteBranch(BranchFormat format, TreeNode node, const ByteWriter& write,
                 ProgressSink& progress);

}  // namespace core
