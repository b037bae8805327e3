#include "FamilyDiagram.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string_view>
#include <utility>

#include "core/Cp936.h"
#include "core/Error.h"

namespace graph {

namespace {

// The Song face the program ships (fonts-arphic-uming): it has the CJK glyphs
// that Chinese captions need in PNG and PDF, where Graphviz draws the text.
constexpr const char* kFontName = "AR PL UMing CN";

// The family within `classBoxesAtMost` class boxes, `chain` holding the
// class's ancestors from the root down and the class.
FamilyDiagram Select(const std::vector<core::TreeNode>& chain, int depth, int classBoxesAtMost) {
    FamilyDiagram diagram;
    const core::TreeNode node = chain.back();
    for (const core::TreeNode& n : chain) {
        diagram.ParentBox.push_back(static_cast<int>(diagram.Boxes.size()) - 1);
        diagram.Boxes.push_back({n, 0, n == node});
    }

    // Breadth first from the class: each entry is a box whose children are
    // still to be taken, with its depth below the class.
    struct Pending {
        int box;
        int depth;
    };
    std::deque<Pending> pending{{static_cast<int>(diagram.Boxes.size()) - 1, 0}};
    std::vector<std::pair<int, int>> leftOut;  // (box, children left out)
    const auto classBoxes = [&] { return static_cast<int>(diagram.Boxes.size()); };
    while (!pending.empty()) {
        const Pending parent = pending.front();
        pending.pop_front();
        const core::TreeNode n = diagram.Boxes[parent.box].Node;
        const int children = n->ChildCount();
        int taken = 0;
        if (depth == kWholeBranch || parent.depth < depth) {
            for (; taken < children && classBoxes() < classBoxesAtMost; ++taken) {
                diagram.ParentBox.push_back(parent.box);
                diagram.Boxes.push_back({n->Child(taken), 0, false});
                pending.push_back({classBoxes() - 1, parent.depth + 1});
            }
        }
        if (taken < children) leftOut.emplace_back(parent.box, children - taken);
    }
    for (const auto& [box, count] : leftOut) {
        diagram.ParentBox.push_back(box);
        diagram.Boxes.push_back({diagram.Boxes[box].Node, count, false});
    }
    return diagram;
}

}  // namespace

FamilyDiagram SelectFamily(core::TreeNode node, const FamilyLimits& limits) {
    if (!node) return {};
    std::vector<core::TreeNode> chain;
    for (core::TreeNode n = node; n; n = n->Parent()) chain.push_back(n);
    const int limit = std::min(std::max(limits.MaxBoxes, 1), kMostBoxes);
    // The ancestors are the diagram's frame: without them all it would not
    // say where the class stands, so none is ever left out.
    if (static_cast<int>(chain.size()) > limit)
        throw core::Error("The class has " + std::to_string(chain.size() - 1) +
                          " ancestors, more than a diagram of " + std::to_string(limit) +
                          " boxes can show");
    std::reverse(chain.begin(), chain.end());
    FamilyDiagram diagram = Select(chain, limits.Depth, limit);
    if (static_cast<int>(diagram.Boxes.size()) <= kMostBoxes) return diagram;

    // Another class box adds at most two boxes (itself and the box of its
    // children) and may take one away (its parent's), so the boxes grow with
    // the class boxes allowed: the most that stay within kMostBoxes are found
    // by halving.
    int fits = static_cast<int>(chain.size());
    int exceeds = limit;
    while (exceeds - fits > 1) {
        const int middle = fits + (exceeds - fits) / 2;
        if (static_cast<int>(Select(chain, limits.Depth, middle).Boxes.size()) <= kMostBoxes)
            fits = middle;
        else
            exceeds = middle;
    }
    return Select(chain, limits.Depth, fits);
}

namespace {

std::string HtmlLabelText(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '&':
                text += "&amp;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&#39;";
                break;
            // Graphviz reads a backslash in some labels as the start of an
            // escape (\N, \l); an entity is a backslash everywhere.
            case '\\':
                text += "&#92;";
                break;
            default:
                // XML has no way to write most control characters, even as
                // entities, and Graphviz's label parser rejects them.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    text += "\xef\xbf\xbd";  // U+FFFD
                else
                    text += c;
        }
    }
    return text;
}

std::string BoxStatement(const FamilyDiagram& diagram, std::size_t index) {
    const FamilyBox& box = diagram.Boxes[index];
    const std::string name = "b" + std::to_string(index);
    std::string line = "  " + name + " [id=\"" + name + "\", ";
    if (box.LeftOut > 0)
        return line + "label=\"\xe2\x80\xa6 " + std::to_string(box.LeftOut) +
               " more\", style=\"rounded,dashed\", fontsize=11, fontcolor=\"#555555\"];\n";
    // Graphviz refuses an empty <b></b> and shows the box's id instead.
    const std::string caption = HtmlLabelText(core::Cp936ToUtf8(box.Node->Caption()));
    line += "label=<<b>" + (caption.empty() ? std::string("&#160;") : caption) + "</b>";
    if (!box.Node->UnitName().empty())
        line += "<br/><font point-size=\"10\" color=\"#555555\">" +
                HtmlLabelText(core::Cp936ToUtf8(box.Node->UnitName())) + "</font>";
    line += ">";
    if (box.IsSubject) line += ", fillcolor=\"#ffe08a\", penwidth=2";
    return line + "];\n";
}

}  // namespace

std::string DotText(const FamilyDiagram& diagram) {
    std::string dot =
        "digraph family {\n"
        "  graph [rankdir=TB, charset=\"UTF-8\", fontname=\"" +
        std::string(kFontName) +
        "\"];\n"
        "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#ffffff\", "
        "color=\"#4a5a6e\", fontname=\"" +
        kFontName +
        "\", fontsize=14];\n"
        // An arrow from a class to the class it inherits from, as in UML,
        // while the parent is ranked above.
        "  edge [dir=back, arrowtail=empty, color=\"#4a5a6e\"];\n";
    for (std::size_t i = 0; i < diagram.Boxes.size(); ++i) dot += BoxStatement(diagram, i);
    for (std::size_t i = 0; i < diagram.Boxes.size(); ++i)
        if (diagram.ParentBox[i] >= 0)
            dot +=
                "  b" + std::to_string(diagram.ParentBox[i]) + " -> b" + std::to_string(i) + ";\n";
    return dot + "}\n";
}

}  // namespace graph
