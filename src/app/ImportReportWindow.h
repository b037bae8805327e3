#pragma once

#include <QWidget>
#include <vector>

#include "core/ClassTree.h"

class QListView;
class ReportLinesModel;

// The conflicts and warnings of the last import from sources, one
// "FILE:LINE: message" a line, in a window of its own that stays beside the
// tree: double-clicking a line about a class selects that class's node.
class ImportReportWindow : public QWidget {
    Q_OBJECT

  public:
    struct Line {
        QString text;
        core::TreeNode node;  // none for a report about a file
    };

    explicit ImportReportWindow(QWidget* parent);

    // Shows the lines, or hides the window when there are none.
    void showReports(std::vector<Line> lines);
    // The tree the lines named was replaced: its nodes are gone.
    void forgetNodes();
    QListView* list() const { return m_list; }

  signals:
    void nodeChosen(core::TreeNode node);

  private:
    void copySelectedLines() const;

    QListView* m_list;
    ReportLinesModel* m_lines;
};
