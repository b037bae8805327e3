#include <gtest/gtest.h>

#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "WindowFixture.h"
#include "app/CommandIds.h"
#include "app/LocatorPanel.h"
#include "core/Cp936.h"
#include "core/IniFile.h"

using namespace testing_support;

namespace {

// Two buttons and two grids deep under one root, another root beside it, and
// a Chinese class and unit, which the list shows as the tree does.
const std::string kTree = std::string(
                              "TObject\tSystem\n"
                              "   TPersistent\tClasses\n"
                              "      TComponent\tClasses\n"
                              "         TControl\tControls\n"
                              "            TWinControl\tControls\n"
                              "               TCustomButton\tStdCtrls\n"
                              "                  TButton\tStdCtrls\n"
                              "               TCustomGrid\tGrids\n"
                              "                  TStringGrid\tGrids\n"
                              "            ") +
                          core::Utf8ToCp936("窗体组件\t窗体单元\n") + "   Exception\tSysUtils\n" +
                          "TOther\tOther\n";

// A root with `count` children named TItem0, TItem1, ...
std::string ItemsTree(int count) {
    std::string outline = "TObject\tSystem\n";
    for (int i = 0; i < count; ++i) outline += "   TItem" + std::to_string(i) + "\tItems\n";
    return outline;
}

class LocatorTest : public WindowTest {
  protected:
    MainWindow& StartWith(const std::string& outline) {
        MainWindow& started = StartActive();
        started.tree().Assign(BuildTree(outline));
        window->treeView()->setFocus();
        return started;
    }
    // Ctrl+F from wherever the keyboard is, as the user opens the locator.
    LocatorPanel& Open() {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_NE(nullptr, window->locator());
        return *window->locator();
    }
    // Runs the event loop until the list shows the hits of the tree as it is.
    static void WaitForList(LocatorPanel& locator) {
        QElapsedTimer clock;
        clock.start();
        while (!locator.isUpToDate() && clock.elapsed() < 10000) QCoreApplication::processEvents();
        ASSERT_TRUE(locator.isUpToDate());
    }
    LocatorPanel& Search(const char* text) {
        LocatorPanel& locator = Open();
        QTest::keyClicks(locator.field(), text);
        WaitForList(locator);
        // Laid out, as on screen.
        QCoreApplication::processEvents();
        return locator;
    }
    // The rows as "caption unit path", one a line, the current one marked with '>'.
    static std::string Rows(const LocatorPanel& locator) {
        std::string rows;
        for (int i = 0; i < locator.list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = locator.list()->topLevelItem(i);
            rows += (item == locator.list()->currentItem() ? ">" : " ") +
                    item->text(0).toStdString() + " | " + item->text(1).toStdString() + " | " +
                    item->text(2).toStdString() + "\n";
        }
        return rows;
    }
    // The first column of the rows, separated by blanks.
    static std::string Captions(const LocatorPanel& locator) {
        std::string captions;
        for (int i = 0; i < locator.list()->topLevelItemCount(); ++i)
            captions += (i ? " " : "") + locator.list()->topLevelItem(i)->text(0).toStdString();
        return captions;
    }
    static std::string CountLine(const LocatorPanel& locator) {
        return locator.countLine()->text().toStdString();
    }
    void ClickRow(LocatorPanel& locator, int row) {
        QTreeWidget* list = locator.list();
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        ASSERT_FALSE(rect.isEmpty()) << "row " << row << " is not shown";
        // Near the row's start: its path may make it wider than the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, rect.center().y()));
    }
    // Makes the row with this caption current, as Up and Down do.
    static void MakeCurrent(LocatorPanel& locator, const char* caption) {
        const auto found = locator.list()->findItems(Q(caption), Qt::MatchExactly);
        ASSERT_EQ(1, found.size()) << caption;
        locator.list()->setCurrentItem(found[0]);
    }
};

// --- The keyboard and the mouse ----------------------------------------------

TEST_F(LocatorTest, CtrlFTypingDownAndEnterSelectTheClassInTheTreeAndStayInTheLocator) {
    MainWindow& window = StartWith(kTree);
    // Nothing of it exists until it is first asked for.
    EXPECT_EQ(nullptr, window.locator());

    LocatorPanel& locator = Open();
    EXPECT_TRUE(locator.isVisible());
    EXPECT_EQ(Qt::RightDockWidgetArea, window.dockWidgetArea(&locator));
    EXPECT_EQ(locator.field(), QApplication::focusWidget());
    QTest::keyClicks(locator.field(), "Button");
    WaitForList(locator);
    EXPECT_EQ(
        ">TButton | StdCtrls | TObject (System) › TPersistent (Classes) › TComponent (Classes) › "
        "TControl (Controls) › TWinControl (Controls) › TCustomButton (StdCtrls)\n"
        " TCustomButton | StdCtrls | TObject (System) › TPersistent (Classes) › TComponent "
        "(Classes) › TControl (Controls) › TWinControl (Controls)\n",
        Rows(locator));
    EXPECT_EQ("共 2 个匹配", CountLine(locator));

    // Down moves in the list while the field keeps the keyboard; Enter picks the row.
    QTest::keyClick(locator.field(), Qt::Key_Down);
    EXPECT_EQ(Node(window, "TCustomButton"), locator.currentHit());
    QTest::keyClick(locator.field(), Qt::Key_Return);
    EXPECT_EQ("TCustomButton", SelectedCaption(window));
    EXPECT_EQ(IndexOf(window, "TCustomButton"), window.treeView()->currentIndex());
    EXPECT_EQ("TObject TPersistent TComponent TControl TWinControl", ViewExpanded(window));
    EXPECT_EQ(Expanded(window), ViewExpanded(window));
    // The locator stays as it was, with the keyboard.
    EXPECT_TRUE(locator.isVisible());
    EXPECT_EQ(locator.field(), QApplication::focusWidget());
    EXPECT_EQ(Node(window, "TCustomButton"), locator.currentHit());
    EXPECT_EQ("TButton TCustomButton", Captions(locator));

    // Up goes back; Enter in the list itself picks its row too.
    QTest::keyClick(locator.field(), Qt::Key_Up);
    locator.list()->setFocus();
    QTest::keyClick(locator.list(), Qt::Key_Enter);
    EXPECT_EQ("TButton", SelectedCaption(window));
    EXPECT_EQ(locator.list(), QApplication::focusWidget());

    // Esc gives the keyboard back to the tree, from the list and from the field.
    QTest::keyClick(locator.list(), Qt::Key_Escape);
    EXPECT_EQ(window.treeView(), QApplication::focusWidget());
    locator.field()->setFocus();
    QTest::keyClick(locator.field(), Qt::Key_Escape);
    EXPECT_EQ(window.treeView(), QApplication::focusWidget());
    EXPECT_TRUE(locator.isVisible());

    // Ctrl+F again takes the keyboard to the field with its text selected, to type over.
    EXPECT_EQ(&locator, &Open());
    EXPECT_EQ(locator.field(), QApplication::focusWidget());
    EXPECT_EQ(Q("Button"), locator.field()->selectedText());
    QTest::keyClicks(locator.field(), "StringGrid");
    WaitForList(locator);
    EXPECT_EQ("TStringGrid", Captions(locator));

    // A letter typed in the list goes on in the field.
    locator.list()->setFocus();
    QTest::keyClick(locator.list(), Qt::Key_S);
    EXPECT_EQ(locator.field(), QApplication::focusWidget());
    EXPECT_EQ(Q("StringGrids"), locator.field()->text());
}

TEST_F(LocatorTest, AClickOnARowSelectsItsClass) {
    MainWindow& window = StartWith(kTree);
    LocatorPanel& locator = Search("Grid");
    ASSERT_EQ("TCustomGrid TStringGrid", Captions(locator));
    ClickRow(locator, 1);
    EXPECT_EQ("TStringGrid", SelectedCaption(window));
    EXPECT_EQ(Node(window, "TStringGrid"), locator.currentHit());
    EXPECT_TRUE(window.treeView()->isExpanded(IndexOf(window, "TCustomGrid")));
}

// The window opens narrow, fitted to the tree: it grows to take the locator
// beside the tree, as far as the screen reaches, and keeps the tree as it was;
// on exit it is remembered as the tree alone needs it. Maximised, the locator
// takes its width from the tree.
TEST_F(LocatorTest, TheWindowGrowsToTakeTheLocatorBesideTheTreeAndIsKeptWithout) {
    MainWindow& window = StartWith(kTree);
    const QRect before = window.geometry();
    const int treeWidth = window.treeView()->width();
    const QRect screen = window.screen()->availableGeometry();
    ASSERT_GT(screen.width(), before.width() + 500) << "a screen too small for the test";
    LocatorPanel& locator = Open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.frameGeometry().x();
    EXPECT_NEAR(treeWidth, window.treeView()->width(), 10);
    EXPECT_GE(locator.width(), 440);

    window.close();
    const core::IniFile settings(IniPath());
    EXPECT_EQ(before.width(), settings.ReadInteger("window", "Width", -1));
    EXPECT_EQ(window.geometry().x(), settings.ReadInteger("window", "Left", -1));

    MainWindow& maximized = StartWith(kTree);
    maximized.showMaximized();
    QCoreApplication::processEvents();
    LocatorPanel& beside = Open();
    QCoreApplication::processEvents();
    EXPECT_GE(beside.width(), 440);
    EXPECT_GE(maximized.treeView()->width(), 267);
}

// --- What the list shows -----------------------------------------------------

TEST_F(LocatorTest, TheCountLineTellsAllHitsAndTheListShowsTheFirstOnes) {
    StartWith(ItemsTree(1234) + core::Utf8ToCp936("   窗体组件\t窗体单元\n"));
    LocatorPanel& locator = Open();
    struct Case {
        const char* typed;
        int rows;
        const char* countLine;
    } cases[] = {
        {"TItem", 300, "共 1234 个匹配，显示前 300 个"},
        {"TItem12", 45, "共 45 个匹配"},
        {"TItem123", 5, "共 5 个匹配"},
        {"unit:Items TItem99", 11, "共 11 个匹配"},
        {"unit:Other TItem", 0, "没有匹配"},
        {"zzz", 0, "没有匹配"},
        {"", 0, ""},
        {"unit:", 0, ""},
        {"   ", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        locator.field()->selectAll();
        Type(locator.field(), Q(c.typed));
        WaitForList(locator);
        EXPECT_EQ(c.rows, locator.list()->topLevelItemCount());
        EXPECT_EQ(c.countLine, CountLine(locator));
        // The best hit is current, for Enter to pick.
        EXPECT_EQ(c.rows > 0, bool(locator.currentHit()));
    }

    // Chinese typed through the input method finds a Chinese caption, and the
    // unit and path show as the tree does.
    locator.field()->clear();
    Type(locator.field(), Q("窗体"));
    WaitForList(locator);
    EXPECT_EQ(">窗体组件 | 窗体单元 | TObject (System)\n", Rows(locator));
}

// A tree larger than a slice is searched over several turns of the event loop:
// each keystroke drops the search under way, and only the last text's hits show.
// A change of the tree while a search is under way starts it again too.
TEST_F(LocatorTest, EachKeystrokeStartsTheSearchAgainAndTheListShowsTheLastTextsHits) {
    MainWindow& window = StartWith(ItemsTree(70000));
    LocatorPanel& locator = Open();
    QTest::keyClicks(locator.field(), "TItem");
    EXPECT_FALSE(locator.isUpToDate());
    QCoreApplication::processEvents();
    QTest::keyClicks(locator.field(), "1");
    ASSERT_FALSE(locator.isUpToDate());
    window.tree().Delete(Node(window, "TItem19999"));
    WaitForList(locator);
    // TItem1, TItem10 to 19, 100 to 199, 1000 to 1999 and 10000 to 19998.
    EXPECT_EQ("共 11110 个匹配，显示前 300 个", CountLine(locator));
    EXPECT_EQ(300, locator.list()->topLevelItemCount());
    for (int row = 0; row < locator.list()->topLevelItemCount(); ++row)
        EXPECT_TRUE(locator.list()->topLevelItem(row)->text(0).startsWith("TItem1")) << row;
}

// --- Following the tree ------------------------------------------------------

TEST_F(LocatorTest, TheListFollowsEditsAndUndoKeepingTheCurrentRowOnItsClass) {
    MainWindow& window = StartWith(kTree);
    LocatorPanel& locator = Search("Grid");
    MakeCurrent(locator, "TStringGrid");

    // Renamed: the rows are stale at once, then show the new name, the current row on its class.
    window.tree().Rename(Node(window, "TCustomGrid"), "TBaseGrid");
    EXPECT_FALSE(locator.isUpToDate());
    EXPECT_EQ(nullptr, locator.currentHit());
    WaitForList(locator);
    EXPECT_EQ(Node(window, "TStringGrid"), locator.currentHit());
    EXPECT_NE(std::string::npos, Captions(locator).find("TBaseGrid")) << Rows(locator);
    EXPECT_NE(std::string::npos, Rows(locator).find("TBaseGrid (Grids)\n"));

    // Deleted through the menu, and back by undo; a unit changed, and a class added.
    Click(window, "TStringGrid");
    dialogs->ButtonAnswers.assign(1, QMessageBox::Yes);
    Pick(window, commands::Delete);
    WaitForList(locator);
    EXPECT_EQ("TBaseGrid", Captions(locator));
    Pick(window, commands::Undo);
    WaitForList(locator);
    EXPECT_EQ(2, locator.list()->topLevelItemCount()) << Rows(locator);
    EXPECT_EQ("共 2 个匹配", CountLine(locator));
    window.tree().SetUnitName(Node(window, "TBaseGrid"), "NewGrids");
    window.tree().AppendChild(Node(window, "TBaseGrid"), "TDrawGrid",
                              core::MakeNodeRecord("TDrawGrid", "Grids", 6));
    WaitForList(locator);
    EXPECT_EQ("共 3 个匹配", CountLine(locator));
    EXPECT_NE(std::string::npos, Rows(locator).find("TBaseGrid | NewGrids")) << Rows(locator);

    // A move changes the path shown.
    window.tree().MoveTo(Node(window, "TDrawGrid"), Node(window, "TOther"));
    WaitForList(locator);
    EXPECT_NE(std::string::npos, Rows(locator).find("TDrawGrid | Grids | TOther (Other)\n"))
        << Rows(locator);

    // Another tree opened: its own hits.
    window.tree().Assign(BuildTree("TGridRoot\tGrids\n"));
    EXPECT_EQ(nullptr, locator.currentHit());
    WaitForList(locator);
    EXPECT_EQ("TGridRoot", Captions(locator));
    EXPECT_EQ("确实要删除吗？", Shown());
}

// The rows of a changed tree may name nodes that are gone: picking one does
// nothing until the list has been searched for again.
TEST_F(LocatorTest, AStaleRowNamesNoNodeAndWhatTheUserPicksIsAHitOfTheTreeAsItIsNow) {
    MainWindow& window = StartWith(kTree);
    LocatorPanel& locator = Search("Grid");
    struct Case {
        const char* label;
        std::function<void()> change;
        std::function<void()> pick;
        const char* picked;
    } cases[] = {
        // The current row's class gone, the best hit is current.
        {"deleted, then Enter", [&] { window.tree().Delete(Node(window, "TStringGrid")); },
         [&] { QTest::keyClick(locator.field(), Qt::Key_Return); }, "TCustomGrid"},
        {"deleted, then a click on its row",
         [&] { window.tree().Delete(Node(window, "TStringGrid")); }, [&] { ClickRow(locator, 0); },
         "TCustomGrid"},
        // The current row stays on its class, and Down goes on from there.
        {"renamed, then Down and Enter",
         [&] { window.tree().Rename(Node(window, "TCustomGrid"), "TGridBase"); },
         [&] {
             QTest::keyClick(locator.field(), Qt::Key_Up);
             QTest::keyClick(locator.field(), Qt::Key_Return);
         },
         "TGridBase"},
        {"tree replaced, then Enter", [&] { window.tree().Assign(BuildTree(kTree)); },
         [&] { QTest::keyClick(locator.field(), Qt::Key_Return); }, "TCustomGrid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window.tree().Assign(BuildTree(kTree));
        WaitForList(locator);
        MakeCurrent(locator, "TStringGrid");
        Click(window, "TOther");

        c.change();
        EXPECT_FALSE(locator.isUpToDate());
        EXPECT_EQ(nullptr, locator.currentHit());
        c.pick();
        EXPECT_TRUE(locator.isUpToDate());
        EXPECT_EQ(c.picked, SelectedCaption(window));
        EXPECT_EQ(locator.currentHit(), window.tree().Selected());
    }
}

// Enter before the search of the text just typed is done picks that text's best hit.
TEST_F(LocatorTest, EnterDuringASearchPicksTheBestHitOfTheTextTyped) {
    MainWindow& window = StartWith(ItemsTree(70000));
    LocatorPanel& locator = Search("TItem699");
    QTest::keyClick(locator.field(), Qt::Key_8);
    ASSERT_FALSE(locator.isUpToDate());
    QTest::keyClick(locator.field(), Qt::Key_Return);
    EXPECT_EQ("TItem6998", SelectedCaption(window));
    EXPECT_EQ("共 11 个匹配", CountLine(locator));
}

// Hidden, the locator does not search; shown again, it searches the tree as it is then.
TEST_F(LocatorTest, AHiddenLocatorSearchesAgainWhenShown) {
    MainWindow& window = StartWith(kTree);
    LocatorPanel& locator = Search("Button");
    locator.close();
    window.tree().Rename(Node(window, "TButton"), "TSpeedButton");
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(locator.isUpToDate());
    EXPECT_EQ("TButton TCustomButton", Captions(locator));

    EXPECT_EQ(&locator, &Open());
    WaitForList(locator);
    EXPECT_NE(std::string::npos, Captions(locator).find("TSpeedButton")) << Rows(locator);
}

}  // namespace
