#include "ClassTreeView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <vector>

namespace {

bool showsChildren(const QModelIndex& index) {
    return !(index.flags() & Qt::ItemNeverHasChildren) && index.model()->hasChildren(index);
}

}  // namespace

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
    QTreeView::scrollTo(shown, hint);
    // The column fits the rows now in view, which may bring the sideways
    // scroll bar and take a line from the view: scroll again once it is sized.
    updateGeometries();
    QTreeView::scrollTo(shown, hint);
    // Qt scrolls sideways to the column, not to the row's indented start.
    const int start = visualRect(shown).left();
    if (shown.isValid() && (start < 0 || start >= viewport()->width()))
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + start - indentation());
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

// The node itself, or else the highest of its ancestors that shows no children.
QModelIndex ClassTreeView::shownNodeOnPathTo(const QModelIndex& index) const {
    QModelIndex shown = index;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        if (above.flags() & Qt::ItemNeverHasChildren) shown = above;
    return shown;
}
