/*
 * Shows report lines in a list beside a parallel vector of tree nodes: row i of m_list belongs to
 * m_nodes[i]. showReports refills both, and a double click emits nodeChosen when its row has a
 * node. Once the tree is replaced, forgetNodes must clear the nodes before another double click
 * can use them.
 */
#include "ImportReportWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

ImportReportWindow::ImportReportWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("importReport");
    setWindowTitle(QString::fromUtf8("从源码导入的报告"));
    resize(640, 320);
    m_list = new QListWidget(this);
    // A big import reports thousands of lines, all of the same height.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    auto* copy = new QAction(m_list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(copy);
    connect(copy, &QAction::triggered, this, &ImportReportWindow::copySelectedLines);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && m_nodes[row]) emit nodeChosen(m_nodes[row]);
    });
}

void ImportReportWindow::showReports(std::vector<Line> lines) {
    m_list->clear();
    m_nodes.clear();
    QStringList texts;
    for (Line& line : lines) {
        texts << line.text;
        m_nodes.push_back(line.node);
    }
    m_list->addItems(texts);
    show();
    raise();
}

void ImportReportWindow::forgetNodes() {
    // Entries are nulled, not erased, so m_nodes[row] stays in range and the lines can still be
    // read and copied.
    std::fill(m_nodes.begin(), m_nodes.end(), core::TreeNode());
}

void ImportReportWindow::copySelectedLines() const {
    QStringList lines;
    // Going by row copies the lines in list order, whatever order they were selected in.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected()) lines << m_list->item(row)->text();
    QApplication::clipboard()->setText(lines.join('\n'));
}
