#include "GraphvizLayout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/Error.h"

namespace graph {

namespace {

// Graphviz keeps global state (its parser, its error hook, the plugins it
// loaded), so one caller at a time uses it.
std::mutex& GraphvizMutex() {
    static std::mutex mutex;
    return mutex;
}

// One context for the whole process, never freed: Debian's Graphviz 2.42
// reads freed memory in its text-layout plugin when a second context follows
// a freed one.
GVC_t* Context() {
    static GVC_t* const context = gvContext();
    return context;
}

std::string& Messages() {
    static std::string messages;
    return messages;
}

// Graphviz hands a message over in pieces ("Error", ": ", the text).
int CollectMessage(char* piece) {
    Messages() += piece;
    return 0;
}

// Graphviz's messages go to Messages() rather than to a terminal nobody
// sees, for as long as the session holds the lock.
class GraphvizSession {
  public:
    GraphvizSession() : m_lock(GraphvizMutex()) {
        Messages().clear();
        m_oldLevel = agseterr(AGWARN);
        m_oldHook = agseterrf(CollectMessage);
    }
    ~GraphvizSession() {
        agseterrf(m_oldHook);
        agseterr(m_oldLevel);
    }
    GraphvizSession(const GraphvizSession&) = delete;
    GraphvizSession& operator=(const GraphvizSession&) = delete;

    GVC_t* Context() const {
        GVC_t* context = graph::Context();
        if (!context) throw Failure("Graphviz cannot start");
        return context;
    }

    // Graphviz reports some failures, such as a label it cannot read, and
    // then goes on as if it had not failed.
    void ThrowIfFailed(const std::string& what) const {
        if (Messages().find("Error") != std::string::npos) throw Failure(what);
    }

    // "WHAT: Graphviz's own words", its lines joined into one.
    core::Error Failure(const std::string& what) const {
        std::string said;
        for (const char c : Messages()) said += c == '\n' ? ' ' : c;
        while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back())))
            said.pop_back();
        return core::Error(said.empty() ? what : what + ": " + said);
    }

  private:
    std::lock_guard<std::mutex> m_lock;
    agerrlevel_t m_oldLevel;
    agusererrf m_oldHook;
};

// A graph read from DOT text and, once laid out, its layout; both freed at
// the end of the scope.
class LaidOutGraph {
  public:
    LaidOutGraph(const GraphvizSession& session, const std::string& dotText)
        : m_context(session.Context()) {
        // The parser counts lines on from the last text it read, one more
        // when that text ended with a line break, which says nothing anyway.
        std::string text = dotText;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        agreadline(1);
        m_graph = agmemread(text.c_str());
        if (!m_graph) throw session.Failure("Graphviz cannot read the diagram");
        if (gvLayout(m_context, m_graph, "dot") != 0) {
            agclose(m_graph);
            throw session.Failure("Graphviz cannot lay out the diagram");
        }
        try {
            session.ThrowIfFailed("Graphviz cannot lay out the diagram");
        } catch (...) {
            gvFreeLayout(m_context, m_graph);
            agclose(m_graph);
            throw;
        }
    }
    ~LaidOutGraph() {
        gvFreeLayout(m_context, m_graph);
        agclose(m_graph);
    }
    LaidOutGraph(const LaidOutGraph&) = delete;
    LaidOutGraph& operator=(const LaidOutGraph&) = delete;

    Agraph_t* Graph() const { return m_graph; }

    std::string Render(const GraphvizSession& session, DiagramFormat format) const {
        if (format == DiagramFormat::Png) LimitBitmapSize();
        const char* name = RendererName(format);
        char* data = nullptr;
        unsigned int length = 0;
        if (gvRenderData(m_context, m_graph, name, &data, &length) != 0) {
            if (data) gvFreeRenderData(data);
            throw session.Failure(std::string("Graphviz cannot render the diagram as ") + name);
        }
        std::string bytes(data, length);
        gvFreeRenderData(data);
        session.ThrowIfFailed(std::string("Graphviz cannot render the diagram as ") + name);
        return bytes;
    }

  private:
    // A bitmap takes 4 bytes a pixel while it is drawn: a whole library at
    // Graphviz's 96 dots an inch would take gigabytes, so a large diagram is
    // drawn at the resolution that keeps its longer side to this.
    static constexpr double kLongestBitmapSide = 10000;
    static constexpr double kBitmapDotsPerInch = 96;

    void LimitBitmapSize() const {
        // The drawing has a margin of 4 points on every side.
        constexpr double kMarginPoints = 8;
        const boxf bounds = GD_bb(m_graph);
        const double inches =
            (std::max(bounds.UR.x - bounds.LL.x, bounds.UR.y - bounds.LL.y) + kMarginPoints) / 72;
        double& dpi = GD_drawing(m_graph)->dpi;
        const double asked = dpi > 0 ? dpi : kBitmapDotsPerInch;
        // A pixel less, for the rounding of the sides.
        dpi = inches * asked > kLongestBitmapSide ? (kLongestBitmapSide - 1) / inches : asked;
    }

    // PNG and PDF through cairo and pango, which find the CJK face through
    // fontconfig; SVG names the face and leaves the glyphs to its viewer.
    static const char* RendererName(DiagramFormat format) {
        switch (format) {
            case DiagramFormat::Svg:
                return "svg";
            case DiagramFormat::Png:
                return "png:cairo";
            case DiagramFormat::Pdf:
                return "pdf:cairo";
            case DiagramFormat::Dot:
                return "dot";
        }
        return "svg";
    }

    GVC_t* m_context;
    Agraph_t* m_graph = nullptr;
};

// Graphviz's sizes of nodes are in inches, its coordinates in points.
constexpr double kPointsPerInch = 72;

// The width and height of the SVG's viewBox="0 0 W H".
bool ViewBoxSize(const std::string& svg, double& width, double& height) {
    const std::size_t at = svg.find("viewBox=\"");
    if (at == std::string::npos) return false;
    double left = 0, top = 0;
    return std::sscanf(svg.c_str() + at + 9, "%lf %lf %lf %lf", &left, &top, &width, &height) == 4;
}

}  // namespace

std::optional<DiagramFormat> FormatOfFileName(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "svg") return DiagramFormat::Svg;
    if (extension == "png") return DiagramFormat::Png;
    if (extension == "pdf") return DiagramFormat::Pdf;
    if (extension == "dot") return DiagramFormat::Dot;
    return std::nullopt;
}

std::string RenderDotText(const std::string& dotText, DiagramFormat format) {
    const GraphvizSession session;
    const LaidOutGraph graph(session, dotText);
    return graph.Render(session, format);
}

std::string RenderDiagram(const FamilyDiagram& diagram, DiagramFormat format) {
    return RenderDotText(DotText(diagram), format);
}

LaidOutDiagram LayOutDiagram(const FamilyDiagram& diagram) {
    const GraphvizSession session;
    const LaidOutGraph graph(session, DotText(diagram));
    LaidOutDiagram laidOut;
    laidOut.Svg = graph.Render(session, DiagramFormat::Svg);
    if (!ViewBoxSize(laidOut.Svg, laidOut.Width, laidOut.Height))
        throw core::Error("Graphviz's SVG has no viewBox");

    // The SVG draws the bounding box with a margin (the graph's pad) on every
    // side, and y grows downwards from its top.
    Agraph_t* g = graph.Graph();
    const boxf bounds = GD_bb(g);
    const double padX = (laidOut.Width - (bounds.UR.x - bounds.LL.x)) / 2;
    const double padY = (laidOut.Height - (bounds.UR.y - bounds.LL.y)) / 2;
    laidOut.Boxes.reserve(diagram.Boxes.size());
    for (std::size_t i = 0; i < diagram.Boxes.size(); ++i) {
        std::string name = "b" + std::to_string(i);
        Agnode_t* node = agnode(g, name.data(), 0);
        if (!node) throw core::Error("Graphviz lost the box " + name);
        const double width = ND_width(node) * kPointsPerInch;
        const double height = ND_height(node) * kPointsPerInch;
        const pointf centre = ND_coord(node);
        laidOut.Boxes.push_back({centre.x - width / 2 - bounds.LL.x + padX,
                                 bounds.UR.y - (centre.y + height / 2) + padY, width, height});
    }
    return laidOut;
}

}  // namespace graph
