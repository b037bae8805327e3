#pragma once

#include <string>
#include <vector>

#include "ClassTree.h"
#include "SourceScan.h"
#include "UndoHistory.h"

namespace core {

struct MergeResult {
    int Added = 0;  // new nodes
    // Of those, the nodes of parents the sources do not declare.
    int UndeclaredParentsAdded = 0;
    int Kept = 0;  // declared classes that already had their node
    // Nodes that disagree with the sources and were left as the user has them.
    std::vector<SourceReport> Conflicts;
    TreeGrowth Growth;
    // The node of each class of SourceScan::Classes, at the same index.
    std::vector<TreeNode> ClassNodes;
};

// Brings the tree up to date with the scanned classes without deleting or
// moving a node: classes are matched to nodes by caption (and unit where
// captions repeat), missing ones are appended under their parent's node, and
// empty unit names are filled in. Into an empty tree this builds the whole
// tree, children in case-insensitive name order.
MergeResult MergeSourceClasses(ClassTree& tree, const SourceScan& scan);

// "N classes in M files: A added, K kept, C conflicts, W warnings"
std::string MergeSummary(const SourceScan& scan, const MergeResult& merge);
// "A added: N classes, R undeclared parents", what the added nodes are.
std::string AddedSummary(const MergeResult& merge);

}  // namespace core
