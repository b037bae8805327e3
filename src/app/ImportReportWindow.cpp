#include "ImportReportWindow.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

// The lines as a model the list view reads only the rows in sight of, so
// that any number of them shows at once.
class ReportLinesModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(std::vector<ImportReportWindow::Line> lines) {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    void forgetNodes() {
        for (ImportReportWindow::Line& line : m_lines) line.node = core::TreeNode();
    }
    const ImportReportWindow::Line& line(int row) const { return m_lines[row]; }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return m_lines[index.row()].text;
    }

  private:
    std::vector<ImportReportWindow::Line> m_lines;
};

ImportReportWindow::ImportReportWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_list(new QListView(this)),
      m_lines(new ReportLinesModel(this)) {
    setObjectName("importReport");
    // Beside the tree, not in its way: the keyboard stays with the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QString::fromUtf8("从源码导入的报告"));
    resize(640, 320);
    // Every line has the same height, so the view never measures the rows
    // out of sight.
    m_list->setUniformItemSizes(true);
    m_list->setModel(m_lines);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    auto* copy = new QAction(m_list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(copy);
    connect(copy, &QAction::triggered, this, &ImportReportWindow::copySelectedLines);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        const core::TreeNode node = m_lines->line(index.row()).node;
        if (node) emit nodeChosen(node);
    });
}

void ImportReportWindow::showReports(std::vector<Line> lines) {
    m_lines->setLines(std::move(lines));
    // The lines of an earlier import are no longer true.
    if (m_lines->rowCount({}) == 0) {
        hide();
        return;
    }
    show();
    raise();
}

void ImportReportWindow::forgetNodes() {
    m_lines->forgetNodes();
}

void ImportReportWindow::copySelectedLines() const {
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const QModelIndex& row : rows) lines << m_lines->line(row.row()).text;
    QApplication::clipboard()->setText(lines.join('\n'));
}
