#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "WindowFixture.h"
#include "app/CommandIds.h"

using namespace testing_support;

namespace {

class ClassTreeViewTest : public WindowTest {};

// The column fits the rows in view, and whether the sideways scroll bar shows
// decides which rows are in view: after this edit the two can chase each
// other, the column re-measured tens of thousands of times a second for ever.
TEST_F(ClassTreeViewTest, SettlesAfterAnEditThatBringsTheSidewaysBar) {
    WriteFile(IniPath(), "[lastfile]\nLastPathSave=" STARTER_TREE "\n[lastsel]\nselindex=0\n");
    MainWindow& window = StartActive();
    QTreeView* view = window.treeView();
    dialogs->InputAnswers = {Q("TButton")};
    QTest::keyClick(view, Qt::Key_F3);
    ASSERT_EQ("TButtonControl", SelectedCaption(window));
    QTest::keyClick(view, Qt::Key_F4);
    ASSERT_TRUE(Editor(window));
    QTest::keyClick(Editor(window), Qt::Key_Return);
    QTest::qWait(200);

    QSignalSpy columnResized(view->header(), &QHeaderView::sectionResized);
    QTest::qWait(500);
    EXPECT_EQ(0, columnResized.count());
}

// A caption typed into a new node widens the column at once, so that the
// view can scroll sideways to it.
TEST_F(ClassTreeViewTest, ACaptionTypedIntoANewNodeWidensTheColumn) {
    WriteFile(IniPath(), "[lastfile]\nLastPathSave=" STARTER_TREE "\n[lastsel]\nselindex=0\n");
    MainWindow& window = StartActive();
    window.resize(window.minimumSize());
    QTreeView* view = window.treeView();
    dialogs->InputAnswers = {Q("TBinaryField")};
    QTest::keyClick(view, Qt::Key_F3);
    QApplication::processEvents();
    QTest::keyClick(view, Qt::Key_F4);
    ASSERT_TRUE(Editor(window));
    const QString caption = "TAVeryLongClassNameThatTheColumnDoesNotYetHaveRoomFor";
    QTest::keyClicks(Editor(window), caption);
    QTest::keyClick(Editor(window), Qt::Key_Return);
    QApplication::processEvents();
    const QRect shown = view->visualRect(view->currentIndex());
    EXPECT_GE(shown.width(),
              view->iconSize().width() + view->fontMetrics().horizontalAdvance(caption));
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
}

// The hit of a find shows whole when it fits the view, however deep it is,
// and the view scrolls back for a hit further left.
TEST_F(ClassTreeViewTest, FindScrollsSidewaysToTheWholeCaption) {
    std::string outline;
    for (int level = 0; level < 12; ++level)
        outline += std::string(3 * level, ' ') + "TLevel" + std::to_string(level) + "\tU\n";
    outline += std::string(3 * 12, ' ') + "TStringGridInplaceEditor\tU\n";
    MainWindow& window = StartActive();
    window.tree().Assign(BuildTree(outline));
    QTreeView* view = window.treeView();

    for (const char* text : {"TStringGrid", "TLevel1", "TStringGrid"}) {
        dialogs->InputAnswers = {Q(text)};
        Pick(window, commands::Find);
        QApplication::processEvents();
        const QString caption = Q(SelectedCaption(window));
        const int captionWidth =
            view->iconSize().width() + view->fontMetrics().horizontalAdvance(caption);
        ASSERT_LT(captionWidth, view->viewport()->width()) << "the test needs captions that fit";
        const int start = view->visualRect(view->currentIndex()).left();
        EXPECT_GE(start, 0) << text;
        EXPECT_LE(start + captionWidth, view->viewport()->width()) << text;
    }

    // Selecting a class whose caption shows whole scrolls nowhere.
    const int sideways = view->horizontalScrollBar()->value();
    ASSERT_GT(sideways, 0) << "the test needs the view scrolled sideways";
    for (const char* caption : {"TLevel11", "TLevel10", "TStringGridInplaceEditor"}) {
        const QRect shown = view->visualRect(IndexOf(window, caption));
        ASSERT_GE(shown.left(), 0) << caption;
        Click(window, caption);
        QApplication::processEvents();
        EXPECT_EQ(sideways, view->horizontalScrollBar()->value()) << caption;
    }
}

}  // namespace
