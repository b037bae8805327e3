// Chains far deeper than any class library, as a hostile or broken file may
// hold: the window opens them at their bottom, expands and searches them, and
// deletes them, without running out of stack or time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRect>
#include <algorithm>
#include <functional>
#include <string>

#include "WindowFixture.h"
#include "app/ClassTreeModel.h"
#include "app/CommandIds.h"

namespace testing_support {
namespace {

class DeepChainTest : public WindowTest {
  protected:
    // A chain of captions "T0" to "T<depth-1>", remembered as the last file
    // with the node at `remembered` selected.
    void RememberChain(int depth, int remembered) {
        std::string payload;
        for (int level = 0; level < depth; ++level)
            payload += RecordBytes(core::MakeNodeRecord("T" + std::to_string(level), "U", level));
        const std::string file = dir / "chain.dvcl";
        WriteFile(file, TreeFileBytes(payload));
        WriteFile(IniPath(), "[lastfile]\nLastPathSave=" + file +
                                 "\n[lastsel]\nselindex=" + std::to_string(remembered) + "\n");
    }
    core::TreeNode AtLevel(int level) { return window->tree().NodeAt(level); }
    bool ShownExpanded(int level) {
        return window->treeView()->isExpanded(window->model().indexOf(AtLevel(level)));
    }
    QModelIndex ShownBelow(int level) {
        return window->treeView()->indexBelow(window->model().indexOf(AtLevel(level)));
    }
    // The view lays out the path down to the deepest level it shows, and no deeper.
    void ExpectPathShownToTheLevelsShown() {
        constexpr int kDeepestShown = ClassTreeModel::kLevelsShown - 1;
        EXPECT_TRUE(ShownExpanded(0));
        EXPECT_EQ(window->model().indexOf(AtLevel(kDeepestShown)), ShownBelow(kDeepestShown - 1));
        EXPECT_FALSE(ShownExpanded(kDeepestShown)) << "no deeper than the levels shown";
        EXPECT_FALSE(ShownBelow(kDeepestShown).isValid());
    }
    // A node too deep to show is revealed by the deepest row of its path.
    bool ScrolledTo(int level) {
        const int shown = std::min(level, ClassTreeModel::kLevelsShown - 1);
        const QRect row = window->treeView()->visualRect(window->model().indexOf(AtLevel(shown)));
        return row.top() >= 0 && row.top() < window->treeView()->viewport()->height();
    }
};

struct DeepChainCase {
    const char* name;
    int depth;
    int remembered;
    std::function<void(MainWindow&, ScriptedDialogs&)> act;
    int selected;  // the node selected afterwards
};

TEST_F(DeepChainTest, IsShownAsDeepAsTheViewCanWithoutCrashOrStall) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the same code paths as the shallow trees, at sizes too slow under the sanitizers";
#endif
    const DeepChainCase cases[] = {
        {"opened with its bottom node remembered", 250000, 249999, nullptr, 249999},
        {"expanded all", 250000, 0,
         [](MainWindow& w, ScriptedDialogs&) { Pick(w, commands::ExpandAll); }, 0},
        {"expanded from its top", 250000, 0,
         [](MainWindow& w, ScriptedDialogs&) { Pick(w, commands::ExpandCurrent); }, 0},
        {"'*' pressed on its top", 250000, 0,
         [](MainWindow& w, ScriptedDialogs&) { QTest::keyClick(w.treeView(), Qt::Key_Asterisk); },
         0},
        {"searched for a caption near its bottom", 1000000, 0,
         [](MainWindow& w, ScriptedDialogs& dialogs) {
             dialogs.InputAnswers.push_back(Q("T999990"));
             Pick(w, commands::Find);
         },
         999990},
    };
    for (const DeepChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        RememberChain(c.depth, c.remembered);
        MainWindow& w = Start();
        if (c.act) c.act(w, *dialogs);
        QCoreApplication::processEvents();
        ASSERT_EQ(c.depth, w.tree().NodeCount());
        ASSERT_EQ(AtLevel(c.selected), w.tree().Selected());
        EXPECT_EQ(w.model().indexOf(AtLevel(c.selected)), w.treeView()->currentIndex());
        ExpectPathShownToTheLevelsShown();
        EXPECT_TRUE(ScrolledTo(c.selected));
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();

        w.tree().Delete(w.tree().FirstNode());
        QCoreApplication::processEvents();
        EXPECT_EQ(0, w.model().rowCount());
        window.reset();
    }
}

}  // namespace
}  // namespace testing_support
