#include "ClassTreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <vector>

namespace {

bool showsChildren(const QModelIndex& index) {
    return !(index.flags() & Qt::ItemNeverHasChildren) && index.model()->hasChildren(index);
}

}  // namespace

ClassTreeView::ClassTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    // A long caption shows whole, the view scrolling sideways, rather than cut short by "…".
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    // The size hint of the column then weighs the rows in view alone.
    header()->setResizeContentsPrecision(0);
    // The user scrolling brings other rows: the column may fit them anew.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &ClassTreeView::refitColumn);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ClassTreeView::fitColumnToRowsInView);
    connect(this, &QTreeView::expanded, this, &ClassTreeView::refitColumn);
    connect(this, &QTreeView::collapsed, this, &ClassTreeView::refitColumn);
    m_fitAfterChange.setSingleShot(true);
    m_fitAfterChange.setInterval(0);
    connect(&m_fitAfterChange, &QTimer::timeout, this, &ClassTreeView::updateGeometries);
}

void ClassTreeView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    refitColumn();
    if (!model) return;
    connect(model, &QAbstractItemModel::modelReset, this, &ClassTreeView::refitColumn);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ClassTreeView::refitColumn);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ClassTreeView::refitColumn);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ClassTreeView::refitColumn);
    // A caption in view may have grown past the column, and no layout pass
    // follows a change of data: the column is fitted once the change is done.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        refitColumn();
        m_fitAfterChange.start();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, &ClassTreeView::refitColumn);
}

void ClassTreeView::expandBranch(const QModelIndex& index) {
    // With a layout pending, expanding a node only records it.
    scheduleDelayedItemsLayout();
    std::vector<QModelIndex> pending{index};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        if (parent.isValid() && !showsChildren(parent)) continue;
        expand(parent);
        for (int row = model()->rowCount(parent) - 1; row >= 0; --row)
            pending.push_back(model()->index(row, 0, parent));
    }
    doItemsLayout();
}

void ClassTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QModelIndex shown = shownNodeOnPathTo(index);
    refitColumn();
    // Qt scrolls sideways to the column, as wide as the widest caption in
    // view, not to the row's indented caption: the sideways place is kept
    // and the caption alone brought into view.
    const int sideways = horizontalScrollBar()->value();
    QTreeView::scrollTo(shown, hint);
    // The column fits the rows now in view, which may bring the sideways
    // scroll bar and take a line from the view: scroll again once it is sized.
    updateGeometries();
    QTreeView::scrollTo(shown, hint);
    horizontalScrollBar()->setValue(sideways);
    if (shown.isValid()) scrollSidewaysToCaption(shown);
}

void ClassTreeView::scrollSidewaysToCaption(const QModelIndex& index) {
    const int start = visualRect(index).left();
    const int width = sizeHintForIndex(index).width();
    const int viewWidth = viewport()->width();
    if (start >= 0 && start + width <= viewWidth) return;
    // The branch mark before the caption shows too, where there is room for it.
    const int margin = std::clamp(viewWidth - width, 0, indentation());
    const int shift = start < 0 || width > viewWidth ? start - margin : start + width - viewWidth;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift);
}

void ClassTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Asterisk && currentIndex().isValid()) {
        expandBranch(currentIndex());
        // Past the tree view's own '*', which would expand the branch to its bottom.
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ClassTreeView::updateGeometries() {
    fitColumnToRowsInView();
    QTreeView::updateGeometries();
}

void ClassTreeView::fitColumnToRowsInView() {
    if (!model()) return;
    const int fit = std::max(sizeHintForColumn(0), 0);
    if (fit > header()->sectionSize(0) || (m_columnMayShrink && fit != header()->sectionSize(0)))
        header()->resizeSection(0, fit);
    m_columnMayShrink = false;
}

// The node itself, or else the highest of its ancestors that shows no children.
QModelIndex ClassTreeView::shownNodeOnPathTo(const QModelIndex& index) const {
    QModelIndex shown = index;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        if (above.flags() & Qt::ItemNeverHasChildren) shown = above;
    return shown;
}
