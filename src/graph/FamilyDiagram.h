#pragma once

#include <string>
#include <vector>

#include "core/ClassTree.h"

// What a diagram of a class's family shows: its ancestors up to its root,
// the class, and its descendants to a depth, within a number of boxes.
namespace graph {

// Every level of descendants.
constexpr int kWholeBranch = -1;

// The most boxes of either kind a diagram holds, whatever its limits say:
// dot's time grows with the square of the boxes, and this many take it about
// 20 s. Past it a diagram holds fewer class boxes, and more "… k more".
constexpr int kMostBoxes = 20000;

struct FamilyLimits {
    // Levels of descendants below the class, or kWholeBranch.
    int Depth = 2;
    // The most class boxes, ancestors and the class itself included; the
    // boxes that stand for children left out do not count.
    int MaxBoxes = 60;
};

// A box of the diagram: a class, or the children of a class that were left out.
struct FamilyBox {
    // The class; for a box of children left out, their parent.
    core::TreeNode Node;
    // More than 0 for a box "… k more" that stands for that many children of Node.
    int LeftOut = 0;
    // The class the diagram is of, drawn highlighted.
    bool IsSubject = false;
};

// The boxes in the order taken: the ancestors from the root down, the class,
// its descendants breadth first in tree order, then the boxes of children
// left out. ParentBox[i] is the box above box i, -1 for the top one.
struct FamilyDiagram {
    std::vector<FamilyBox> Boxes;
    std::vector<int> ParentBox;
};

FamilyDiagram SelectFamily(core::TreeNode node, const FamilyLimits& limits);

// The diagram in Graphviz's DOT language, in UTF-8: top to bottom, ancestors
// above, each class a box of its name and, smaller, its unit; names escaped
// for DOT and for Graphviz's HTML-like labels.
std::string DotText(const FamilyDiagram& diagram);

}  // namespace graph
