#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FamilyDiagram.h"

// Diagrams laid out by Graphviz's dot and rendered by it.
namespace graph {

enum class DiagramFormat { Svg, Png, Pdf, Dot };

// The format a file name's extension asks for (.svg .png .pdf .dot, in any
// case); none for another.
std::optional<DiagramFormat> FormatOfFileName(std::string_view fileName);

// The diagram laid out and rendered in the format (DOT as laid out, with
// coordinates). Throws core::Error with Graphviz's own message when it fails.
std::string RenderDiagram(const FamilyDiagram& diagram, DiagramFormat format);

// DOT text laid out and rendered as RenderDiagram does it, for text of
// another origin; its faults fail as Graphviz's own do.
std::string RenderDotText(const std::string& dotText, DiagramFormat format);

// Where dot put a box, in the SVG rendering's coordinates: points, y down.
struct BoxPlace {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// The SVG rendering with each box's place, by the box's index in the diagram,
// for a window that shows the diagram and finds the box under a click.
struct LaidOutDiagram {
    std::string Svg;
    std::vector<BoxPlace> Boxes;
    double Width = 0;
    double Height = 0;
};

LaidOutDiagram LayOutDiagram(const FamilyDiagram& diagram);

}  // namespace graph
