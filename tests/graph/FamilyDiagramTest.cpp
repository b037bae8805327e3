// Which boxes a family diagram takes, and the DOT text it becomes.
#include <gtest/gtest.h>

#include <string>

#include "SmallLibrary.h"
#include "TestSupport.h"
#include "core/Error.h"
#include "core/NodeRecord.h"
#include "graph/FamilyDiagram.h"

namespace {

using testing_support::BuildTree;
using testing_support::Find;

using graph_testing::kSmallLibrary;

// The boxes in order, each as "PARENT/BOX": "*" marks the subject, "…k" a box
// of k children left out, "-" the top box's missing parent.
std::string Describe(const graph::FamilyDiagram& diagram) {
    std::string text;
    for (std::size_t i = 0; i < diagram.Boxes.size(); ++i) {
        const graph::FamilyBox& box = diagram.Boxes[i];
        const int parent = diagram.ParentBox[i];
        text += text.empty() ? "" : " ";
        text += parent < 0 ? "-" : std::string(diagram.Boxes[parent].Node->Caption());
        text += "/";
        if (box.LeftOut > 0)
            text += "…" + std::to_string(box.LeftOut);
        else
            text += (box.IsSubject ? "*" : "") + std::string(box.Node->Caption());
    }
    return text;
}

TEST(SelectFamily, TakesAncestorsThenDescendantsBreadthFirstWithinDepthAndBoxes) {
    const core::ClassTree tree = BuildTree(kSmallLibrary);
    const struct {
        const char* subject;
        int depth;
        int maxBoxes;
        const char* expected;
    } cases[] = {
        {"TComponent", 2, 60,
         "-/TObject TObject/TPersistent TPersistent/*TComponent TComponent/TControl "
         "TComponent/TMenu TControl/TWinControl TControl/TGraphicControl TWinControl/…1"},
        {"TComponent", 0, 60,
         "-/TObject TObject/TPersistent TPersistent/*TComponent TComponent/…2"},
        // Breadth first: Exception comes before TPersistent's children.
        {"TObject", graph::kWholeBranch, 4,
         "-/*TObject TObject/TPersistent TObject/Exception TPersistent/TComponent "
         "TPersistent/…1 Exception/…1 TComponent/…2"},
        // The boxes run out among siblings: the rest of them are one box.
        {"TComponent", graph::kWholeBranch, 4,
         "-/TObject TObject/TPersistent TPersistent/*TComponent TComponent/TControl "
         "TComponent/…1 TControl/…2"},
        // The ancestors and the class fill every box.
        {"TComponent", 2, 3, "-/TObject TObject/TPersistent TPersistent/*TComponent TComponent/…2"},
        {"TObject", 1, 60,
         "-/*TObject TObject/TPersistent TObject/Exception TPersistent/…2 "
         "Exception/…1"},
        {"TPersistent", graph::kWholeBranch, 60,
         "-/TObject TObject/*TPersistent TPersistent/TComponent TPersistent/TStrings "
         "TComponent/TControl TComponent/TMenu TStrings/TStringList TControl/TWinControl "
         "TControl/TGraphicControl TWinControl/TCustomControl"},
        {"TCustomControl", 2, 60,
         "-/TObject TObject/TPersistent TPersistent/TComponent TComponent/TControl "
         "TControl/TWinControl TWinControl/*TCustomControl"},
        {"TOther", 2, 60, "-/*TOther"},
    };
    for (const auto& c : cases) {
        const graph::FamilyDiagram diagram =
            graph::SelectFamily(Find(tree, c.subject), {c.depth, c.maxBoxes});
        EXPECT_EQ(Describe(diagram), c.expected)
            << c.subject << " depth " << c.depth << " max " << c.maxBoxes;
    }
}

TEST(SelectFamily, RefusesAClassWithMoreAncestorsThanBoxes) {
    const core::ClassTree tree = BuildTree(kSmallLibrary);
    try {
        graph::SelectFamily(Find(tree, "TCustomControl"), {2, 5});
        FAIL() << "no error";
    } catch (const core::Error& error) {
        EXPECT_STREQ(error.what(),
                     "The class has 5 ancestors, more than a diagram of 5 boxes can show");
    }
}

// However many boxes are asked for, a diagram stops at what dot lays out in
// seconds, the children it leaves out counted in the boxes it draws instead.
TEST(SelectFamily, HoldsNoMoreThanTheMostBoxesOfBothKinds) {
    const struct {
        int children;
        int grandchildren;
    } shapes[] = {{graph::kMostBoxes + 5000, 0}, {200, 200}};
    for (const auto& shape : shapes) {
        core::ClassTree tree;
        const core::TreeNode root = tree.AppendRoot("T", core::MakeNodeRecord("T", "U", 0));
        for (int i = 0; i < shape.children; ++i) {
            const core::TreeNode child =
                tree.AppendChild(root, "C", core::MakeNodeRecord("C", "U", 1));
            for (int j = 0; j < shape.grandchildren; ++j)
                tree.AppendChild(child, "G", core::MakeNodeRecord("G", "U", 2));
        }
        const graph::FamilyDiagram diagram =
            graph::SelectFamily(root, {graph::kWholeBranch, 1000000});
        // One more class box would add one or two boxes.
        EXPECT_LE(diagram.Boxes.size(), graph::kMostBoxes) << shape.children;
        EXPECT_GE(diagram.Boxes.size(), graph::kMostBoxes - 1) << shape.children;
        int leftOut = 0;
        for (const graph::FamilyBox& box : diagram.Boxes) leftOut += box.LeftOut;
        int classBoxes = 0;
        for (const graph::FamilyBox& box : diagram.Boxes) classBoxes += box.LeftOut == 0;
        EXPECT_EQ(classBoxes + leftOut, tree.NodeCount()) << shape.children;
    }
}

// A name whose bytes DOT or an HTML-like label would read as syntax.
TEST(DotText, EscapesNamesForDotAndHtmlLabelsAndGivesUtf8) {
    const core::ClassTree tree = BuildTree(
        "TList<T>\tGeneric&Co\n"
        "   Say\"Hi\"\tA\\B\n"
        "      \xb4\xb0\xcc\xe5\t\xb5\xa5\xd4\xaa\n"  // 窗体 in 单元
        "      Tab\x01Name\n");
    const std::string dot = graph::DotText(graph::SelectFamily(Find(tree, "Say\"Hi\""), {}));
    EXPECT_NE(dot.find("<b>TList&lt;T&gt;</b>"), std::string::npos) << dot;
    EXPECT_NE(dot.find(">Generic&amp;Co</font>"), std::string::npos) << dot;
    EXPECT_NE(dot.find("<b>Say&quot;Hi&quot;</b>"), std::string::npos) << dot;
    EXPECT_NE(dot.find(">A&#92;B</font>"), std::string::npos) << dot;
    EXPECT_NE(dot.find("<b>窗体</b>"), std::string::npos) << dot;
    EXPECT_NE(dot.find(">单元</font>"), std::string::npos) << dot;
    EXPECT_NE(dot.find("<b>Tab\xef\xbf\xbdName</b>"), std::string::npos) << dot;
    EXPECT_EQ(dot.find("TList<"), std::string::npos) << dot;
    EXPECT_EQ(dot.find('\x01'), std::string::npos) << dot;
    // The unit line is left out where there is no unit.
    EXPECT_NE(dot.find("<b>Tab\xef\xbf\xbdName</b>>"), std::string::npos) << dot;
}

TEST(DotText, LaysOutTopDownInTheSongFaceWithTheSubjectHighlightedAndLeftOutCounted) {
    const core::ClassTree tree = BuildTree(kSmallLibrary);
    const std::string dot = graph::DotText(graph::SelectFamily(Find(tree, "TControl"), {1, 60}));
    EXPECT_TRUE(dot.starts_with("digraph ")) << dot;
    EXPECT_NE(dot.find("rankdir=TB"), std::string::npos);
    EXPECT_NE(dot.find("fontname=\"AR PL UMing CN\""), std::string::npos);
    // Boxes b0 TObject .. b3 TControl, b4 TWinControl, b5 TGraphicControl, b6 "… 1 more".
    EXPECT_NE(dot.find("b2 -> b3;"), std::string::npos) << dot;
    EXPECT_NE(dot.find("b4 -> b6;"), std::string::npos) << dot;
    EXPECT_NE(dot.find("b6 [id=\"b6\", label=\"… 1 more\""), std::string::npos) << dot;
    const std::size_t highlight = dot.find("#ffe08a\"");
    const std::size_t subject = dot.find("<b>TControl</b>");
    ASSERT_NE(highlight, std::string::npos);
    EXPECT_EQ(dot.rfind("<b>", highlight), subject) << dot;
    EXPECT_EQ(dot.find("#ffe08a\"", highlight + 1), std::string::npos) << dot;
}

}  // namespace
