#pragma once

#include <QTimer>
#include <QTreeView>

// The window's tree view. It keeps to the depth the model shows children to
// (see ClassTreeModel::kLevelsShown) where Qt's own view would go deeper: when
// it reveals a node, and when a whole branch is expanded. Its one column fits
// the rows in view, so that a long caption shows whole and the view scrolls
// sideways to it.
class ClassTreeView : public QTreeView {
    Q_OBJECT

  public:
    explicit ClassTreeView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // Expands every node of the branch under `index` (of the whole tree for
    // the invalid index) whose children are shown, and lays the view out once.
    void expandBranch(const QModelIndex& index);
    // A node below the levels shown is revealed by its deepest shown ancestor,
    // and the view scrolls sideways until its caption shows whole, when it fits.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    // '*' expands the current branch, as far as children are shown.
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

  private:
    QModelIndex shownNodeOnPathTo(const QModelIndex& index) const;
    void scrollSidewaysToCaption(const QModelIndex& index);
    void fitColumnToRowsInView();
    void refitColumn() { m_columnMayShrink = true; }

    // Measuring a million rows would stall every change, so the column is
    // measured on the rows in view. Its width then decides whether the
    // sideways scroll bar shows, which decides the rows in view: a width that
    // followed them both ways could chase the bar for ever. So it fits anew
    // only when the rows change, the user scrolls or the view scrolls to a
    // node, and in every other layout pass it only grows.
    bool m_columnMayShrink = true;
    // Many changes of data at once are fitted to once.
    QTimer m_fitAfterChange;
};
