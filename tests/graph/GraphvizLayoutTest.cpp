// Diagrams laid out and rendered by Graphviz, and what the window learns of
// the layout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SmallLibrary.h"
#include "TestSupport.h"
#include "core/Error.h"
#include "graph/GraphvizLayout.h"

namespace {

using testing_support::BuildTree;
using testing_support::Find;

using graph_testing::kSmallLibrary;

// Names that DOT, HTML-like labels and SVG each write in their own way.
const std::string kAwkwardNames = std::string(kSmallLibrary) +
                                  "TList<T>\tA\\B\"C\n"
                                  "   \xb4\xb0\xcc\xe5\t\xb5\xa5\xd4\xaa\n";  // 窗体 in 单元

TEST(FormatOfFileName, TakesTheExtensionInAnyCase) {
    using graph::DiagramFormat;
    // Only what follows the last dot of the last path component counts: "a.svg.txt" and
    // "dir.svg/file" give no format, nor does a bare "svg" without a dot.
    const struct {
        const char* name;
        std::optional<DiagramFormat> format;
    } cases[] = {
        {"a.svg", DiagramFormat::Svg},  {"dir/A.SVG", DiagramFormat::Svg},
        {"x.Png", DiagramFormat::Png},  {"y.pdf", DiagramFormat::Pdf},
        {"z.dot", DiagramFormat::Dot},  {"a.svg.txt", std::nullopt},
        {"a.jpg", std::nullopt},        {"svg", std::nullopt},
        {"dir.svg/file", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(graph::FormatOfFileName(c.name), c.format) << c.name;
}

// The shape's outline as the SVG draws it, in the viewBox's coordinates: the
// numbers of the path (rounded boxes) or polygon of the node's group, moved by
// the graph's translate().
std::vector<std::pair<double, double>> OutlinePoints(const std::string& svg, int box) {
    double translateX = 0, translateY = 0;
    const std::size_t translate = svg.find("translate(");
    EXPECT_NE(translate, std::string::npos);
    std::sscanf(svg.c_str() + translate, "translate(%lf %lf)", &translateX, &translateY);

    // The closing quote after the number is part of the search, so that box 1 does not match the
    // group of box 10.
    const std::size_t group = svg.find("<g id=\"b" + std::to_string(box) + "\" class=\"node\"");
    EXPECT_NE(group, std::string::npos) << box;
    // Cutting at the group's end keeps the attribute search below from running on into the next
    // node.
    const std::size_t end = svg.find("</g>", group);
    const std::string body = svg.substr(group, end - group);
    // The leading space matters: without it the search would stop at the tail of id=" in the
    // group's own tag.
    std::size_t at = body.find(" d=\"");
    if (at == std::string::npos) at = body.find(" points=\"");
    EXPECT_NE(at, std::string::npos) << body;
    at = body.find('"', at) + 1;
    const std::string numbers = body.substr(at, body.find('"', at) - at);

    // Whatever is not a number is stepped over one character at a time, so path letters and commas
    // act as separators: "M12,-30C" yields 12 and -30.
    std::vector<double> values;
    const char* p = numbers.c_str();
    while (*p) {
        char* next = nullptr;
        const double value = std::strtod(p, &next);
        if (next == p) {
            ++p;
            continue;
        }
        values.push_back(value);
        p = next;
    }
    // Values pair up as x and y, and a leftover odd one is dropped. With translate(4 112), the
    // point 12,-30 becomes 16,82. For a path the list holds the curves' control points too, so the
    // extremes taken from it match the box only while those points stay on its edges.
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        points.emplace_back(values[i] + translateX, values[i + 1] + translateY);
    return points;
}

TEST(LayOutDiagram, GivesEachBoxThePlaceTheSvgDrawsItAt) {
    const core::ClassTree tree = BuildTree(kAwkwardNames);
    const graph::FamilyDiagram diagram = graph::SelectFamily(Find(tree, "TComponent"), {});
    const graph::LaidOutDiagram laidOut = graph::LayOutDiagram(diagram);
    // Stops the test on a mismatch, since the index of a box serves below both for its place and
    // for its id in the SVG.
    ASSERT_EQ(laidOut.Boxes.size(), diagram.Boxes.size());
    // The view starts at the origin, so the SVG's translated coordinates and the places can be
    // compared without a further offset.
    EXPECT_NE(laidOut.Svg.find("viewBox=\"0.00 0.00 "), std::string::npos);
    constexpr double kSlack = 0.01;  // the SVG's numbers are rounded to 2 decimals
    for (std::size_t i = 0; i < laidOut.Boxes.size(); ++i) {
        const graph::BoxPlace& place = laidOut.Boxes[i];
        EXPECT_GT(place.Width, 0);
        EXPECT_GT(place.Height, 0);
        EXPECT_GE(place.Left, 0);
        EXPECT_GE(place.Top, 0);
        EXPECT_LE(place.Left + place.Width, laidOut.Width);
        EXPECT_LE(place.Top + place.Height, laidOut.Height);
        // Starts beyond any real coordinate, so the first point replaces all four; an outline
        // without points leaves them there and fails the comparisons.
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const auto& [x, y] : OutlinePoints(laidOut.Svg, static_cast<int>(i))) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        EXPECT_NEAR(left, place.Left, kSlack) << i;
        EXPECT_NEAR(right, place.Left + place.Width, kSlack) << i;
        EXPECT_NEAR(top, place.Top, kSlack) << i;
        EXPECT_NEAR(bottom, place.Top + place.Height, kSlack) << i;
    }
    // Ancestors above: TObject, TPersistent, TComponent, then its children.
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(laidOut.Boxes[i].Top, laidOut.Boxes[i - 1].Top + laidOut.Boxes[i - 1].Height);
}

TEST(RenderDiagram, NamesEveryClassAndRendersEachFormat) {
    const core::ClassTree tree = BuildTree(kAwkwardNames);
    // The "… 2 more" expected below stands for TWinControl and TGraphicControl, the children of
    // TControl, which is itself drawn. TCustomControl, one level deeper, is not in the count.
    const graph::FamilyDiagram diagram = graph::SelectFamily(Find(tree, "TPersistent"), {2, 60});
    const std::string svg = graph::RenderDiagram(diagram, graph::DiagramFormat::Svg);
    for (const char* text :
         {">TObject<", ">TPersistent<", ">TComponent<", ">TStringList<", ">TControl<", ">Controls<",
          ">… 2 more<", "font-family=\"AR PL UMing CN\""})
        EXPECT_NE(svg.find(text), std::string::npos) << text << "\n" << svg;
    // The class is looked up by the same bytes the outline was built from, while the SVG is
    // expected to hold the names in UTF-8. TList<T> appears as its ancestor, and its brackets must
    // come out escaped exactly once.
    const std::string awkward = graph::RenderDiagram(
        graph::SelectFamily(Find(tree, "\xb4\xb0\xcc\xe5"), {}), graph::DiagramFormat::Svg);
    for (const char* text : {">TList&lt;T&gt;<", ">A\\B&quot;C<", ">窗体<", ">单元<"})
        EXPECT_NE(awkward.find(text), std::string::npos) << text << "\n" << awkward;

    const struct {
        graph::DiagramFormat format;
        std::string start;
    } formats[] = {
        {graph::DiagramFormat::Png, "\x89PNG\r\n"},
        {graph::DiagramFormat::Pdf, "%PDF-"},
        {graph::DiagramFormat::Dot, "digraph family {"},
    };
    for (const auto& f : formats) {
        const std::string bytes = graph::RenderDiagram(diagram, f.format);
        EXPECT_TRUE(bytes.starts_with(f.start)) << f.start;
    }
    // DOT as laid out carries the places.
    EXPECT_NE(graph::RenderDiagram(diagram, graph::DiagramFormat::Dot).find("pos=\""),
              std::string::npos);
}

// PNG and PDF draw the text themselves: the Chinese caption needs a face that has it.
TEST(RenderDiagram, EmbedsTheSongFaceForChineseCaptionsInPdf) {
    const core::ClassTree tree = BuildTree(kAwkwardNames);
    // The search is for a part of the font's name, as a subset embedded in a PDF usually has a tag
    // put before it. The face has to be available where the test runs.
    const std::string pdf = graph::RenderDiagram(
        graph::SelectFamily(Find(tree, "\xb4\xb0\xcc\xe5"), {}), graph::DiagramFormat::Pdf);
    EXPECT_NE(pdf.find("UMingCN"), std::string::npos);
}

// Standard error of the process, captured while `work` runs.
template <typename Work>
std::string StandardErrorOf(Work work) {
    testing_support::TempDir dir;
    // Empties the buffer first, or text written earlier would land in the captured file.
    std::fflush(stderr);
    // Working on the descriptor rather than on a C++ stream also catches what a C library prints.
    // The duplicate keeps the real standard error open while descriptor 2 points to the file.
    const int saved = dup(2);
    const int file = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    // `work` has to deal with its own exceptions: one that escaped would skip the steps that put
    // standard error back.
    work();
    // Flushed before the descriptor is restored, so that buffered output still goes to the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return testing_support::ReadFile(dir / "stderr");
}

TEST(RenderDotText, TurnsGraphvizsOwnErrorIntoTheMessageAndPrintsNothing) {
    std::string message;
    const std::string printed = StandardErrorOf([&] {
        try {
            // The edge lacks its second node. If nothing were thrown, `message` would stay empty
            // and the check of its start would fail.
            graph::RenderDotText("digraph { a -> ; }", graph::DiagramFormat::Svg);
        } catch (const core::Error& error) {
            message = error.what();
        }
    });
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(message.starts_with("Graphviz cannot read the diagram: Error: ")) << message;
    EXPECT_NE(message.find("syntax error in line 1"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;

    // The failure leaves Graphviz as it was for the next diagram.
    EXPECT_NE(graph::RenderDotText("digraph { a -> b }", graph::DiagramFormat::Svg).find(">b<"),
              std::string::npos);
}

TEST(RenderDiagram, ServesThreadsAtOnce) {
    const core::ClassTree tree = BuildTree(kAwkwardNames);
    const graph::FamilyDiagram diagram = graph::SelectFamily(Find(tree, "TControl"), {});
    const std::string expected = graph::RenderDiagram(diagram, graph::DiagramFormat::Svg);
    constexpr int kThreads = 4;
    // Sized before the threads start: each writes only its own element, and the vector never
    // reallocates under them.
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { results[i] = graph::LayOutDiagram(diagram).Svg; });
    // All threads are joined before the results are read and before the locals they capture by
    // reference go away.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& svg : results) EXPECT_EQ(svg, expected);
}

}  // namespace

// Graphviz shows a box's id for a label it cannot read, and says so only
// through its messages.
TEST(RenderDiagram, AnEmptyNameIsAnEmptyBoxAndALabelGraphvizCannotReadFails) {
    core::ClassTree tree = BuildTree("TObject\n   X\tUnit\n");
    // The name is emptied only after the tree is built, and the class is then reached by its
    // position, as it has no caption left to find it by.
    tree.SetCaption(Find(tree, "X"), "");
    const std::string svg =
        graph::RenderDiagram(graph::SelectFamily(tree.NodeAt(1), {}), graph::DiagramFormat::Svg);
    // The closing </text> is needed in the search: Graphviz also writes a node's id into its
    // <title>, where b1 is legitimate.
    EXPECT_EQ(svg.find(">b1</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">Unit<"), std::string::npos) << svg;
    // The DOT around the label is well formed; only the mismatched tags inside the HTML-like label
    // are wrong.
    EXPECT_THROW(
        graph::RenderDotText("digraph { a [label=<<b>x</c>>] }", graph::DiagramFormat::Svg),
        core::Error);
}

// Drawn at 96 dots an inch, this row of boxes would be some 40,000 pixels wide.
TEST(RenderDiagram, ABitmapOfAWideDiagramKeepsItsLongerSideTo10000Pixels) {
    std::string outline = "TObject\n";
    for (int i = 0; i < 400; ++i) outline += "   TChildNumber" + std::to_string(i) + "\n";
    const core::ClassTree tree = BuildTree(outline);
    // The limits must let the whole row in. At about 100 pixels a box, a row cut to 60 would be
    // some 6,000 wide and would not reach the cap.
    const std::string png = graph::RenderDiagram(graph::SelectFamily(tree.FirstNode(), {1, 1000}),
                                                 graph::DiagramFormat::Png);
    // Stops here if this is no PNG, as the reads below use fixed offsets.
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n"));
    // The IHDR chunk: width and height, big-endian, from byte 16.
    const auto bigEndian = [&](std::size_t at) {
        // Plain char may be signed, and a byte from 0x80 up would then spread its sign over the
        // higher bytes. For example, 00 00 27 10 gives 39 * 256 + 16 = 10000.
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_LE(bigEndian(16), 10000);
    // Together with the upper limit this pins the scale: some 40,000 pixels have to shrink to
    // about a quarter, not to less.
    EXPECT_GT(bigEndian(16), 9000) << "the resolution drops no further than it must";
    EXPECT_LE(bigEndian(20), 10000);
}
