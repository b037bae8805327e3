#pragma once

#include <QDockWidget>
#include <optional>
#include <vector>

#include "core/ClassLocator.h"
#include "core/ClassTree.h"

class ClassTreeModel;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;

// Finding a class as the user types: a field, and under it the best hits
// with their units and ancestries. The search runs a slice at a time on the
// window's thread, so that typing never waits; each keystroke starts it anew
// and the list is filled once it is done. Enter or a click picks the hit.
// The list follows the tree: a change makes its rows stale (picking one does
// nothing) until the same text has been searched for again.
class LocatorPanel : public QDockWidget {
    Q_OBJECT

  public:
    // Hits listed; the count line tells how many there are in all.
    static constexpr int kHitsShown = 300;

    // `model` shows `tree`, whose changes the panel follows through it.
    LocatorPanel(const core::ClassTree& tree, ClassTreeModel& model, QWidget* parent);

    // The field has the keyboard, its text selected for typing over.
    void focusField();
    // Whether the rows name the hits of the field's text in the tree as it is now.
    bool isUpToDate() const { return !m_stale && !m_search; }
    // The node the current row names; none while the rows are stale.
    core::TreeNode currentHit() const;

    QLineEdit* field() const { return m_field; }
    QTreeWidget* list() const { return m_list; }
    QLabel* countLine() const { return m_countLine; }

  signals:
    void classChosen(core::TreeNode node);
    // Esc: the user is done here for now.
    void dismissed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Where the current row goes once a search is done: to the best hit for
    // a text just typed, and back to its node when the tree changed under it.
    // A search started again after a change keeps what its text asked for.
    enum class CurrentRow { First, SameNode };
    void startSearch(CurrentRow currentRow);
    void continueSearch();
    void stopSearch();
    void showHits();
    void showCount(int hitCount);
    void treeChanged();
    void forgetNodesIn(const QModelIndex& parent, int first, int last);
    void chooseCurrentHit();
    void followCurrentRow();
    // Searches at once, to the end, when the rows are stale or a search is under way.
    void bringUpToDate();

    const core::ClassTree& m_tree;
    ClassTreeModel& m_model;
    std::optional<core::LocatorSearch> m_search;
    CurrentRow m_currentRowAfterSearch = CurrentRow::SameNode;
    // The hits the rows show, row by row.
    std::vector<core::LocatorHit> m_hits;
    // The node of the current row, kept through a change of the tree while it stands.
    core::TreeNode m_currentNode;
    bool m_stale = false;

    QLineEdit* m_field;
    QTreeWidget* m_list;
    QLabel* m_countLine;
    QTimer* m_sliceTimer;
    QTimer* m_refreshTimer;
};
