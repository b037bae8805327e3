/*
 * Runs the main window: a tree view above a small editor for the selected node's unit name, with
 * menus for file, node, search and export commands. Menu commands and the button reach their
 * handlers through RunCommand, and the handlers change m_tree either directly or, where the change
 * can be undone, through m_history. The model's signals then bring the view into line, while the
 * user's own expanding and selecting goes from the view to the tree. Text in the tree is code page
 * 936 and is converted where it meets Qt. Settings are read at the first showing and written at
 * closing.
 */
#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "BranchExport.h"
#include "ClassTreeModel.h"
#include "Cp936.h"
#include "Dialogs.h"
#include "FileBytes.h"
#include "NodeImages.h"
#include "Search.h"
#include "Settings.h"
#include "TreeFile.h"
#include "Unit2.h"
#include "UnitProgress.h"
#include "UnitPubFun1.h"
#include "UnitPubFun2.h"

namespace {

const QString kTreeFileFilter = QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)|*.dvcl");
const QString kTreeFileExt = "dvcl";

// The window's own messages are written here in UTF-8; message boxes take
// code page 936 like every other text of the document.
int Say(TDialogs& dialogs, const char* utf8Text, const char* utf8Caption = "^^") {
    return MsgBox(dialogs, core::Utf8ToCp936(utf8Text), core::Utf8ToCp936(utf8Caption), 0);
}

// For text leaving the tree: it goes through UTF-8, since QString::fromStdString reads UTF-8 and
// would garble code page 936 bytes.
QString FromCp936(std::string_view bytes) {
    return QString::fromStdString(core::Cp936ToUtf8(bytes));
}

bool FileExists(const std::string& name) {
    return !name.empty() && QFileInfo::exists(QString::fromStdString(name));
}

}  // namespace

// Null dialogs mean the Qt ones, with this window as their parent, and an empty file name means
// the default settings file. The history's callback writes to N36 and N37, so nothing may change
// the history before CreateMenus has made them.
Tfrmmain::Tfrmmain(std::unique_ptr<TDialogs> dialogs, QString iniFileName)
    : m_history(m_tree, [this] { RefreshUndoItems(); }),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>(this)),
      m_iniFileName(iniFileName.isEmpty() ? QString::fromStdString(core::GetIniFileName())
                                          : iniFileName) {
    setObjectName("frmmain");
    setWindowTitle("Orvessa");
    move(296, 111);
    resize(267, 375);
    setMinimumSize(259, 375);
    setFont(SongFont(QString::fromUtf8("宋体"), 12));

    frmprogress = new Tfrmprogress;
    // The steps below depend on each other: the view needs the model, and ConnectCommands needs
    // the view's selection model and every menu action. The refreshes come last because they set
    // the state of those actions.
    m_model = new ClassTreeModel(m_history, CreateImageList1(), this);
    CreateComponents();
    CreateMenus();
    ConnectCommands();
    RefreshMenus();
    RefreshUndoItems();
}

Tfrmmain::~Tfrmmain() {
    // Made without a parent, so Qt does not delete it with the window.
    delete frmprogress;
    // The view goes before the model it shows, and the model before the tree.
    delete tv1;
    // As a child it would otherwise go in the base class destructors, which run after this class's
    // members, m_tree among them, are gone.
    delete m_model;
}

void Tfrmmain::CreateComponents() {
    Panel3 = new QWidget(this);
    Panel3->setObjectName("Panel3");
    setCentralWidget(Panel3);
    auto* panel3Layout = new QVBoxLayout(Panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);

    Splitter1 = new QSplitter(Qt::Vertical, Panel3);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(7);
    Splitter1->setChildrenCollapsible(false);
    panel3Layout->addWidget(Splitter1);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName("Panel1");
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    tv1 = new QTreeView(Panel1);
    tv1->setObjectName("tv1");
    tv1->setHeaderHidden(true);
    tv1->setUniformRowHeights(true);
    tv1->setIndentation(19);
    tv1->setIconSize(QSize(16, 16));
    tv1->setModel(m_model);
    tv1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tv1->setDragEnabled(true);
    tv1->setAcceptDrops(true);
    tv1->setDropIndicatorShown(true);
    tv1->setDragDropMode(QAbstractItemView::DragDrop);
    tv1->setDefaultDropAction(Qt::MoveAction);
    // Every drop lands on a node, never between two, and the view marks it.
    tv1->setDragDropOverwriteMode(true);
    // Drag and drop events of a scrolling view are delivered to its viewport, so a filter on tv1
    // itself would miss the drop.
    tv1->viewport()->installEventFilter(this);
    panel1Layout->addWidget(tv1);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName("Panel2");
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(2);
    edit1 = new QPlainTextEdit(Panel2);
    edit1->setObjectName("edit1");
    edit1->setFixedHeight(27);
    panel2Layout->addWidget(edit1);
    Button5 = new QToolButton(Panel2);
    Button5->setObjectName("Button5");
    Button5->setText(QString::fromUtf8("更改单元"));
    Button5->setAutoRaise(true);
    // resizeEvent repeats this width, so the two must stay the same: a window 267 wide gives a
    // button of 258.
    Button5->setFixedSize(width() - 9, 20);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(2, 0, 0, 0);
    buttonRow->addWidget(Button5);
    buttonRow->addStretch();
    panel2Layout->addLayout(buttonRow);
    panel2Layout->addStretch();

    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // The lower part needs 49 pixels: the editor's 27, the spacing of 2 and the button's 20. The
    // stretch factors above give what a growing window gains to the tree.
    Splitter1->setSizes({height(), 49});
}

QAction* Tfrmmain::AddItem(QMenu* menu, const char* name, const char* caption,
                           const QKeySequence& shortcut) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

QAction* Tfrmmain::AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(name);
    return separator;
}

void Tfrmmain::CreateMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    // A null parent puts the menu on the menu bar. The menu and the action that opens it get the
    // same object name.
    auto addMenu = [this](QMenu* parent, const char* name, const char* caption) {
        QMenu* menu = parent ? parent->addMenu(QString::fromUtf8(caption))
                             : MainMenu1->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        return menu;
    };

    N1 = addMenu(nullptr, "N1", "开始");
    N2 = AddItem(N1, "N2", "新键", QKeySequence(Qt::CTRL | Qt::Key_N));
    N3 = AddItem(N1, "N3", "读取", QKeySequence(Qt::CTRL | Qt::Key_O));
    N4 = AddItem(N1, "N4", "保存", QKeySequence(Qt::CTRL | Qt::Key_S));
    N5 = AddItem(N1, "N5", "另存");
    N25 = AddSeparator(N1, "N25");
    N26 = AddItem(N1, "N26", "刷新", QKeySequence(Qt::Key_F5));
    N34 = AddSeparator(N1, "N34");
    N35 = AddItem(N1, "N35", "总在最前面");
    N6 = AddSeparator(N1, "N6");
    N7 = AddItem(N1, "N7", "退出");
    N34->setVisible(false);
    N35->setVisible(false);
    N35->setCheckable(true);

    N11 = addMenu(nullptr, "N11", "节点 ");
    N36 = AddItem(N11, "N36", "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z));
    N37 = AddItem(N11, "N37", "重做", QKeySequence(Qt::CTRL | Qt::Key_Y));
    N38 = AddSeparator(N11, "N38");
    N12 = AddItem(N11, "N12", "添加根");
    N13 = AddItem(N11, "N13", "添加子节点", QKeySequence(Qt::Key_F4));
    N24 = AddItem(N11, "N24", "添加同级节点", QKeySequence(Qt::Key_F6));
    N23 = AddSeparator(N11, "N23");
    N14 = AddItem(N11, "N14", "删除", QKeySequence(Qt::Key_Delete));
    N15 = AddItem(N11, "N15", "改名", QKeySequence(Qt::Key_F2));
    N19 = AddSeparator(N11, "N19");
    N20 = AddItem(N11, "N20", "查找", QKeySequence(Qt::Key_F3));
    N22 = AddItem(N11, "N22", "查找下一个", QKeySequence(Qt::CTRL | Qt::Key_F3));
    N27 = AddSeparator(N11, "N27");
    N28 = AddItem(N11, "N28", "当前展开");
    N29 = AddItem(N11, "N29", "当前收容");
    N30 = AddItem(N11, "N30", "全部展开");
    N31 = AddItem(N11, "N31", "全部收容");
    N32 = AddSeparator(N11, "N32");
    N33 = AddItem(N11, "N33", "统计个数");

    N8 = addMenu(nullptr, "N8", "局部导出");
    N9 = addMenu(N8, "N9", "导出成文本");
    N16 = AddItem(N9, "N16", "形式1");
    N21 = AddItem(N9, "N21", "形式2");
    N10 = AddItem(N8, "N10", "导出成网页");

    N17 = addMenu(nullptr, "N17", "关于");
    N18 = AddItem(N17, "N18", "欢迎常来");

    // The commands are enabled afresh each time one of these menus opens. N9 needs no connection,
    // since it opens only from within N8, and N17 holds nothing that depends on the tree.
    for (QMenu* menu : {N1, N11, N8})
        connect(menu, &QMenu::aboutToShow, this, &Tfrmmain::RefreshMenus);
}

void Tfrmmain::ConnectCommands() {
    auto bind = [this](QAction* action, void (Tfrmmain::*command)()) {
        connect(action, &QAction::triggered, this,
                [this, command] { RunCommand([&] { (this->*command)(); }); });
    };
    bind(N2, &Tfrmmain::N2Click);
    bind(N3, &Tfrmmain::N3Click);
    bind(N4, &Tfrmmain::N4Click);
    bind(N5, &Tfrmmain::N5Click);
    bind(N26, &Tfrmmain::N26Click);
    bind(N35, &Tfrmmain::N35Click);
    bind(N36, &Tfrmmain::N36Click);
    bind(N37, &Tfrmmain::N37Click);
    bind(N12, &Tfrmmain::N12Click);
    bind(N13, &Tfrmmain::N13Click);
    bind(N24, &Tfrmmain::N24Click);
    bind(N14, &Tfrmmain::N14Click);
    bind(N15, &Tfrmmain::N15Click);
    bind(N20, &Tfrmmain::N20Click);
    bind(N22, &Tfrmmain::N22Click);
    bind(N28, &Tfrmmain::N28Click);
    bind(N29, &Tfrmmain::N29Click);
    bind(N30, &Tfrmmain::N30Click);
    bind(N31, &Tfrmmain::N31Click);
    bind(N33, &Tfrmmain::N33Click);
    bind(N16, &Tfrmmain::N16Click);
    bind(N21, &Tfrmmain::N21Click);
    bind(N10, &Tfrmmain::N10Click);
    bind(N18, &Tfrmmain::N18Click);
    connect(Button5, &QToolButton::clicked, this,
            [this] { RunCommand([this] { Button5Click(); }); });
    // Leaving goes through the window's close, so the settings are written in closeEvent just as
    // when the user closes the window by its frame.
    connect(N7, &QAction::triggered, this, &QWidget::close);

    // Tree and view follow each other in both directions. The echo dies out because QTreeView
    // emits nothing when a row is told to take the state it already has, and FollowTreeSelection
    // compares before it sets.
    connect(m_model, &ClassTreeModel::ExpandedStatesChanged, this, &Tfrmmain::FollowTreeExpansion);
    connect(m_model, &ClassTreeModel::SelectedNodeChanged, this, &Tfrmmain::FollowTreeSelection);
    connect(tv1, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        m_tree.Expand(m_model->NodeFromIndex(index), false);
    });
    connect(tv1, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_tree.Collapse(m_model->NodeFromIndex(index)); });
    // expandAll marks leaves expanded too; a node that gains a child shows the
    // tree's state, not that stale mark.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (parent.isValid()) tv1->setExpanded(parent, m_model->NodeFromIndex(parent)->Expanded());
    });
    connect(tv1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { m_tree.Select(m_model->NodeFromIndex(current)); });
}

// Three cases: a single row, the whole tree when the node is null, and otherwise the node with
// everything below it.
void Tfrmmain::FollowTreeExpansion(core::TTreeNode* node, bool wholeBranch) {
    if (!wholeBranch) {
        tv1->setExpanded(m_model->IndexOf(node), node->Expanded());
        return;
    }
    if (!node) {
        // Only expanding or collapsing everything changes the whole tree at once.
        core::TTreeNode* parent = m_tree.GetFirstNode();
        while (parent && !parent->HasChildren()) parent = parent->GetNext();
        if (parent && parent->Expanded())
            tv1->expandAll();
        else
            tv1->collapseAll();
        return;
    }
    core::ForEachInBranch(node, [this](core::TTreeNode* n) {
        // Leaves are skipped so that the view keeps no expanded mark for them, which would show
        // once they gained a child.
        if (n->HasChildren()) tv1->setExpanded(m_model->IndexOf(n), n->Expanded());
    });
}

void Tfrmmain::FollowTreeSelection(core::TTreeNode* node) {
    const QModelIndex index = m_model->IndexOf(node);
    // Setting the current index makes the view select the node in the tree again, so it is done
    // only when the view is not there yet. A selection that began in the view stops here.
    if (tv1->currentIndex() != index) tv1->setCurrentIndex(index);
    if (index.isValid()) tv1->scrollTo(index);
    // Called even when the view already stood on the node, because this is what fills the editor
    // after a click in the view.
    tv1Change(node);
}

// Trims blanks and control characters from both ends, then adds the extension if the last path
// part has no dot. With "dvcl", " /a.b/list " becomes "/a.b/list.dvcl", since the folder's dot
// does not count, while "/a/list.txt" stays as it is. A blank name comes back empty, without an
// extension.
QString Tfrmmain::AddDefaultExt(const QString& fileName, const QString& ext) {
    qsizetype first = 0;
    qsizetype last = fileName.size();
    while (first < last && fileName[first].unicode() <= 32) ++first;
    while (last > first && fileName[last - 1].unicode() <= 32) --last;
    const QString name = fileName.mid(first, last - first);
    if (name.isEmpty()) return name;
    const QString baseName = name.mid(name.lastIndexOf('/') + 1);
    return baseName.contains('.') ? name : name + "." + ext;
}

void Tfrmmain::LoadTreeFile(const std::string& fileName) {
    core::LoadTreeFile(m_tree, m_pubVar.File, fileName, *frmprogress);
    // The recorded changes belong to the tree that was just replaced, so undoing them now would
    // make no sense.
    m_history.Clear();
}

void Tfrmmain::SaveTreeFile(const std::string& fileName) {
    core::SaveTreeFile(m_tree, m_pubVar.File, fileName, *frmprogress);
}

// Creating, opening and adding a root are left out, since they must work on an empty tree. Undo
// and redo depend on the history and are kept by RefreshUndoItems.
void Tfrmmain::RefreshMenus() {
    const bool hasNodes = m_tree.Count() > 0;
    for (QAction* action :
         {N4, N5, N26, N13, N24, N14, N15, N20, N22, N28, N29, N30, N31, N33, N16, N21, N10})
        action->setEnabled(hasNodes);
}

void Tfrmmain::RefreshUndoItems() {
    auto refresh = [](QAction* item, const char* command, const std::string& label, bool enabled) {
        const QString text = QString::fromUtf8(command);
        // With the label "删除" the undo item reads "撤销 删除"; with nothing to name, the bare command
        // is left.
        item->setText(label.empty() ? text : text + " " + QString::fromStdString(label));
        item->setEnabled(enabled);
    };
    refresh(N36, "撤销", m_history.UndoLabel(), m_history.CanUndo());
    refresh(N37, "重做", m_history.RedoLabel(), m_history.CanRedo());
}

void Tfrmmain::ShowException(const std::exception& e) {
    m_dialogs->Message(ExceptionText(QString::fromStdString(e.what())),
                       ApplicationTitle(QCoreApplication::applicationFilePath()), *MsgBoxStyle(2));
}

bool Tfrmmain::event(QEvent* event) {
    // A shortcut acts as if its menu had been opened first: the commands are
    // enabled by the tree as it is now. Keys an editor keeps for itself are
    // accepted there and never get here.
    if (event->type() == QEvent::ShortcutOverride) {
        if (RedoTyping(static_cast<QKeyEvent*>(event))) return true;
        RefreshMenus();
    }
    return QMainWindow::event(event);
}

bool Tfrmmain::RedoTyping(QKeyEvent* key) {
    // Editors here take Ctrl+Z as their own undo but leave Ctrl+Y, the
    // redo of other desktops, to the window: while typing it redoes the typing
    // rather than changing the tree behind the editor.
    if (key->keyCombination() != QKeyCombination(Qt::CTRL, Qt::Key_Y)) return false;
    // With no focus widget both casts give null, and the key is left to the window's own redo.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        line->redo();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(focus))
        text->redo();
    else
        return false;
    // Accepting the override tells Qt that the key is not a shortcut here, so N37 does not fire as
    // well and redo a change to the tree.
    key->accept();
    return true;
}

bool Tfrmmain::eventFilter(QObject* watched, QEvent* event) {
    // Only drags of this view's own nodes are accepted; the view marks the
    // target, and the move itself happens here, before the view's own drop.
    // The type goes first: the viewport reports its end while tv1 is half destroyed.
    if (event->type() == QEvent::Drop && watched == tv1->viewport()) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasFormat(m_model->mimeTypes().value(0)))
            RunCommand([&] { tv1DragDrop(drop->position().toPoint()); });
    }
    // The drop is not swallowed: the base filter lets it through, and the view still handles it
    // afterwards.
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmmain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window can be shown more than once, for example by N35Click. Without this test the
    // settings and the file would be loaded again over the user's changes.
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

void Tfrmmain::closeEvent(QCloseEvent* event) {
    FormDestroy();
    QMainWindow::closeEvent(event);
}

void Tfrmmain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Button5 exists by now: resize() on a window not yet shown holds its event back until the
    // showing, after the constructor has run.
    Button5->setFixedWidth(width() - 9);
}

void Tfrmmain::FormShow() {
    RunCommand([this] {
        IniFile = std::make_unique<core::TIniFile>(m_iniFileName.toStdString());
        // The settings come first because the file to open is taken from them. If that file does
        // not exist, the window starts without loading one.
        core::ReadSettings(*IniFile, m_pubVar.File);
        if (FileExists(m_pubVar.File.CurrentFile)) LoadTreeFile(m_pubVar.File.CurrentFile);
    });
}

void Tfrmmain::FormDestroy() {
    // Closing can happen twice, and a window that was never shown has no settings file open; both
    // leave without writing.
    if (m_destroyed || !IniFile) return;
    // Set before writing, so a failed write is not tried again at a second close.
    m_destroyed = true;
    RunCommand([this] { core::WriteSettings(*IniFile, m_tree, m_pubVar.File); });
    IniFile.reset();
}

void Tfrmmain::N2Click() {
    const std::optional<QString> name = m_dialogs->SaveFileName(kTreeFileFilter, kTreeFileExt);
    if (!name || name->isEmpty()) return;
    const std::string fileName = AddDefaultExt(*name, kTreeFileExt).toStdString();
    // Written before it becomes the current file, so if writing throws, CurrentFile still names
    // the old one.
    core::WriteFileBytes(fileName, "");
    m_pubVar.File.CurrentFile = fileName;
    m_history.Clear();
    Say(*m_dialogs, "新建完毕！");
}

void Tfrmmain::N3Click() {
    const std::optional<QString> name = m_dialogs->OpenFileName(kTreeFileFilter);
    if (!name || name->isEmpty()) return;
    const std::string fileName(core::Trim(name->toStdString()));
    // A name that does not exist is passed over without a message, and the present tree stays.
    if (FileExists(fileName)) LoadTreeFile(fileName);
}

void Tfrmmain::N4Click() {
    SaveTreeFile(m_pubVar.File.CurrentFile);
    // Reached only when saving returned normally; an exception skips the message. The other save
    // and export commands rely on the same order.
    Say(*m_dialogs, "保存成功！");
}

void Tfrmmain::N5Click() {
    const std::optional<QString> name = m_dialogs->SaveFileName(kTreeFileFilter, kTreeFileExt);
    if (!name || name->isEmpty()) return;
    SaveTreeFile(AddDefaultExt(*name, kTreeFileExt).toStdString());
    Say(*m_dialogs, "保存成功！");
}

void Tfrmmain::N26Click() {
    LoadTreeFile(m_pubVar.File.CurrentFile);
    Say(*m_dialogs, "刷新成功！");
}

void Tfrmmain::N35Click() {
    setWindowFlag(Qt::WindowStaysOnTopHint, N35->isChecked());
    // Changing a window flag hides the window, so it has to be shown again.
    show();
}

void Tfrmmain::N36Click() {
    m_history.Undo();
    // The selected node's unit name may have changed back.
    tv1Change(m_tree.Selected());
}

void Tfrmmain::N37Click() {
    m_history.Redo();
    tv1Change(m_tree.Selected());
}

void Tfrmmain::AddNode(core::TTreeNode* parent, const char* label) {
    // The number is the count before adding, not an identifier: a tree of 3 nodes gets "newnode3".
    // After a deletion a number can come up again.
    const std::string caption = "newnode" + std::to_string(m_tree.Count());
    const int level = parent ? parent->Level() + 1 : 0;
    // The label names this change in the undo menu. The new node's caption is opened for editing
    // at once, so the user can type over the default.
    EditText(m_history.Add(parent, caption, core::MakeNodeRec(caption, "", level), label));
}

void Tfrmmain::EditText(core::TTreeNode* node) {
    tv1->setFocus();
    tv1->edit(m_model->IndexOf(node));
}

void Tfrmmain::N12Click() {
    AddNode(nullptr, "添加根");
}

void Tfrmmain::N13Click() {
    if (core::TTreeNode* selected = m_tree.Selected()) AddNode(selected, "添加子节点");
}

void Tfrmmain::N24Click() {
    // A root's parent is null, so adding beside a root makes another root.
    if (core::TTreeNode* selected = m_tree.Selected()) AddNode(selected->Parent(), "添加同级节点");
}

void Tfrmmain::N14Click() {
    core::TTreeNode* selected = m_tree.Selected();
    if (!selected) return;
    // The question needs converting to code page 936, but the caption is plain ASCII and has the
    // same bytes in both encodings. Deleting through the history keeps it undoable.
    if (MsgBox(*m_dialogs, core::Utf8ToCp936("确实要删除吗？"), "^^", 1) == IDYES)
        m_history.Delete(selected, "删除");
}

void Tfrmmain::N15Click() {
    if (core::TTreeNode* selected = m_tree.Selected()) EditText(selected);
}

void Tfrmmain::N20Click() {
    const std::optional<QString> answer =
        m_dialogs->InputQuery(QString::fromUtf8("输入数据"), QString(), QString(), 255);
    if (!answer || answer->isEmpty()) return;
    // Converted before searching, since the captions it is compared with are code page 936 bytes.
    const std::string text(core::Trim(core::Utf8ToCp936(answer->toStdString())));
    // Cancelling or an empty answer returned above and left the last search usable. From here on
    // the old hit is forgotten, even if the new text turns out to be blank.
    m_pubVar.FindPos = -1;
    if (text.empty() || m_tree.Count() == 0) return;
    const int hit = core::FindCaption(m_tree, text, 0);
    if (hit >= 0) {
        m_pubVar.FindPos = hit;
        m_pubVar.FindText = text;
        // Selecting in the tree is enough: the model's signal makes the view scroll to the hit and
        // the editor show its unit name.
        m_tree.Select(m_tree.GetNodeFromIndex(hit));
    } else {
        Say(*m_dialogs, "没找到!", "提示");
    }
    N22->setEnabled(m_pubVar.FindPos != -1);
}

void Tfrmmain::N22Click() {
    // RefreshMenus enables N22 for any tree with nodes, so the command can arrive before a search
    // has found anything.
    if (m_pubVar.FindPos == -1) return;
    m_pubVar.FindText = std::string(core::Trim(m_pubVar.FindText));
    if (m_pubVar.FindText.empty() || m_tree.Count() == 0) return;
    // Starts just after the last hit: a hit at index 4 continues at 5. The index counts nodes in
    // the tree as it is now, so adding or deleting nodes in between shifts where the search goes
    // on.
    const int hit = core::FindCaption(m_tree, m_pubVar.FindText, m_pubVar.FindPos + 1);
    if (hit >= 0) {
        m_pubVar.FindPos = hit;
        m_tree.Select(m_tree.GetNodeFromIndex(hit));
        return;
    }
    // The search does not wrap; the last hit stays, so asking again says the same.
    N22->setEnabled(false);
    Say(*m_dialogs, "已经是最后一个！", "提示");
}

void Tfrmmain::N28Click() {
    if (core::TTreeNode* selected = m_tree.Selected()) m_tree.Expand(selected, true);
}

void Tfrmmain::N29Click() {
    if (core::TTreeNode* selected = m_tree.Selected()) m_tree.Collapse(selected);
}

void Tfrmmain::N30Click() {
    m_tree.FullExpand();
}

void Tfrmmain::N31Click() {
    m_tree.FullCollapse();
}

void Tfrmmain::N33Click() {
    core::TTreeNode* selected = m_tree.Selected();
    if (!selected) return;
    // The first number belongs to the selected node, the second to the whole tree. The text is
    // built in UTF-8, as Say expects.
    const std::string text = "当前节点儿子个数：" + std::to_string(selected->Count()) + "\r\n" +
                             "节点总个数：" + std::to_string(m_tree.Count());
    Say(*m_dialogs, text.c_str());
}

// Replaces the whole text of the editor, so typing not yet stored with Button5 is lost, and so are
// the editor's own undo steps.
void Tfrmmain::tv1Change(core::TTreeNode* node) {
    // With no node selected the editor keeps its text.
    if (node) edit1->setPlainText(FromCp936(node->Data().UnitName.Text()));
}

void Tfrmmain::tv1DragDrop(const QPoint& point) {
    // What moves is the tree's selected node; the dragged data itself is not read.
    core::TTreeNode* selected = m_tree.Selected();
    if (!selected) return;
    // Empty space below the nodes has no index and gives a null target, which makes the moved node
    // a root.
    core::TTreeNode* target = m_model->NodeFromIndex(tv1->indexAt(point));
    // Dropping on its own parent (or a root on empty space) changes nothing;
    // MoveTo itself refuses the node's own branch.
    if (target == selected->Parent()) return;
    m_history.MoveTo(selected, target, "移动");
}

void Tfrmmain::Button5Click() {
    core::TTreeNode* selected = m_tree.Selected();
    if (!selected) return;
    // Works on a copy and changes only the unit name, so the other fields keep their values. The
    // node itself changes through the history, which makes the step undoable.
    core::TNodeRec rec = selected->Data();
    rec.UnitName.Assign(core::Trim(core::Utf8ToCp936(edit1->toPlainText().toStdString())));
    m_history.SetData(selected, rec, "更改单元");
}

std::optional<std::string> Tfrmmain::AskExportFileName(const char* utf8Filter, const QString& ext) {
    const std::optional<QString> name = m_dialogs->SaveFileName(QString::fromUtf8(utf8Filter), ext);
    // No name and no selected node both end the export. The callers dereference Selected() without
    // a test of their own and rely on this one, which is made after the dialog has closed.
    if (!name || name->isEmpty() || !m_tree.Selected()) return std::nullopt;
    return AddDefaultExt(*name, ext).toStdString();
}

void Tfrmmain::N16Click() {
    const std::optional<std::string> fileName = AskExportFileName("文本形式1(*.txt)|*.txt", "txt");
    if (!fileName) return;
    core::ExportForm1(*fileName, core::CollectBranch(*m_tree.Selected()), *frmprogress);
    Say(*m_dialogs, "保存成功！");
}

void Tfrmmain::N21Click() {
    const std::optional<std::string> fileName = AskExportFileName("文本形式2(*.txt)|*.txt", "txt");
    if (!fileName) return;
    // Takes the branch's top node itself, where the other two exports take the list that
    // CollectBranch makes from it.
    core::ExportForm2(*fileName, *m_tree.Selected(), *frmprogress);
    Say(*m_dialogs, "保存成功！");
}

void Tfrmmain::N10Click() {
    const std::optional<std::string> fileName = AskExportFileName("网页形式(*.htm)|*.htm", "htm");
    if (!fileName) return;
    core::ExportHtml(*fileName, core::CollectBranch(*m_tree.Selected()), *frmprogress);
    Say(*m_dialogs, "保存成功！");
}

void Tfrmmain::N18Click() {
    // A fresh box each time, gone when closed.
    TForm2 form2(*m_dialogs, nullptr);
    form2.exec();
}
