#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGraphicsView>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/CommandIds.h"
#include "app/DiagramWindow.h"
#include "core/Cp936.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// TControl has three children, one of them with two of its own and one
// grandchild below that; a Chinese class shows that captions reach Graphviz
// as the user reads them.
const std::string kTree = std::string(
                              "TObject\tSystem\n"
                              "   TPersistent\tClasses\n"
                              "      TComponent\tClasses\n"
                              "         TControl\tControls\n"
                              "            TWinControl\tControls\n"
                              "               TButtonControl\tStdCtrls\n"
                              "                  TButton\tStdCtrls\n"
                              "               TCustomEdit\tStdCtrls\n"
                              "            TGraphicControl\tControls\n"
                              "            ") +
                          core::Utf8ToCp936("窗体组件\t单元\n") +
                          "   Exception\tSysUtils\n"
                          "TOther\tOther\n";

// A box's caption as the diagram names it: "… k more" boxes by their parent.
std::string BoxName(const graph::FamilyBox& box) {
    const std::string caption(box.Node->Caption());
    return box.LeftOut > 0 ? caption + "+" + std::to_string(box.LeftOut) : caption;
}

std::string BoxNames(const graph::FamilyDiagram& diagram) {
    std::string names;
    for (const graph::FamilyBox& box : diagram.Boxes)
        names += (names.empty() ? "" : " ") + BoxName(box) + (box.IsSubject ? "*" : "");
    return names;
}

class DiagramTest : public WindowTest {
  protected:
    MainWindow& StartWithTree() {
        MainWindow& started = StartActive();
        started.tree().Assign(BuildTree(kTree));
        started.tree().FullExpand();
        return started;
    }
    // F7 on the class, as the user opens the diagram.
    DiagramWindow* OpenOn(std::string_view caption) {
        Click(*window, caption);
        // The diagram, once shown, has the keyboard until the user comes back to the tree.
        QApplication::setActiveWindow(window.get());
        window->treeView()->setFocus();
        QTest::keyClick(window->treeView(), Qt::Key_F7);
        QCoreApplication::processEvents();
        return window->diagramWindow();
    }
    std::string Shows() const { return BoxNames(window->diagramWindow()->shownDiagram()); }
    // The index of the first box drawn with this name, -1 for none.
    int BoxNamed(std::string_view name) const {
        const auto& boxes = window->diagramWindow()->shownDiagram().Boxes;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (BoxName(boxes[i]) == name) return static_cast<int>(i);
        return -1;
    }
    // Where a box is on the view's viewport; the test fails unless it is in sight.
    QPoint PointOnBox(int box) const {
        DiagramWindow& diagram = *window->diagramWindow();
        EXPECT_LE(0, box);
        if (box < 0) return {};
        const graph::BoxPlace& place = diagram.shownLayout().Boxes.at(box);
        const QPoint point = diagram.view()->mapFromScene(
            QPointF(place.Left + place.Width / 2, place.Top + place.Height / 2));
        EXPECT_TRUE(diagram.view()->viewport()->rect().contains(point)) << "box " << box;
        return point;
    }
    void ClickOn(QPoint point) {
        QTest::mouseClick(window->diagramWindow()->view()->viewport(), Qt::LeftButton, {}, point);
        QCoreApplication::processEvents();
    }
};

// The SVG painted on the view: the pixels that are not the white background.
int InkedPixels(QGraphicsView* view) {
    const QImage image = view->viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
    return inked;
}

// --- The command and the window ---------------------------------------------

TEST_F(DiagramTest, F7OpensTheDiagramOfTheSelectedClassAndTheNextF7ReusesTheWindow) {
    MainWindow& window = StartWithTree();
    // Nothing selected: the command is off, from the menu and from its key.
    QTest::keyClick(window.treeView(), Qt::Key_F7);
    OpenMenusTo(window.command(commands::InheritanceDiagram));
    EXPECT_FALSE(window.command(commands::InheritanceDiagram)->isEnabled());
    EXPECT_EQ(nullptr, window.diagramWindow());

    DiagramWindow* diagram = OpenOn("TControl");
    ASSERT_NE(nullptr, diagram);
    EXPECT_TRUE(diagram->isVisible());
    EXPECT_TRUE(diagram->isWindow());
    EXPECT_EQ(Node(window, "TControl"), diagram->subject());
    EXPECT_EQ(Q("继承图 - TControl"), diagram->windowTitle());
    // Ancestors, the class, two levels below it and the children left out below those.
    EXPECT_EQ(
        "TObject TPersistent TComponent TControl* TWinControl TGraphicControl 窗体组件 "
        "TButtonControl TCustomEdit TButtonControl+1",
        core::Cp936ToUtf8(Shows()));
    EXPECT_TRUE(diagram->showsDiagram());
    ASSERT_EQ(diagram->shownDiagram().Boxes.size(), diagram->shownLayout().Boxes.size());
    // Each box lies inside the picture, which the view paints.
    const QRectF scene = diagram->view()->sceneRect();
    for (const graph::BoxPlace& place : diagram->shownLayout().Boxes)
        EXPECT_TRUE(scene.contains(QRectF(place.Left, place.Top, place.Width, place.Height)));
    EXPECT_GT(InkedPixels(diagram->view()), 1000);
    // The main window keeps working meanwhile: the diagram is not modal.
    EXPECT_FALSE(diagram->isModal());

    EXPECT_EQ(diagram, OpenOn("TButton"));
    EXPECT_EQ(Node(window, "TButton"), diagram->subject());
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl TButtonControl TButton*",
              Shows());

    // Closed, it opens again on the next F7.
    diagram->close();
    EXPECT_EQ(nullptr, diagram->subject());
    EXPECT_EQ(diagram, OpenOn("TOther"));
    EXPECT_TRUE(diagram->isVisible());
    EXPECT_EQ("TOther*", Shows());
}

// --- Clicks, zoom and panning -----------------------------------------------

TEST_F(DiagramTest, AClickOnABoxSelectsItsClassInTheTreeAndDrawsItsFamily) {
    MainWindow& window = StartWithTree();
    DiagramWindow* diagram = OpenOn("TControl");
    ASSERT_NE(nullptr, diagram);

    ClickOn(PointOnBox(BoxNamed("TWinControl")));
    EXPECT_EQ("TWinControl", SelectedCaption(window));
    EXPECT_EQ(IndexOf(window, "TWinControl"), window.treeView()->currentIndex());
    EXPECT_EQ(Node(window, "TWinControl"), diagram->subject());
    EXPECT_EQ(
        "TObject TPersistent TComponent TControl TWinControl* TButtonControl TCustomEdit "
        "TButton",
        Shows());

    // An ancestor's box goes up the tree.
    ClickOn(PointOnBox(BoxNamed("TPersistent")));
    EXPECT_EQ("TPersistent", SelectedCaption(window));
    EXPECT_EQ(Node(window, "TPersistent"), diagram->subject());

    // Outside every box, and a drag, change nothing.
    const std::string before = Shows();
    ClickOn(QPoint(1, 1));
    QWidget* viewport = diagram->view()->viewport();
    const QPoint onBox = PointOnBox(BoxNamed("TComponent"));
    QTest::mousePress(viewport, Qt::LeftButton, {}, onBox);
    QTest::mouseMove(viewport, onBox + QPoint(60, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onBox + QPoint(60, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ("TPersistent", SelectedCaption(window));
    EXPECT_EQ(before, Shows());
}

// A box of children left out stands for them: it makes their parent the
// class of the diagram, with boxes enough for them, which come first.
TEST_F(DiagramTest, AClickOnTheChildrenLeftOutDrawsTheirParentsFamilyWithThemAll) {
    MainWindow& window = StartWithTree();
    DiagramWindow* diagram = OpenOn("TControl");
    ASSERT_NE(nullptr, diagram);
    diagram->maxBoxesField()->setValue(5);
    EXPECT_EQ("TObject TPersistent TComponent TControl* TWinControl TControl+2 TWinControl+2",
              Shows());

    ClickOn(PointOnBox(BoxNamed("TWinControl+2")));
    EXPECT_EQ("TWinControl", SelectedCaption(window));
    EXPECT_EQ(7, diagram->maxBoxesField()->value());
    EXPECT_EQ(
        "TObject TPersistent TComponent TControl TWinControl* TButtonControl TCustomEdit "
        "TButtonControl+1",
        Shows());

    // Boxes enough already stay as many.
    diagram->maxBoxesField()->setValue(60);
    diagram->depthField()->setValue(1);
    ClickOn(PointOnBox(BoxNamed("TButtonControl+1")));
    EXPECT_EQ("TButtonControl", SelectedCaption(window));
    EXPECT_EQ(60, diagram->maxBoxesField()->value());
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl TButtonControl* TButton",
              Shows());
}

TEST_F(DiagramTest, TheWheelZoomsAroundThePointerADragPansAndCtrl0FitsTheWholeDiagram) {
    StartWithTree();
    DiagramWindow* diagram = OpenOn("TComponent");
    ASSERT_NE(nullptr, diagram);
    diagram->wholeBranchBox()->setChecked(true);
    QGraphicsView* view = diagram->view();
    const double startZoom = view->transform().m11();

    const QPoint pointer(100, 80);
    const auto turnWheel = [&](int notches) {
        QWheelEvent wheel(pointer, view->viewport()->mapToGlobal(pointer), {},
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view->viewport(), &wheel);
    };
    // Larger than the view, so that the scroll bars can keep any point under the pointer.
    diagram->resize(320, 240);
    turnWheel(4);
    ASSERT_GT(view->mapFromScene(view->sceneRect()).boundingRect().width(),
              view->viewport()->width() * 2);
    for (const int notches : {3, -2}) {
        SCOPED_TRACE(notches);
        const double zoom = view->transform().m11();
        const QPointF under = view->mapToScene(pointer);
        turnWheel(notches);
        EXPECT_NEAR(zoom * std::pow(1.15, notches), view->transform().m11(), 1e-9);
        const QPointF now = view->mapToScene(pointer);
        EXPECT_NEAR(under.x(), now.x(), 2.0 / view->transform().m11());
        EXPECT_NEAR(under.y(), now.y(), 2.0 / view->transform().m11());
    }
    // A drag pans: the picture follows the pointer.
    const QPointF grabbed = view->mapToScene(pointer);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointer);
    QTest::mouseMove(view->viewport(), pointer + QPoint(30, 20));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointer + QPoint(30, 20));
    const QPointF dropped = view->mapToScene(pointer + QPoint(30, 20));
    EXPECT_NEAR(grabbed.x(), dropped.x(), 2.0 / view->transform().m11());
    EXPECT_NEAR(grabbed.y(), dropped.y(), 2.0 / view->transform().m11());

    // Far out it stops at a least size.
    turnWheel(-100);
    const double farthest = view->transform().m11();
    EXPECT_LT(farthest, startZoom);
    EXPECT_GT(farthest, 0.0);
    turnWheel(-1);
    EXPECT_EQ(farthest, view->transform().m11());

    QApplication::setActiveWindow(diagram);
    QTest::keyClick(diagram, Qt::Key_0, Qt::ControlModifier);
    const QRect whole = view->mapFromScene(view->sceneRect()).boundingRect();
    EXPECT_TRUE(view->viewport()->rect().adjusted(-2, -2, 2, 2).contains(whole))
        << whole.width() << "x" << whole.height();
    // Fitted, it fills the view one way or the other.
    EXPECT_TRUE(whole.width() >= view->viewport()->width() - 4 ||
                whole.height() >= view->viewport()->height() - 4);
}

// --- The fields -------------------------------------------------------------

TEST_F(DiagramTest, TheDepthAndBoxFieldsDrawTheFamilyAgain) {
    MainWindow& window = StartWithTree();
    DiagramWindow* diagram = OpenOn("TControl");
    ASSERT_NE(nullptr, diagram);
    EXPECT_EQ(2, diagram->depthField()->value());
    EXPECT_EQ(60, diagram->maxBoxesField()->value());
    EXPECT_FALSE(diagram->wholeBranchBox()->isChecked());

    // The zoom the user chose stays through them.
    diagram->view()->scale(1.7, 1.7);
    const double zoom = diagram->view()->transform().m11();

    const std::string ancestors = "TObject TPersistent TComponent TControl* ";
    struct Case {
        const char* label;
        int depth;
        bool whole;
        int maxBoxes;
        std::string shown;
    } cases[] = {
        {"one level", 1, false, 60, "TWinControl TGraphicControl 窗体组件 TWinControl+2"},
        {"every level", 1, true, 60,
         "TWinControl TGraphicControl 窗体组件 TButtonControl TCustomEdit TButton"},
        {"six boxes", 1, true, 6, "TWinControl TGraphicControl TControl+1 TWinControl+2"},
        {"two levels again", 2, false, 60,
         "TWinControl TGraphicControl 窗体组件 TButtonControl TCustomEdit TButtonControl+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        diagram->depthField()->setValue(c.depth);
        diagram->wholeBranchBox()->setChecked(c.whole);
        diagram->maxBoxesField()->setValue(c.maxBoxes);
        EXPECT_EQ(ancestors + c.shown, core::Cp936ToUtf8(Shows()));
        EXPECT_EQ(!c.whole, diagram->depthField()->isEnabled());
        EXPECT_EQ(diagram->shownDiagram().Boxes.size(), diagram->shownLayout().Boxes.size());
        EXPECT_TRUE(diagram->showsDiagram());
        EXPECT_EQ(zoom, diagram->view()->transform().m11());
    }
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();

    // Too few boxes for the class and its ancestors is told, and nothing drawn
    // that the boxes could be clicked on; more boxes draw it again.
    diagram->maxBoxesField()->setValue(3);
    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_TRUE(dialogs->Messages[0].Text.contains("3 boxes")) << Shown();
    EXPECT_EQ(QMessageBox::Critical, dialogs->Messages[0].Style.icon);
    EXPECT_FALSE(diagram->showsDiagram());
    EXPECT_EQ("", Shows());
    diagram->maxBoxesField()->setValue(4);
    EXPECT_EQ("TObject TPersistent TComponent TControl* TControl+3", Shows());
    EXPECT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_EQ("TControl", SelectedCaption(window));
}

// --- Export -----------------------------------------------------------------

TEST_F(DiagramTest, ExportWritesTheFormatTheExtensionNames) {
    MainWindow& window = StartWithTree();
    DiagramWindow* diagram = OpenOn("TWinControl");
    ASSERT_NE(nullptr, diagram);
    struct Case {
        std::string typed;
        std::string written;
        std::string starts;  // what the file starts with
    } cases[] = {
        {dir / "d", dir / "d.svg", "<?xml"},
        {"  " + (dir / "d.svg") + " ", dir / "d.svg", "<?xml"},
        {dir / "d.PNG", dir / "d.PNG", "\x89PNG"},
        {dir / "d.pdf", dir / "d.pdf", "%PDF"},
        {dir / "d.dot", dir / "d.dot", "digraph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs->Messages.clear();
        dialogs->Files.clear();
        WriteFile(c.written, "an older file");
        dialogs->FileAnswers.assign(1, Q(c.typed));
        QTest::mouseClick(diagram->exportButton(), Qt::LeftButton);
        ASSERT_EQ(1u, dialogs->Files.size());
        EXPECT_TRUE(dialogs->Files[0].Save);
        EXPECT_EQ("svg", dialogs->Files[0].DefaultSuffix);
        EXPECT_EQ(Q("TWinControl.svg"), dialogs->Files[0].SuggestedName);
        EXPECT_TRUE(dialogs->Files[0].Filter.contains("*.png"));
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        EXPECT_EQ(Q("保存成功！"), dialogs->Messages[0].Text);
        const std::string bytes = ReadFile(c.written);
        EXPECT_EQ(c.starts, bytes.substr(0, c.starts.size()));
        if (c.starts == "<?xml" || c.starts == "digraph") {
            for (const char* name : {"TObject", "TWinControl", "TButtonControl", "TCustomEdit"})
                EXPECT_NE(std::string::npos, bytes.find(name)) << name;
            EXPECT_EQ(std::string::npos, bytes.find("TGraphicControl"));
        }
    }

    // An extension no format has is told, and the file of that name stays;
    // so does everything when the dialog is cancelled.
    const std::string text = dir / "d.txt";
    WriteFile(text, "an older file");
    dialogs->Messages.clear();
    dialogs->FileAnswers.assign(1, Q(text));
    QTest::mouseClick(diagram->exportButton(), Qt::LeftButton);
    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_TRUE(dialogs->Messages[0].Text.contains("d.txt")) << Shown();
    EXPECT_TRUE(dialogs->Messages[0].Text.contains(".svg")) << Shown();
    EXPECT_EQ(QMessageBox::Critical, dialogs->Messages[0].Style.icon);
    EXPECT_EQ("an older file", ReadFile(text));

    dialogs->Messages.clear();
    dialogs->FileAnswers.assign(1, std::nullopt);
    QTest::mouseClick(diagram->exportButton(), Qt::LeftButton);
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();

    // A folder that cannot be written to fails with the file's message.
    dialogs->FileAnswers.assign(1, Q(dir / "missing/d.svg"));
    QTest::mouseClick(diagram->exportButton(), Qt::LeftButton);
    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_TRUE(dialogs->Messages[0].Text.startsWith("Cannot create file")) << Shown();
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ("TWinControl", SelectedCaption(window));
}

// --- Following the tree -----------------------------------------------------

TEST_F(DiagramTest, AChangedTreeIsDrawnAgainAndNoGoneClassIsEverDrawnOrPicked) {
    MainWindow& window = StartWithTree();
    DiagramWindow* diagram = OpenOn("TWinControl");
    ASSERT_NE(nullptr, diagram);

    // A drawn class renamed: off the screen at once, then drawn with its new name.
    window.tree().Rename(Node(window, "TCustomEdit"), "TEdit");
    EXPECT_FALSE(diagram->showsDiagram());
    QCoreApplication::processEvents();
    EXPECT_TRUE(diagram->showsDiagram());
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl* TButtonControl TEdit TButton",
              Shows());

    // A drawn class deleted: a click where its box was picks nothing, and the
    // family is drawn without it.
    const QPoint wasButton = PointOnBox(BoxNamed("TButton"));
    window.tree().Delete(Node(window, "TButtonControl"));
    ClickOn(wasButton);
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl* TEdit", Shows());
    EXPECT_TRUE(diagram->showsDiagram());
    EXPECT_EQ(Node(window, "TWinControl"), diagram->subject());

    // A class added below it is drawn; one elsewhere leaves the drawing as it was.
    window.tree().AppendChild(Node(window, "TEdit"), "TMemo", core::MakeNodeRecord("TMemo", "", 5));
    window.tree().AppendRoot("TElsewhere", core::MakeNodeRecord("TElsewhere", "", 0));
    QCoreApplication::processEvents();
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl* TEdit TMemo", Shows());
    EXPECT_TRUE(diagram->showsDiagram());

    // The class itself deleted, or an ancestor, or the whole tree replaced: the window closes.
    struct Case {
        const char* label;
        std::function<void()> change;
    } cases[] = {
        {"class deleted", [&] { window.tree().Delete(Node(window, "TWinControl")); }},
        {"ancestor deleted", [&] { window.tree().Delete(Node(window, "TPersistent")); }},
        {"tree replaced", [&] { window.tree().Assign(BuildTree(kTree)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window.tree().Assign(BuildTree(kTree));
        window.tree().FullExpand();
        ASSERT_EQ(diagram, OpenOn("TWinControl"));
        c.change();
        EXPECT_FALSE(diagram->isVisible());
        EXPECT_EQ(nullptr, diagram->subject());
        EXPECT_FALSE(diagram->showsDiagram());
        QCoreApplication::processEvents();
        EXPECT_FALSE(diagram->isVisible());
    }
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
}

// Undo puts a deleted class back, and takes one added away, through the same notifications.
TEST_F(DiagramTest, UndoAndRedoAreFollowedToo) {
    MainWindow& window = StartWithTree();
    DiagramWindow* diagram = OpenOn("TButtonControl");
    ASSERT_NE(nullptr, diagram);
    window.treeView()->setFocus();
    Click(window, "TButton");
    dialogs->ButtonAnswers.assign(1, QMessageBox::Yes);
    Pick(window, commands::Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl TButtonControl*", Shows());
    Pick(window, commands::Undo);
    QCoreApplication::processEvents();
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl TButtonControl* TButton",
              Shows());
    Click(window, "TButtonControl");
    dialogs->ButtonAnswers.assign(1, QMessageBox::Yes);
    Pick(window, commands::Delete);
    EXPECT_FALSE(diagram->isVisible());
    Pick(window, commands::Undo);
    QCoreApplication::processEvents();
    EXPECT_FALSE(diagram->isVisible());
}

}  // namespace
