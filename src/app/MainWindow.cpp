#include "MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string_view>

#include "AboutDialog.h"
#include "ClassTreeModel.h"
#include "CommandIds.h"
#include "DiagramWindow.h"
#include "ImportReportWindow.h"
#include "LocatorPanel.h"
#include "MessageBoxes.h"
#include "NodeImages.h"
#include "ProgramIcon.h"
#include "ProgressWindow.h"
#include "SongFont.h"

namespace {

// Too long for its line, an ancestry keeps the selected class and as many of
// its nearest ancestors as fit, each whole: "… › TWinControl (Controls) › TButton (StdCtrls)".
// A declaration's place follows in brackets, its file name before any
// ancestor and then as many of its innermost folders as the room left takes.
// Without room for the class and its file name, the class alone shows as much
// of its end as fits.
QString shortAncestry(const QString& ancestry, const QString& location, const QFontMetrics& metrics,
                      int width) {
    const auto placed = [](const QString& classes, const QString& place) {
        return place.isEmpty() ? classes : classes + " (" + place + ")";
    };
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(placed(ancestry, location))) return placed(ancestry, location);
    const qsizetype folderEnd = location.lastIndexOf('/');
    const QString fileOnly =
        folderEnd <= 0 ? location : QString::fromUtf8("…") + location.mid(folderEnd);
    const QString separator = QString::fromUtf8(ClassTreeModel::kAncestrySeparator);
    QString classes = ancestry;
    for (int from = 0; !fits(placed(classes, fileOnly));) {
        const int next = ancestry.indexOf(separator, from);
        if (next < 0) return metrics.elidedText(classes, Qt::ElideLeft, width);
        from = next + separator.size();
        classes = QString::fromUtf8("…") + separator + ancestry.mid(from);
    }
    for (qsizetype slash = 0; slash >= 0 && slash < folderEnd;
         slash = location.indexOf('/', slash + 1)) {
        const QString place = slash == 0 ? location : QString::fromUtf8("…") + location.mid(slash);
        if (fits(placed(classes, place))) return placed(classes, place);
    }
    return placed(classes, fileOnly);
}

// Where the window first opens (see kFirstSize), until the settings remember a place of its own.
constexpr QPoint kFirstPlace(296, 111);
// No smaller: the menu bar, some rows of the tree and the unit name panel stay in view.
constexpr QSize kMinimumSize(259, 375);
// The node images are 16 pixels square; each level indents past its parent's image and 3 more.
constexpr QSize kNodeImageSize(16, 16);
constexpr int kIndentPerLevel = 19;
// Thick enough for the splitter to be grabbed.
constexpr int kSplitterHandleWidth = 7;
// The panel under the tree: the unit name editor, one line high, and below it its button,
// indented a little, spanning the window's width less that indent and a margin on the right.
constexpr int kUnitEditorHeight = 27;
constexpr int kUnitButtonHeight = 20;
constexpr int kUnitButtonIndent = 2;
constexpr int kUnitButtonWidthInset = 9;
constexpr int kUnitPanelSpacing = 2;
constexpr int kUnitPanelHeight = kUnitEditorHeight + kUnitPanelSpacing + kUnitButtonHeight;

// The menus, in the order they appear; a submenu names the menu that holds it.
struct Menu {
    const char* id;
    const char* parent;  // null for the menu bar
    const char* caption;
};
constexpr std::array<Menu, 5> kMenus = {{
    {commands::StartMenu, nullptr, "开始"},
    {commands::NodeMenu, nullptr, "节点 "},
    {commands::ExportMenu, nullptr, "局部导出"},
    {commands::ExportAsTextMenu, commands::ExportMenu, "导出成文本"},
    {commands::AboutMenu, nullptr, "关于"},
}};

// A separator in the context menu.
constexpr const char* kSeparator = nullptr;
// The node commands and the branch exports, as the tree's context menu lists them.
constexpr const char* kContextMenu[] = {
    commands::AddRoot,
    commands::AddChild,
    commands::AddSibling,
    kSeparator,
    commands::Delete,
    commands::Rename,
    kSeparator,
    commands::Find,
    commands::FindNext,
    commands::LocateClass,
    kSeparator,
    commands::ExpandCurrent,
    commands::CollapseCurrent,
    commands::ExpandAll,
    commands::CollapseAll,
    kSeparator,
    commands::CountNodes,
    kSeparator,
    commands::OpenDeclaration,
    commands::InheritanceDiagram,
    kSeparator,
    commands::ExportAsIndentedText,
    commands::ExportAsPaths,
    commands::ExportAsHtml,
};

}  // namespace

std::span<const MainWindow::Command> MainWindow::commandTable() {
    // Separators have ids too, which only the menu itself needs.
    static constexpr Command kCommands[] = {
        {.id = commands::NewFile,
         .menu = commands::StartMenu,
         .caption = "新键",
         .shortcut = "Ctrl+N",
         .handler = &MainWindow::newFile},
        {.id = commands::OpenFile,
         .menu = commands::StartMenu,
         .caption = "读取",
         .shortcut = "Ctrl+O",
         .handler = &MainWindow::openFile},
        {.id = commands::SaveFile,
         .menu = commands::StartMenu,
         .caption = "保存",
         .shortcut = "Ctrl+S",
         .handler = &MainWindow::saveFile,
         .needsNodes = true},
        {.id = commands::SaveFileAs,
         .menu = commands::StartMenu,
         .caption = "另存",
         .handler = &MainWindow::saveFileAs,
         .needsNodes = true},
        {.id = "N25", .menu = commands::StartMenu, .caption = "-"},
        {.id = commands::ReloadFile,
         .menu = commands::StartMenu,
         .caption = "刷新",
         .shortcut = "F5",
         .handler = &MainWindow::reloadFile,
         .needsNodes = true},
        // The user does not reach always-on-top: it stays hidden with its separator.
        {.id = "N34", .menu = commands::StartMenu, .caption = "-", .hidden = true},
        {.id = commands::AlwaysOnTop,
         .menu = commands::StartMenu,
         .caption = "总在最前面",
         .handler = &MainWindow::toggleAlwaysOnTop,
         .hidden = true},
        {.id = "N6", .menu = commands::StartMenu, .caption = "-"},
        {.id = commands::Exit,
         .menu = commands::StartMenu,
         .caption = "退出",
         .handler = &MainWindow::exitProgram},

        {.id = commands::Undo,
         .menu = commands::NodeMenu,
         .caption = "撤销",
         .shortcut = "Ctrl+Z",
         .handler = &MainWindow::undo},
        {.id = commands::Redo,
         .menu = commands::NodeMenu,
         .caption = "重做",
         .shortcut = "Ctrl+Y",
         .handler = &MainWindow::redo},
        {.id = "N38", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::AddRoot,
         .menu = commands::NodeMenu,
         .caption = "添加根",
         .handler = &MainWindow::addRootNode},
        {.id = commands::AddChild,
         .menu = commands::NodeMenu,
         .caption = "添加子节点",
         .shortcut = "F4",
         .handler = &MainWindow::addChildNode,
         .needsNodes = true},
        {.id = commands::AddSibling,
         .menu = commands::NodeMenu,
         .caption = "添加同级节点",
         .shortcut = "F6",
         .handler = &MainWindow::addSiblingNode,
         .needsNodes = true},
        {.id = "N23", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::Delete,
         .menu = commands::NodeMenu,
         .caption = "删除",
         .shortcut = "Del",
         .handler = &MainWindow::deleteNode,
         .needsNodes = true},
        {.id = commands::Rename,
         .menu = commands::NodeMenu,
         .caption = "改名",
         .shortcut = "F2",
         .handler = &MainWindow::renameNode,
         .needsNodes = true},
        {.id = "N19", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::Find,
         .menu = commands::NodeMenu,
         .caption = "查找",
         .shortcut = "F3",
         .handler = &MainWindow::find,
         .needsNodes = true},
        {.id = commands::FindNext,
         .menu = commands::NodeMenu,
         .caption = "查找下一个",
         .shortcut = "Ctrl+F3",
         .handler = &MainWindow::findNext,
         .needsNodes = true},
        {.id = commands::LocateClass,
         .menu = commands::NodeMenu,
         .caption = "快速查找",
         .shortcut = "Ctrl+F",
         .handler = &MainWindow::locateClass,
         .needsNodes = true},
        {.id = "N27", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::ExpandCurrent,
         .menu = commands::NodeMenu,
         .caption = "当前展开",
         .handler = &MainWindow::expandCurrent,
         .needsNodes = true},
        {.id = commands::CollapseCurrent,
         .menu = commands::NodeMenu,
         .caption = "当前收容",
         .handler = &MainWindow::collapseCurrent,
         .needsNodes = true},
        {.id = commands::ExpandAll,
         .menu = commands::NodeMenu,
         .caption = "全部展开",
         .handler = &MainWindow::expandAll,
         .needsNodes = true},
        {.id = commands::CollapseAll,
         .menu = commands::NodeMenu,
         .caption = "全部收容",
         .handler = &MainWindow::collapseAll,
         .needsNodes = true},
        {.id = "N32", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::CountNodes,
         .menu = commands::NodeMenu,
         .caption = "统计个数",
         .handler = &MainWindow::countNodes,
         .needsNodes = true},
        {.id = "importSourcesSeparator", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::ImportSources,
         .menu = commands::NodeMenu,
         .caption = "从源码导入…",
         .handler = &MainWindow::importSources},
        {.id = "openDeclarationSeparator", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::OpenDeclaration,
         .menu = commands::NodeMenu,
         .caption = "打开声明",
         .handler = &MainWindow::openDeclaration,
         .needsLocation = true},
        {.id = commands::EditorCommand,
         .menu = commands::NodeMenu,
         .caption = "编辑器命令…",
         .handler = &MainWindow::askEditorCommand},
        {.id = "inheritanceDiagramSeparator", .menu = commands::NodeMenu, .caption = "-"},
        {.id = commands::InheritanceDiagram,
         .menu = commands::NodeMenu,
         .caption = "继承图",
         .shortcut = "F7",
         .handler = &MainWindow::showInheritanceDiagram,
         .needsSelection = true},

        {.id = commands::ExportAsIndentedText,
         .menu = commands::ExportAsTextMenu,
         .caption = "形式1",
         .handler = &MainWindow::exportBranchAsIndentedText,
         .needsNodes = true},
        {.id = commands::ExportAsPaths,
         .menu = commands::ExportAsTextMenu,
         .caption = "形式2",
         .handler = &MainWindow::exportBranchAsPaths,
         .needsNodes = true},
        {.id = commands::ExportAsHtml,
         .menu = commands::ExportMenu,
         .caption = "导出成网页",
         .handler = &MainWindow::exportBranchAsHtml,
         .needsNodes = true},

        {.id = commands::About,
         .menu = commands::AboutMenu,
         .caption = "欢迎常来",
         .handler = &MainWindow::showAbout},
    };
    return kCommands;
}

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, core::StartFiles startFiles,
                       std::string fileToOpen)
    : m_history(m_tree,
                [this] {
                    refreshUndoCommands();
                    refreshWindowTitle();
                }),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)),
      m_startFiles(std::move(startFiles)),
      m_fileToOpen(std::move(fileToOpen)) {
    setObjectName("frmmain");
    setWindowTitle("Orvessa");
    setWindowIcon(programIcon());
    move(kFirstPlace);
    resize(kFirstSize);
    setMinimumSize(kMinimumSize);
    setFont(songFont());

    m_progressWindow = new ProgressWindow(this);
    m_model = new ClassTreeModel(m_history, nodeImages(), tableCaption(commands::Rename), this);
    createWidgets();
    m_importReport = new ImportReportWindow(this);
    connect(m_importReport, &ImportReportWindow::nodeChosen, this, &MainWindow::selectReportedNode);
    createMenus();
    connectTreeView();
    refreshCommands();
    refreshUndoCommands();
    refreshWindowTitle();
}

MainWindow::~MainWindow() {
    delete m_progressWindow;
    // The diagram and the locator follow the model, which goes below.
    delete m_diagramWindow;
    delete m_locator;
    // The view goes before the model it shows, and the model before the tree.
    delete m_treeView;
    delete m_model;
}

QAction* MainWindow::command(const char* id) const {
    return findChild<QAction*>(id);
}

void MainWindow::createWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName("Panel3");
    setCentralWidget(central);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName("Splitter1");
    splitter->setHandleWidth(kSplitterHandleWidth);
    splitter->setChildrenCollapsible(false);
    centralLayout->addWidget(splitter);

    auto* treePanel = new QWidget(splitter);
    treePanel->setObjectName("Panel1");
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_treeView = new ClassTreeView(treePanel);
    m_treeView->setObjectName("tv1");
    m_treeView->setUniformRowHeights(true);
    m_treeView->setIndentation(kIndentPerLevel);
    m_treeView->setIconSize(kNodeImageSize);
    m_treeView->setModel(m_model);
    m_treeView->setEditTriggers(QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed);
    m_treeView->setDragEnabled(true);
    m_treeView->setAcceptDrops(true);
    m_treeView->setDropIndicatorShown(true);
    m_treeView->setDragDropMode(QAbstractItemView::DragDrop);
    m_treeView->setDefaultDropAction(Qt::MoveAction);
    // Every drop lands on a node, never between two, and the view marks it.
    m_treeView->setDragDropOverwriteMode(true);
    m_treeView->viewport()->installEventFilter(this);
    treeLayout->addWidget(m_treeView);

    auto* unitPanel = new QWidget(splitter);
    unitPanel->setObjectName("Panel2");
    auto* unitLayout = new QVBoxLayout(unitPanel);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    unitLayout->setSpacing(kUnitPanelSpacing);
    m_unitNameEdit = new QPlainTextEdit(unitPanel);
    m_unitNameEdit->setObjectName("edit1");
    m_unitNameEdit->setFixedHeight(kUnitEditorHeight);
    m_unitNameEdit->installEventFilter(this);
    unitLayout->addWidget(m_unitNameEdit);
    m_storeUnitButton = new QToolButton(unitPanel);
    m_storeUnitButton->setObjectName("Button5");
    m_storeUnitButton->setText(QString::fromUtf8(kStoreUnitCaption));
    m_storeUnitButton->setAutoRaise(true);
    // It spans the tree's width, not the window's, which a dock beside the tree shares.
    m_storeUnitButton->setFixedHeight(kUnitButtonHeight);
    m_storeUnitButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(kUnitButtonIndent, 0, kUnitButtonWidthInset - kUnitButtonIndent,
                                  0);
    buttonRow->addWidget(m_storeUnitButton);
    unitLayout->addLayout(buttonRow);
    unitLayout->addStretch();
    connect(m_storeUnitButton, &QToolButton::clicked, this,
            [this] { runCommand([this] { storeUnitName(); }); });

    // A label of its own: the status line's message would give way to the
    // menus' status tips and not come back.
    m_ancestryLine = new QLabel(this);
    m_ancestryLine->setObjectName("ancestry");
    statusBar()->addWidget(m_ancestryLine, 1);

    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({height(), kUnitPanelHeight});
}

void MainWindow::createMenus() {
    menuBar()->setObjectName("MainMenu1");
    for (const Menu& entry : kMenus) {
        const QString caption = QString::fromUtf8(entry.caption);
        QMenu* menu = entry.parent ? findChild<QMenu*>(entry.parent)->addMenu(caption)
                                   : menuBar()->addMenu(caption);
        menu->setObjectName(entry.id);
        menu->menuAction()->setObjectName(entry.id);
    }

    for (const Command& row : commandTable()) {
        auto* menu = findChild<QMenu*>(row.menu);
        QAction* action = std::string_view(row.caption) == "-"
                              ? menu->addSeparator()
                              : menu->addAction(QString::fromUtf8(row.caption));
        action->setObjectName(row.id);
        action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setVisible(!row.hidden);
        if (row.handler)
            connect(action, &QAction::triggered, this,
                    [this, handler = row.handler] { runCommand([&] { (this->*handler)(); }); });
        if (row.needsNodes) m_nodeCommands.push_back(action);
        if (row.needsLocation) m_locationCommands.push_back(action);
        if (row.needsSelection) m_selectionCommands.push_back(action);
        // Opening a menu whose commands need nodes, a selected class or a
        // declaration enables them by the tree as it is now.
        if (row.needsNodes || row.needsSelection || row.needsLocation)
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::refreshCommands,
                    Qt::UniqueConnection);
    }

    m_undoAction = command(commands::Undo);
    m_redoAction = command(commands::Redo);
    m_findNextAction = command(commands::FindNext);
    m_alwaysOnTopAction = command(commands::AlwaysOnTop);
    m_alwaysOnTopAction->setCheckable(true);
}

void MainWindow::connectTreeView() {
    // Right click, the Menu key and Shift+F10 open the tree's context menu.
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_treeView, &QWidget::customContextMenuRequested, this, &MainWindow::showContextMenu);
    auto* contextMenuKey = new QAction(m_treeView);
    contextMenuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    contextMenuKey->setShortcutContext(Qt::WidgetShortcut);
    m_treeView->addAction(contextMenuKey);
    connect(contextMenuKey, &QAction::triggered, this, [this] {
        showContextMenu(m_treeView->visualRect(m_treeView->currentIndex()).center());
    });
    // The ancestry names captions and units, which edits may change.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &MainWindow::showAncestry);
    // A unit name typed for a node that leaves the tree goes with it.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_unitNameNode = nullptr;
        m_importReport->forgetNodes();
    });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last && m_unitNameNode; ++row)
                    if (m_unitNameNode->IsInBranchOf(
                            m_model->nodeFromIndex(m_model->index(row, 0, parent))))
                        m_unitNameNode = nullptr;
            });
    connect(m_model, &ClassTreeModel::expandedStatesChanged, this, &MainWindow::followExpansion);
    connect(m_model, &ClassTreeModel::selectedNodeChanged, this, &MainWindow::followSelection);
    connect(m_treeView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        m_tree.Expand(m_model->nodeFromIndex(index), false);
    });
    connect(m_treeView, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_tree.Collapse(m_model->nodeFromIndex(index)); });
    // Qt's view marks a leaf expanded when asked to ('+'), which the tree
    // refuses; a node that gains a child shows the tree's state, not that mark.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (parent.isValid())
            m_treeView->setExpanded(parent, m_model->nodeFromIndex(parent)->Expanded());
    });
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { m_tree.Select(m_model->nodeFromIndex(current)); });
}

void MainWindow::followExpansion(core::TreeNode node, bool wholeBranch) {
    if (!wholeBranch) {
        m_treeView->setExpanded(m_model->indexOf(node), node->Expanded());
        return;
    }
    if (!node) {
        // Only expanding or collapsing everything changes the whole tree at once.
        core::TreeNode parent = m_tree.FirstNode();
        while (parent && !parent->HasChildren()) parent = parent->Next();
        if (parent && parent->Expanded())
            m_treeView->expandBranch(QModelIndex());
        else
            m_treeView->collapseAll();
        return;
    }
    // The view lays itself out again for each node expanded on its own, a
    // minute for a branch of a million nodes; a whole branch expanded at once
    // takes one layout.
    bool wholeBranchExpanded = true;
    core::ForEachInBranch(node, [&](core::TreeNode n) {
        if (n->HasChildren() && !n->Expanded()) wholeBranchExpanded = false;
    });
    if (wholeBranchExpanded) {
        m_treeView->expandBranch(m_model->indexOf(node));
        return;
    }
    core::ForEachInBranch(node, [this](core::TreeNode n) {
        if (n->HasChildren()) m_treeView->setExpanded(m_model->indexOf(n), n->Expanded());
    });
}

void MainWindow::showAncestry() {
    core::TreeNode selected = m_tree.Selected();
    const QString ancestry = selected ? ClassTreeModel::ancestryText(selected) : QString();
    const QString location = selected ? ClassTreeModel::locationText(selected) : QString();
    m_ancestryLine->setToolTip(selected ? ClassTreeModel::toolTipText(selected) : QString());
    m_ancestryLine->setText(shortAncestry(ancestry, location, m_ancestryLine->fontMetrics(),
                                          std::max(m_ancestryLine->width(), 1)));
}

void MainWindow::showContextMenu(const QPoint& point) {
    // A right click acts on the node under the pointer.
    if (const QModelIndex index = m_treeView->indexAt(point); index.isValid())
        m_treeView->setCurrentIndex(index);
    refreshCommands();
    QMenu menu(this);
    for (const char* id : kContextMenu) {
        if (id == kSeparator)
            menu.addSeparator();
        else
            menu.addAction(command(id));
    }
    menu.exec(m_treeView->viewport()->mapToGlobal(point));
}

void MainWindow::followSelection(core::TreeNode node) {
    // A unit name typed and left is the previous node's, not the new one's.
    runCommand([this] { keepTypedUnitName(); });
    const QModelIndex index = m_model->indexOf(node);
    if (m_treeView->currentIndex() != index) m_treeView->setCurrentIndex(index);
    if (index.isValid()) m_treeView->scrollTo(index);
    showUnitName(node);
    showAncestry();
}

void MainWindow::refreshCommands() {
    const bool hasNodes = m_tree.NodeCount() > 0;
    for (QAction* action : m_nodeCommands) action->setEnabled(hasNodes);
    const core::TreeNode selected = m_tree.Selected();
    for (QAction* action : m_selectionCommands) action->setEnabled(bool(selected));
    const bool located = selected && selected->Location();
    for (QAction* action : m_locationCommands) action->setEnabled(located);
}

const char* MainWindow::tableCaption(std::string_view id) {
    for (const Command& row : commandTable())
        if (row.id == id) return row.caption;
    return "";
}

void MainWindow::refreshUndoCommands() {
    auto refresh = [](QAction* action, const std::string& label, bool enabled) {
        const QString caption = QString::fromUtf8(tableCaption(action->objectName().toStdString()));
        action->setText(label.empty() ? caption : caption + " " + QString::fromStdString(label));
        action->setEnabled(enabled);
    };
    refresh(m_undoAction, m_history.UndoLabel(), m_history.CanUndo());
    refresh(m_redoAction, m_history.RedoLabel(), m_history.CanRedo());
}

void MainWindow::say(const char* utf8Text, const char* utf8Caption) {
    showMessage(*m_dialogs, QString::fromUtf8(utf8Text), QString::fromUtf8(utf8Caption),
                MessageKind::Information);
}

void MainWindow::showException(const std::exception& e, const QString& prefix) {
    showMessage(*m_dialogs, prefix + exceptionText(QString::fromStdString(e.what())),
                applicationTitle(QCoreApplication::applicationFilePath()), MessageKind::Error);
}

bool MainWindow::event(QEvent* event) {
    // A shortcut acts as if its menu had been opened first: the commands are
    // enabled by the tree as it is now. Keys an editor keeps for itself are
    // accepted there and never get here.
    if (event->type() == QEvent::ShortcutOverride) {
        if (redoTyping(static_cast<QKeyEvent*>(event))) return true;
        refreshCommands();
    }
    return QMainWindow::event(event);
}

bool MainWindow::redoTyping(QKeyEvent* key) {
    // Editors here take Ctrl+Z as their own undo but leave Ctrl+Y, the
    // redo of other desktops, to the window: while typing it redoes the typing
    // rather than changing the tree behind the editor.
    if (key->keyCombination() != QKeyCombination(Qt::CTRL, Qt::Key_Y)) return false;
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        line->redo();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(focus))
        text->redo();
    else
        return false;
    key->accept();
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the unit name editor stores the name, as its button does.
    if (watched == m_unitNameEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runCommand([this] { storeUnitName(); });
            return true;
        }
    }
    // Only drags of this view's own nodes are accepted; the view marks the
    // target, and the move itself happens here, before the view's own drop.
    // The type goes first: the viewport reports its end while the view is
    // half destroyed.
    if (event->type() == QEvent::Drop && watched == m_treeView->viewport()) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasFormat(m_model->mimeTypes().value(0)))
            runCommand([&] { moveNodeTo(drop->position().toPoint()); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    showAncestry();
    if (m_locatorAwaitsRoom) giveLocatorItsWidth();
}

void MainWindow::toggleAlwaysOnTop() {
    setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTopAction->isChecked());
    show();
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::showAbout() {
    // A fresh box each time, gone when closed.
    AboutDialog about(*m_dialogs, nullptr);
    about.exec();
}
