/*
 * Loads the report window with 200,000 lines, of which just the first and last carry a node, then
 * emits the list's own double-click signal and compares the nodes that arrive through nodeChosen
 * before and after forgetNodes.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <vector>

#include "app/ImportReportWindow.h"
#include "core/ClassTree.h"

namespace {

// A big import's report: every line is there and the last one can be brought
// into sight, each leading to its node until the nodes are forgotten.
TEST(ImportReportWindowTest, ShowsEveryLineAndLeadsEachToItsNode) {
    constexpr int kLines = 200000;
    core::ClassTree tree;
    const core::TreeNode first = tree.AppendRoot("TFirst", core::MakeNodeRecord("TFirst", "U", 0));
    const core::TreeNode last = tree.AppendRoot("TLast", core::MakeNodeRecord("TLast", "U", 0));
    std::vector<ImportReportWindow::Line> lines;
    lines.reserve(kLines);
    // Numbers in the text start at 1 while rows start at 0, so row 199999 reads
    // "units/u.pas:200000: warning".
    for (int i = 0; i < kLines; ++i)
        lines.push_back({"units/u.pas:" + QString::number(i + 1) + ": warning",
                         i == 0            ? first
                         : i == kLines - 1 ? last
                                           : core::TreeNode()});

    ImportReportWindow window(nullptr);
    window.showReports(std::move(lines));
    QListView* list = window.list();
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(kLines, model->rowCount());
    const QModelIndex lastLine = model->index(kLines - 1, 0);
    EXPECT_EQ("units/u.pas:200000: warning", lastLine.data().toString());
    // visualRect is in viewport coordinates, so the overlap below holds only if scrolling really
    // brought the last row into view.
    list->scrollToBottom();
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(lastLine)));

    std::vector<core::TreeNode> chosen;
    QObject::connect(&window, &ImportReportWindow::nodeChosen,
                     [&](core::TreeNode node) { chosen.push_back(node); });
    emit list->doubleClicked(lastLine);
    emit list->doubleClicked(model->index(1, 0));  // about a file: no node
    emit list->doubleClicked(model->index(0, 0));
    // Row 1 adds no entry, leaving two nodes in click order.
    EXPECT_EQ((std::vector<core::TreeNode>{last, first}), chosen);

    window.forgetNodes();
    emit list->doubleClicked(lastLine);
    // Still 2: the row that delivered a node earlier now emits nothing.
    EXPECT_EQ(2u, chosen.size());
}

}  // namespace
