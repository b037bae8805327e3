#include "LocatorPanel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

#include "ClassTreeModel.h"
#include "DisplayText.h"

namespace {

// About 3 ms of searching, at some 100 ns a node: a keystroke never waits
// longer for the window, and a million nodes take few enough turns of the
// event loop that their overhead stays small.
constexpr int kNodesPerSlice = 32768;

enum Column { CaptionColumn, UnitColumn, AncestryColumn };
// Wide enough for most class and unit names; the user may widen them.
constexpr int kCaptionColumnWidth = 170;
constexpr int kUnitColumnWidth = 90;

}  // namespace

LocatorPanel::LocatorPanel(const core::ClassTree& tree, ClassTreeModel& model, QWidget* parent)
    : QDockWidget(QString::fromUtf8("快速查找"), parent),
      m_tree(tree),
      m_model(model),
      m_field(new QLineEdit(this)),
      m_list(new QTreeWidget(this)),
      m_countLine(new QLabel(this)),
      m_sliceTimer(new QTimer(this)),
      m_refreshTimer(new QTimer(this)) {
    setObjectName("locator");
    // Docked only: a floating panel would be a window of its own, out of
    // reach of the main window's shortcuts.
    setFeatures(DockWidgetClosable | DockWidgetMovable);

    m_field->setObjectName("locatorField");
    m_field->setPlaceholderText(QString::fromUtf8("类名，或 unit:单元名"));
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);

    m_list->setObjectName("locatorList");
    m_list->setHeaderLabels(
        {QString::fromUtf8("类"), QString::fromUtf8("单元"), QString::fromUtf8("路径")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // Fixed widths: fitting the columns to 300 rows' texts would take longer than the search.
    m_list->setColumnWidth(CaptionColumn, kCaptionColumnWidth);
    m_list->setColumnWidth(UnitColumn, kUnitColumnWidth);
    // A path too long for its column keeps its end, the nearest ancestors.
    m_list->setTextElideMode(Qt::ElideLeft);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    m_countLine->setObjectName("locatorCount");

    auto* contents = new QWidget(this);
    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_field);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_countLine);
    setWidget(contents);

    connect(m_field, &QLineEdit::textChanged, this, [this] { startSearch(CurrentRow::First); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, &LocatorPanel::followCurrentRow);
    connect(m_list, &QTreeWidget::clicked, this, &LocatorPanel::chooseCurrentHit);

    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &LocatorPanel::continueSearch);
    // The tree's changes come in bursts (an import adds thousands of classes):
    // the search starts again once, when the burst is over.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this,
            [this] { startSearch(m_currentRowAfterSearch); });
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &LocatorPanel::forgetNodesIn);
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_currentNode = nullptr;
        treeChanged();
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &LocatorPanel::treeChanged);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &LocatorPanel::treeChanged);
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // The selection moving on changes only a node's image.
                if (roles != QList<int>{Qt::DecorationRole}) treeChanged();
            });
}

void LocatorPanel::focusField() {
    show();
    raise();
    m_field->setFocus();
    m_field->selectAll();
}

core::TreeNode LocatorPanel::currentHit() const {
    const int row = m_list->currentIndex().row();
    if (m_stale || row < 0 || row >= static_cast<int>(m_hits.size())) return nullptr;
    return m_hits[row].Node;
}

void LocatorPanel::startSearch(CurrentRow currentRow) {
    stopSearch();
    m_currentRowAfterSearch = currentRow;
    const core::LocatorQuery query = core::ParseLocatorQuery(toCp936(m_field->text()));
    if (query.AsksForNothing()) {
        m_stale = false;
        m_hits.clear();
        m_list->clear();
        m_countLine->clear();
        return;
    }
    m_search.emplace(m_tree, query, kHitsShown);
    continueSearch();
}

void LocatorPanel::continueSearch() {
    if (!m_search) return;
    if (m_search->Continue(kNodesPerSlice))
        showHits();
    else if (!m_sliceTimer->isActive())
        m_sliceTimer->start();
}

void LocatorPanel::stopSearch() {
    m_refreshTimer->stop();
    m_sliceTimer->stop();
    m_search.reset();
}

void LocatorPanel::showHits() {
    m_sliceTimer->stop();
    m_hits = m_search->BestHits();
    const int hitCount = m_search->HitCount();
    m_search.reset();
    m_stale = false;

    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(m_hits.size()));
    int currentRow = 0;
    for (const core::LocatorHit& hit : m_hits) {
        if (m_currentRowAfterSearch == CurrentRow::SameNode && hit.Node == m_currentNode)
            currentRow = static_cast<int>(rows.size());
        // The class and its unit have columns of their own: the path is its parent's.
        const core::TreeNode parent = hit.Node->Parent();
        auto* row = new QTreeWidgetItem(
            QStringList{fromCp936(hit.Node->Caption()), fromCp936(hit.Node->UnitName()),
                        parent ? ClassTreeModel::ancestryText(parent) : QString()});
        // The ancestry whole, as the status line shows it, where its column cuts it.
        row->setToolTip(AncestryColumn, ClassTreeModel::ancestryText(hit.Node));
        rows.append(row);
    }
    {
        // The current row is set once the rows are all there, to the node it was on.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        m_list->addTopLevelItems(rows);
        if (!rows.isEmpty()) m_list->setCurrentItem(rows[currentRow]);
    }
    m_currentRowAfterSearch = CurrentRow::SameNode;
    followCurrentRow();
    if (!rows.isEmpty()) m_list->scrollToItem(rows[currentRow]);
    showCount(hitCount);
}

void LocatorPanel::showCount(int hitCount) {
    if (hitCount == 0)
        m_countLine->setText(QString::fromUtf8("没有匹配"));
    else if (hitCount > kHitsShown)
        m_countLine->setText(
            QString::fromUtf8("共 %1 个匹配，显示前 %2 个").arg(hitCount).arg(kHitsShown));
    else
        m_countLine->setText(QString::fromUtf8("共 %1 个匹配").arg(hitCount));
}

void LocatorPanel::treeChanged() {
    // The hits' nodes may be gone: no row is picked until the text is searched for again.
    stopSearch();
    m_stale = true;
    if (isVisible()) m_refreshTimer->start();
}

void LocatorPanel::forgetNodesIn(const QModelIndex& parent, int first, int last) {
    for (int row = first; row <= last && m_currentNode; ++row)
        if (m_currentNode->IsInBranchOf(m_model.nodeFromIndex(m_model.index(row, 0, parent))))
            m_currentNode = nullptr;
    treeChanged();
}

void LocatorPanel::bringUpToDate() {
    if (isUpToDate()) return;
    if (!m_search) startSearch(m_currentRowAfterSearch);
    if (!m_search) return;
    m_search->Continue(std::numeric_limits<int>::max());
    showHits();
}

void LocatorPanel::followCurrentRow() {
    if (const core::TreeNode hit = currentHit()) m_currentNode = hit;
}

void LocatorPanel::chooseCurrentHit() {
    if (const core::TreeNode hit = currentHit()) emit classChosen(hit);
}

bool LocatorPanel::eventFilter(QObject* watched, QEvent* event) {
    // What the user picks or moves to is a hit of the text as the tree is
    // now, not of the rows a change or a keystroke has left behind.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) bringUpToDate();
    if (event->type() != QEvent::KeyPress) return QDockWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            bringUpToDate();
            chooseCurrentHit();
            return true;
        case Qt::Key_Escape:
            emit dismissed();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            bringUpToDate();
            // The list moves while the field keeps the keyboard.
            if (watched == m_field) {
                QCoreApplication::sendEvent(m_list, event);
                return true;
            }
            break;
        default:
            // Typed in the list, a name goes on in the field.
            if (watched == m_list && !key->text().isEmpty() && key->text()[0].isPrint() &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                m_field->setFocus();
                QCoreApplication::sendEvent(m_field, event);
                return true;
            }
            break;
    }
    return QDockWidget::eventFilter(watched, event);
}

void LocatorPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (!isUpToDate()) startSearch(m_currentRowAfterSearch);
}

void LocatorPanel::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    // Hidden, the panel does not search; shown again, it searches anew.
    if (m_search || m_refreshTimer->isActive()) {
        stopSearch();
        m_stale = true;
    }
}
