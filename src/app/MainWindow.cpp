#include "MainWindow.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

#include "AboutDialog.h"
#include "ClassTreeModel.h"
#include "DisplayText.h"
#include "ImportReportWindow.h"
#include "MessageBoxes.h"
#include "NodeImages.h"
#include "ProgramIcon.h"
#include "ProgressWindow.h"
#include "SongFont.h"
#include "core/BranchExport.h"
#include "core/Cp936.h"
#include "core/Error.h"
#include "core/FileBytes.h"
#include "core/Settings.h"
#include "core/SourceMerge.h"
#include "core/SourceScan.h"

namespace {

const QString kTreeFileFilter = QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)|*.dvcl");
const QString kTreeFileExtension = "dvcl";

// Where the settings file keeps the folder sources were last imported from.
constexpr const char* kSourcesSection = "sources";
constexpr const char* kLastFolderKey = "LastFolder";
// And the folder of the last export.
constexpr const char* kExportSection = "export";
// And where the window was: Left, Top, Width, Height and Maximized.
constexpr const char* kWindowSection = "window";
// Read in place of a key the settings do not hold.
constexpr int kNoValue = std::numeric_limits<int>::min();
// No screen reaches this far from the origin.
constexpr int kFarthestCoordinate = 1 << 20;

// The menus, in the order they appear; a submenu names the menu that holds it.
struct Menu {
    const char* id;
    const char* parent;  // null for the menu bar
    const char* caption;
};
constexpr std::array<Menu, 5> kMenus = {{
    {"N1", nullptr, "开始"},
    {"N11", nullptr, "节点 "},
    {"N8", nullptr, "局部导出"},
    {"N9", "N8", "导出成文本"},
    {"N17", nullptr, "关于"},
}};

// The busy cursor, for as long as work that may take seconds at a million
// nodes runs. It goes around the work only, never over a dialog that waits
// for the user.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// File names are bytes: one that is not valid UTF-8 still names its file.
QString fileNameText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
std::string fileNameBytes(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

bool fileExists(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::exists(name, error);
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code errorA, errorB;
    const std::filesystem::path canonicalA = std::filesystem::weakly_canonical(a, errorA);
    const std::filesystem::path canonicalB = std::filesystem::weakly_canonical(b, errorB);
    return errorA || errorB ? a == b : canonicalA == canonicalB;
}

// "FILE:LINE: message", one line a report: conflicts first, as the summary
// counts them, then warnings; each with the node of the class it is about.
std::vector<ImportReportWindow::Line> sourceReportLines(const core::SourceScan& scan,
                                                        const core::MergeResult& merge) {
    std::vector<ImportReportWindow::Line> lines;
    auto add = [&](const core::SourceReport& report) {
        lines.push_back(
            {fileNameText(report.File) + ":" + QString::number(report.Line) + ": " +
                 fromCp936(report.Message),
             report.ClassIndex >= 0 ? merge.ClassNodes[report.ClassIndex] : core::TreeNode()});
    };
    for (const core::SourceReport& conflict : merge.Conflicts) add(conflict);
    for (const core::SourceReport& warning : scan.Warnings) add(warning);
    return lines;
}

QString importSummary(const core::SourceScan& scan, const core::MergeResult& merge) {
    return QString::fromUtf8(
               "共 %1 个类，%2 个文件：新增 %3 个（其中 %4 个为源码未声明的父类），"
               "保留 %5 个，冲突 %6 个，警告 %7 条")
        .arg(scan.DeclaredCount)
        .arg(scan.FileCount)
        .arg(merge.Added)
        .arg(merge.UndeclaredParentsAdded)
        .arg(merge.Kept)
        .arg(merge.Conflicts.size())
        .arg(scan.Warnings.size());
}

// Whether a node handed out earlier still stands in the tree: a deleted
// branch is held apart, its top under no root.
bool standsInTree(const core::ClassTree& tree, core::TreeNode node) {
    core::TreeNode top = node;
    while (top->Parent()) top = top->Parent();
    return top->Row() < tree.RootCount() && tree.Root(top->Row()) == top;
}

// The node commands and the branch exports, as the tree's context menu lists them.
constexpr const char* kContextMenu[] = {"N12", "N13", "N24", "-",   "N14", "N15", "-",
                                        "N20", "N22", "-",   "N28", "N29", "N30", "N31",
                                        "-",   "N33", "-",   "N16", "N21", "N10"};

}  // namespace

std::span<const MainWindow::Command> MainWindow::commandTable() {
    static constexpr Command kCommands[] = {
        {"N2", "N1", "新键", "Ctrl+N", &MainWindow::newFile, false, false},
        {"N3", "N1", "读取", "Ctrl+O", &MainWindow::openFile, false, false},
        {"N4", "N1", "保存", "Ctrl+S", &MainWindow::saveFile, true, false},
        {"N5", "N1", "另存", "", &MainWindow::saveFileAs, true, false},
        {"N25", "N1", "-", "", nullptr, false, false},
        {"N26", "N1", "刷新", "F5", &MainWindow::reloadFile, true, false},
        // The user does not reach always-on-top: it stays hidden with its separator.
        {"N34", "N1", "-", "", nullptr, false, true},
        {"N35", "N1", "总在最前面", "", &MainWindow::toggleAlwaysOnTop, false, true},
        {"N6", "N1", "-", "", nullptr, false, false},
        {"N7", "N1", "退出", "", &MainWindow::exitProgram, false, false},

        {"N36", "N11", "撤销", "Ctrl+Z", &MainWindow::undo, false, false},
        {"N37", "N11", "重做", "Ctrl+Y", &MainWindow::redo, false, false},
        {"N38", "N11", "-", "", nullptr, false, false},
        {"N12", "N11", "添加根", "", &MainWindow::addRootNode, false, false},
        {"N13", "N11", "添加子节点", "F4", &MainWindow::addChildNode, true, false},
        {"N24", "N11", "添加同级节点", "F6", &MainWindow::addSiblingNode, true, false},
        {"N23", "N11", "-", "", nullptr, false, false},
        {"N14", "N11", "删除", "Del", &MainWindow::deleteNode, true, false},
        {"N15", "N11", "改名", "F2", &MainWindow::renameNode, true, false},
        {"N19", "N11", "-", "", nullptr, false, false},
        {"N20", "N11", "查找", "F3", &MainWindow::find, true, false},
        {"N22", "N11", "查找下一个", "Ctrl+F3", &MainWindow::findNext, true, false},
        {"N27", "N11", "-", "", nullptr, false, false},
        {"N28", "N11", "当前展开", "", &MainWindow::expandCurrent, true, false},
        {"N29", "N11", "当前收容", "", &MainWindow::collapseCurrent, true, false},
        {"N30", "N11", "全部展开", "", &MainWindow::expandAll, true, false},
        {"N31", "N11", "全部收容", "", &MainWindow::collapseAll, true, false},
        {"N32", "N11", "-", "", nullptr, false, false},
        {"N33", "N11", "统计个数", "", &MainWindow::countNodes, true, false},
        {"importSourcesSeparator", "N11", "-", "", nullptr, false, false},
        {"importSources", "N11", "从源码导入…", "", &MainWindow::importSources, false, false},

        {"N16", "N9", "形式1", "", &MainWindow::exportBranchAsIndentedText, true, false},
        {"N21", "N9", "形式2", "", &MainWindow::exportBranchAsPaths, true, false},
        {"N10", "N8", "导出成网页", "", &MainWindow::exportBranchAsHtml, true, false},

        {"N18", "N17", "欢迎常来", "", &MainWindow::showAbout, false, false},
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
    move(296, 111);
    resize(267, 375);
    setMinimumSize(259, 375);
    setFont(songFont(QString::fromUtf8("宋体"), 12));

    m_progressWindow = new ProgressWindow(this);
    m_model = new ClassTreeModel(m_history, nodeImages(), this);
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
    splitter->setHandleWidth(7);
    splitter->setChildrenCollapsible(false);
    centralLayout->addWidget(splitter);

    auto* treePanel = new QWidget(splitter);
    treePanel->setObjectName("Panel1");
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_treeView = new ClassTreeView(treePanel);
    m_treeView->setObjectName("tv1");
    m_treeView->setUniformRowHeights(true);
    m_treeView->setIndentation(19);
    m_treeView->setIconSize(QSize(16, 16));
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
    unitLayout->setSpacing(2);
    m_unitNameEdit = new QPlainTextEdit(unitPanel);
    m_unitNameEdit->setObjectName("edit1");
    m_unitNameEdit->setFixedHeight(27);
    m_unitNameEdit->installEventFilter(this);
    unitLayout->addWidget(m_unitNameEdit);
    m_storeUnitButton = new QToolButton(unitPanel);
    m_storeUnitButton->setObjectName("Button5");
    m_storeUnitButton->setText(QString::fromUtf8("更改单元"));
    m_storeUnitButton->setAutoRaise(true);
    m_storeUnitButton->setFixedSize(width() - 9, 20);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(2, 0, 0, 0);
    buttonRow->addWidget(m_storeUnitButton);
    buttonRow->addStretch();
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
    splitter->setSizes({height(), 49});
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
        // Opening a menu whose commands need nodes enables them by the tree as it is now.
        if (row.needsNodes) {
            m_nodeCommands.push_back(action);
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::refreshCommands,
                    Qt::UniqueConnection);
        }
    }

    m_undoAction = command("N36");
    m_redoAction = command("N37");
    m_findNextAction = command("N22");
    m_alwaysOnTopAction = command("N35");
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
    m_ancestryLine->setToolTip(ancestry);
    // Too long for the line, it keeps the selected class and its nearest ancestors.
    m_ancestryLine->setText(m_ancestryLine->fontMetrics().elidedText(
        ancestry, Qt::ElideLeft, std::max(m_ancestryLine->width(), 1)));
}

void MainWindow::showContextMenu(const QPoint& point) {
    // A right click acts on the node under the pointer.
    if (const QModelIndex index = m_treeView->indexAt(point); index.isValid())
        m_treeView->setCurrentIndex(index);
    refreshCommands();
    QMenu menu(this);
    for (const char* id : kContextMenu) {
        if (std::string_view(id) == "-")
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

QString MainWindow::withDefaultExtension(const QString& fileName, const QString& extension) {
    const QString name = trimBlanks(fileName);
    if (name.isEmpty()) return name;
    const QString baseName = name.mid(name.lastIndexOf('/') + 1);
    return baseName.contains('.') ? name : name + "." + extension;
}

void MainWindow::loadTreeFile(const std::string& fileName) {
    const BusyCursor busy;
    core::LoadTreeFile(m_tree, m_fileState, fileName, *m_progressWindow);
    m_history.Clear();
    // The keyboard goes to the new tree; what had it may have shown the old one.
    m_treeView->setFocus();
}

void MainWindow::commitCaptionEdit() {
    const QModelIndex index = m_treeView->currentIndex();
    QWidget* editor = m_treeView->indexWidget(index);
    if (!editor) return;
    QAbstractItemDelegate* delegate = m_treeView->itemDelegateForIndex(index);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor);
}

void MainWindow::commitTypedText() {
    commitCaptionEdit();
    keepTypedUnitName();
}

void MainWindow::keepTypedUnitName() {
    core::TreeNode node = m_unitNameNode;
    if (!node || !m_unitNameEdit->document()->isModified()) return;
    m_unitNameEdit->document()->setModified(false);
    const core::NodeRecord record = typedUnitNameRecord(node);
    if (record.UnitName.Text() != node->Record().UnitName.Text())
        m_history.SetRecord(node, record, "更改单元");
}

void MainWindow::saveTreeFile(const std::string& fileName) {
    commitTypedText();
    const BusyCursor busy;
    core::SaveTreeFile(m_tree, m_fileState, fileName, *m_progressWindow);
    m_history.MarkUnmodified();
}

bool MainWindow::mayReplaceTree() {
    commitTypedText();
    if (!m_history.Modified()) return true;
    switch (showMessage(*m_dialogs, QString::fromUtf8("树已修改，是否保存？"), "Orvessa",
                        MessageKind::YesNoCancelDefaultYes)) {
        case Answer::Yes:
            return saveBeforeLeaving();
        case Answer::No:
            return true;
        default:
            return false;
    }
}

bool MainWindow::saveBeforeLeaving() {
    std::string fileName = m_fileState.CurrentFile;
    if (fileName.empty()) {
        const std::optional<std::string> name = askTreeFileName();
        if (!name) return false;
        fileName = *name;
    }
    try {
        saveTreeFile(fileName);
        return true;
    } catch (const std::exception& e) {
        showException(e);
        return false;
    }
}

QFileInfo MainWindow::currentFileInfo() const {
    return QFileInfo(fileNameText(m_fileState.CurrentFile));
}

QString MainWindow::fileDialogFolder() const {
    const QFileInfo current = currentFileInfo();
    // The last file named in the settings may be in a folder that is gone.
    if (m_fileState.CurrentFile.empty() || !current.absoluteDir().exists()) return m_lastFileFolder;
    return current.absolutePath();
}

std::optional<QString> MainWindow::rememberFolder(std::optional<QString> name) {
    if (name && !name->isEmpty()) m_lastFileFolder = QFileInfo(*name).absolutePath();
    return name;
}

std::optional<QString> MainWindow::askSaveFileName(const QString& filter,
                                                   const QString& extension) {
    return rememberFolder(m_dialogs->saveFileName(filter, extension, fileDialogFolder()));
}

std::optional<std::string> MainWindow::askTreeFileName() {
    const std::optional<QString> name = askSaveFileName(kTreeFileFilter, kTreeFileExtension);
    if (!name || name->isEmpty()) return std::nullopt;
    return withDefaultExtension(*name, kTreeFileExtension).toStdString();
}

std::optional<QString> MainWindow::askOpenFileName(const QString& filter) {
    return rememberFolder(m_dialogs->openFileName(filter, fileDialogFolder()));
}

void MainWindow::refreshWindowTitle() {
    const bool noFile = m_fileState.CurrentFile.empty();
    if (noFile && m_tree.NodeCount() == 0) {
        setWindowTitle("Orvessa");
        return;
    }
    // Qt shows "*" in place of "[*]" while the window is modified.
    setWindowTitle((noFile ? QString::fromUtf8("未命名") : currentFileInfo().fileName()) +
                   "[*] - Orvessa");
    setWindowModified(m_history.Modified());
}

void MainWindow::refreshCommands() {
    const bool hasNodes = m_tree.NodeCount() > 0;
    for (QAction* action : m_nodeCommands) action->setEnabled(hasNodes);
}

QString MainWindow::tableCaption(const QString& id) {
    for (const Command& row : commandTable())
        if (QLatin1String(row.id) == id) return QString::fromUtf8(row.caption);
    return {};
}

void MainWindow::refreshUndoCommands() {
    auto refresh = [](QAction* action, const std::string& label, bool enabled) {
        const QString caption = tableCaption(action->objectName());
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

void MainWindow::showEvent(QShowEvent* event) {
    if (!m_shown) {
        // Placed before it first appears, so that it does not jump there after.
        try {
            m_settings = std::make_unique<core::IniFile>(m_startFiles.settingsFile);
            restoreWindowPlace();
        } catch (const std::exception&) {
            // The session's restore reads the settings again and reports why not.
        }
    }
    QMainWindow::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    // Once the window is on screen, so that the user sees it behind the
    // progress of a long load or the error of a failed one.
    QMetaObject::invokeMethod(this, &MainWindow::restoreSession, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!mayReplaceTree()) {
        event->ignore();
        return;
    }
    saveSession();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    m_storeUnitButton->setFixedWidth(width() - 9);
    showAncestry();
}

void MainWindow::restoreSession() {
    runCommand([this] {
        if (!m_settings) m_settings = std::make_unique<core::IniFile>(m_startFiles.settingsFile);
        core::ReadSettings(*m_settings, m_fileState);
        // An installed program starts from the starter tree until it has a
        // file of its own: a copy that failed is tried again next time.
        if (m_fileState.CurrentFile.empty() && !m_startFiles.starterTree.empty()) {
            core::CopyStarterTree(m_startFiles);
            m_fileState.CurrentFile = m_startFiles.starterTreeCopy;
        }
        refreshWindowTitle();
    });
    openFirstFile();
}

// Where the user last left the window, when that still fits a screen; the
// window's first start keeps its own place.
void MainWindow::restoreWindowPlace() {
    const auto value = [this](const char* key) {
        return m_settings->ReadInteger(kWindowSection, key, kNoValue);
    };
    const int left = value("Left"), top = value("Top"), width = value("Width"),
              height = value("Height");
    // A value the settings do not hold, or that no screen comes near, leaves
    // the first-start place, before any arithmetic on it could overflow.
    const auto plausible = [](int coordinate) {
        return coordinate > -kFarthestCoordinate && coordinate < kFarthestCoordinate;
    };
    if (plausible(left) && plausible(top) && plausible(width) && plausible(height) &&
        width >= minimumWidth() && height >= minimumHeight()) {
        const QRect place(left, top, width, height);
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
                return screen->availableGeometry().contains(place);
            })) {
            move(place.topLeft());
            resize(place.size());
        }
    }
    if (value("Maximized") == 1) setWindowState(windowState() | Qt::WindowMaximized);
}

// A maximized window keeps the place it had before, for when it is restored.
void MainWindow::saveWindowPlace() {
    const bool maximized = isMaximized();
    m_settings->WriteInteger(kWindowSection, "Maximized", maximized ? 1 : 0);
    if (maximized) return;
    m_settings->WriteInteger(kWindowSection, "Left", pos().x());
    m_settings->WriteInteger(kWindowSection, "Top", pos().y());
    m_settings->WriteInteger(kWindowSection, "Width", width());
    m_settings->WriteInteger(kWindowSection, "Height", height());
}

// A file given to open replaces the last one; the remembered node is selected
// only in the remembered file itself. When the file cannot be opened, its
// error is shown and the last file opens as if none had been given.
void MainWindow::openFirstFile() {
    const core::FileState remembered = m_fileState;
    if (!m_fileToOpen.empty()) {
        const bool rememberedFile = sameFile(m_fileToOpen, remembered.CurrentFile);
        if (!rememberedFile) m_fileState.SelectedPosition = 0;
        try {
            loadTreeFile(m_fileToOpen);
            return;
        } catch (const std::exception& e) {
            showStartFileError(e);
        }
        if (rememberedFile) return;
        m_fileState = remembered;
    }
    runCommand([this] {
        if (fileExists(m_fileState.CurrentFile)) loadTreeFile(m_fileState.CurrentFile);
    });
}

// Before the last file opens in its place, the box names the file that did not.
void MainWindow::showStartFileError(const std::exception& e) {
    const QString prefix = fileNameText(m_fileToOpen) + QString::fromUtf8("：");
    // The file is named in front, not again at the end.
    if (const auto* error = dynamic_cast<const core::Error*>(&e))
        showException(std::runtime_error(std::string(error->WithoutFileName())), prefix);
    else
        showException(e, prefix);
}

void MainWindow::saveSession() {
    if (m_sessionSaved || !m_settings) return;
    m_sessionSaved = true;
    runCommand([this] {
        saveWindowPlace();
        core::WriteSettings(*m_settings, m_tree, m_fileState);
    });
    m_settings.reset();
}

void MainWindow::newFile() {
    const std::optional<std::string> fileName = askTreeFileName();
    if (!fileName) return;
    core::WriteFileBytes(*fileName, "");
    m_fileState.CurrentFile = *fileName;
    // The tree stays on screen, and the new file does not hold it yet.
    if (m_tree.NodeCount() > 0)
        m_history.MarkModified();
    else
        m_history.MarkUnmodified();
    say("新建完毕！");
}

void MainWindow::openFile() {
    const std::optional<QString> name = askOpenFileName(kTreeFileFilter);
    if (!name || name->isEmpty()) return;
    const std::string fileName(core::Trim(name->toStdString()));
    if (fileExists(fileName) && mayReplaceTree()) loadTreeFile(fileName);
}

void MainWindow::saveFile() {
    saveTreeFile(m_fileState.CurrentFile);
    say("保存成功！");
}

void MainWindow::saveFileAs() {
    const std::optional<std::string> fileName = askTreeFileName();
    if (!fileName) return;
    saveTreeFile(*fileName);
    say("保存成功！");
}

void MainWindow::reloadFile() {
    if (!mayReplaceTree()) return;
    loadTreeFile(m_fileState.CurrentFile);
    say("刷新成功！");
}

void MainWindow::toggleAlwaysOnTop() {
    setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTopAction->isChecked());
    show();
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::undo() {
    const BusyCursor busy;
    m_history.Undo();
    // The selected node's unit name may have changed back.
    showUnitName(m_tree.Selected());
}

void MainWindow::redo() {
    const BusyCursor busy;
    m_history.Redo();
    showUnitName(m_tree.Selected());
}

void MainWindow::appendNode(core::TreeNode parent, const char* label) {
    const std::string caption = "newnode" + std::to_string(m_tree.NodeCount());
    const int level = parent ? parent->Level() + 1 : 0;
    editCaption(m_history.Add(parent, caption, core::MakeNodeRecord(caption, "", level), label));
}

void MainWindow::editCaption(core::TreeNode node) {
    m_treeView->setFocus();
    m_treeView->edit(m_model->indexOf(node));
}

void MainWindow::addRootNode() {
    appendNode(nullptr, "添加根");
}

void MainWindow::addChildNode() {
    if (core::TreeNode selected = m_tree.Selected()) appendNode(selected, "添加子节点");
}

void MainWindow::addSiblingNode() {
    if (core::TreeNode selected = m_tree.Selected()) appendNode(selected->Parent(), "添加同级节点");
}

void MainWindow::deleteNode() {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    if (showMessage(*m_dialogs, QString::fromUtf8("确实要删除吗？"), "^^",
                    MessageKind::ConfirmDefaultNo) == Answer::Yes) {
        const BusyCursor busy;
        m_history.Delete(selected, "删除");
    }
}

void MainWindow::renameNode() {
    if (core::TreeNode selected = m_tree.Selected()) editCaption(selected);
}

void MainWindow::find() {
    const std::optional<QString> answer =
        m_dialogs->inputText(QString::fromUtf8("输入数据"), QString(), QString(), 255);
    if (!answer) return;
    core::CaptionSearch::Outcome outcome;
    {
        const BusyCursor busy;
        outcome = m_search.Find(m_tree, toCp936(*answer));
    }
    showSearchOutcome(outcome);
}

void MainWindow::findNext() {
    core::CaptionSearch::Outcome outcome;
    {
        const BusyCursor busy;
        outcome = m_search.FindNext(m_tree);
    }
    showSearchOutcome(outcome);
}

void MainWindow::showSearchOutcome(core::CaptionSearch::Outcome outcome) {
    using Outcome = core::CaptionSearch::Outcome;
    switch (outcome) {
        case Outcome::Nothing:
            return;
        case Outcome::Found: {
            // Showing a node deep in a big tree lays out the branches above it.
            const BusyCursor busy;
            m_tree.Select(m_tree.NodeAt(m_search.LastHit()));
            // In the middle of the view, where the eye finds it, with the nodes around it.
            m_treeView->scrollTo(m_treeView->currentIndex(), QAbstractItemView::PositionAtCenter);
            break;
        }
        case Outcome::NotFound:
            say("没找到!", "提示");
            break;
        case Outcome::NoFurtherHit:
            say("已经是最后一个！", "提示");
            break;
    }
    // A search that comes up empty disables Find next until the menu next
    // enables the commands.
    m_findNextAction->setEnabled(outcome == Outcome::Found);
}

void MainWindow::expandCurrent() {
    const BusyCursor busy;
    if (core::TreeNode selected = m_tree.Selected()) m_tree.Expand(selected, true);
}

void MainWindow::collapseCurrent() {
    if (core::TreeNode selected = m_tree.Selected()) m_tree.Collapse(selected);
}

void MainWindow::expandAll() {
    const BusyCursor busy;
    m_tree.FullExpand();
}

void MainWindow::collapseAll() {
    const BusyCursor busy;
    m_tree.FullCollapse();
}

void MainWindow::countNodes() {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    const std::string text = "当前节点儿子个数：" + std::to_string(selected->ChildCount()) +
                             "\r\n" + "节点总个数：" + std::to_string(m_tree.NodeCount());
    say(text.c_str());
}

void MainWindow::importSources() {
    const char* label = "从源码导入";
    const std::optional<QString> folder =
        m_dialogs->folderName(QString::fromUtf8(label), importFolderStart());
    if (!folder || folder->isEmpty()) return;
    keepLastFolder(kSourcesSection, *folder);
    core::SourceScan scan;
    core::MergeResult merge;
    {
        const BusyCursor busy;
        scan = core::ScanSources({fileNameBytes(*folder)}, *m_progressWindow);
        m_history.Grow(label, [&](core::ClassTree& tree) {
            merge = core::MergeSourceClasses(tree, scan);
            return merge.Growth;
        });
        // The selected node's unit name may have been filled in.
        showUnitName(m_tree.Selected());
    }
    showMessage(*m_dialogs, importSummary(scan, merge), QString::fromUtf8("提示"),
                MessageKind::Information);
    std::vector<ImportReportWindow::Line> lines = sourceReportLines(scan, merge);
    if (!lines.empty()) m_importReport->showReports(std::move(lines));
}

QString MainWindow::importFolderStart() const {
    const QString last = lastFolder(kSourcesSection);
    if (!last.isEmpty()) return last;
    return m_fileState.CurrentFile.empty() ? QString() : currentFileInfo().absolutePath();
}

QString MainWindow::lastFolder(const char* section) const {
    return m_settings ? fileNameText(m_settings->ReadString(section, kLastFolderKey, ""))
                      : QString();
}

void MainWindow::keepLastFolder(const char* section, const QString& folder) {
    if (m_settings) m_settings->WriteString(section, kLastFolderKey, fileNameBytes(folder));
}

void MainWindow::selectReportedNode(core::TreeNode node) {
    if (!standsInTree(m_tree, node)) return;
    m_tree.Select(node);
    m_treeView->scrollTo(m_treeView->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void MainWindow::showUnitName(core::TreeNode node) {
    // With no node selected the editor keeps its text.
    if (!node) return;
    m_unitNameNode = node;
    m_unitNameEdit->setPlainText(fromCp936(node->Record().UnitName.Text()));
}

void MainWindow::moveNodeTo(const QPoint& point) {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    core::TreeNode target = m_model->nodeFromIndex(m_treeView->indexAt(point));
    // Dropping on its own parent (or a root on empty space) changes nothing;
    // the tree itself refuses to move a node into its own branch.
    if (target == selected->Parent()) return;
    const BusyCursor busy;
    m_history.MoveTo(selected, target, "移动");
}

core::NodeRecord MainWindow::typedUnitNameRecord(core::TreeNode node) const {
    core::NodeRecord record = node->Record();
    // Blanks and breaks at the ends go; a break left inside ends the name,
    // which is one line in every file and export.
    record.UnitName.Assign(toCp936(firstLine(trimBlanks(m_unitNameEdit->toPlainText()))));
    return record;
}

void MainWindow::storeUnitName() {
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    m_unitNameEdit->document()->setModified(false);
    m_history.SetRecord(selected, typedUnitNameRecord(selected), "更改单元");
}

void MainWindow::exportBranch(const ExportFormat& format) {
    const QString extension = QString::fromLatin1(format.extension);
    core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    // The class's caption names the file, where a name may hold it.
    QString suggested = fromCp936(selected->Caption()).replace('/', '_') + "." + extension;
    const QString exportFolder = lastFolder(kExportSection);
    const std::optional<QString> name = rememberFolder(m_dialogs->saveFileName(
        QString::fromUtf8(format.filter), extension,
        exportFolder.isEmpty() ? fileDialogFolder() : exportFolder, suggested));
    if (!name || name->isEmpty() || !m_tree.Selected()) return;
    keepLastFolder(kExportSection, QFileInfo(*name).absolutePath());
    commitTypedText();
    {
        const BusyCursor busy;
        core::ExportBranch(format.branchFormat,
                           withDefaultExtension(*name, extension).toStdString(), m_tree.Selected(),
                           *m_progressWindow);
    }
    say("保存成功！");
}

void MainWindow::exportBranchAsIndentedText() {
    exportBranch({"文本形式1(*.txt)|*.txt", "txt", core::BranchFormat::IndentedText});
}

void MainWindow::exportBranchAsPaths() {
    exportBranch({"文本形式2(*.txt)|*.txt", "txt", core::BranchFormat::Paths});
}

void MainWindow::exportBranchAsHtml() {
    exportBranch({"网页形式(*.htm)|*.htm", "htm", core::BranchFormat::Html});
}

void MainWindow::showAbout() {
    // A fresh box each time, gone when closed.
    AboutDialog about(*m_dialogs, nullptr);
    about.exec();
}
