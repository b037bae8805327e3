/*
 * Drives the main window through its menus, shortcuts, start-up, exit, file commands and long
 * operations, and checks what ends up in the tree, on disk and in the dialogs. Tree files and
 * settings are written into the fixture's folder `dir`, while the scripted dialogs hand out
 * answers queued beforehand and record what was asked. A test usually prepares files, starts a
 * window, picks commands, then compares outlines, CurrentFile and the recorded messages. Settings
 * reach the disk when the window closes, so they are read back after close(). For the same reason,
 * loops that start a window per case set up the settings again before each start.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "app/ClassTreeModel.h"
#include "app/CommandIds.h"
#include "app/MainWindow.h"
#include "app/PercentBar.h"
#include "app/ProgressWindow.h"
#include "core/IniFile.h"
#include "core/TreeFile.h"
#include "core/TreeFileExtension.h"

using namespace testing_support;

namespace {

// The exception display names the test executable, app_tests.
const QString kExceptionCaption = "App_tests";

// The open, new and save-as tests all expect this same filter, so a change of its wording in the
// program has to be made here once.
const QString kTreeFilter = Q("DELPHI的VCL树文件(*.dvcl)|*.dvcl");

// Pairs of depth and name in file order: a record belongs under the nearest earlier one that is a
// level higher, so Exception at depth 1 goes back under TObject. The position is also the stored
// selection index: 2 is TComponent.
const std::vector<std::pair<int, std::string>> kRecords = {
    {0, "TObject"}, {1, "TPersistent"}, {2, "TComponent"}, {3, "TControl"}, {1, "Exception"}};

// The tree that a file of kRecords holds.
const std::string kRecordsOutline = OutlineOfTreeFile(TreeFileBytes(Payload(kRecords)));

// Appends straight to the tree, past the command and its undo step; tests that need something to
// undo pick commands::AddRoot instead. The unit is made from the name, so "TObject" gets the unit
// "UTObject".
core::TreeNode AddRoot(MainWindow& window, const std::string& name) {
    return window.tree().AppendRoot(name, core::MakeNodeRecord(name, "U" + name, 0));
}

// The ids of the table's commands whose action is disabled. Qt reports every
// hidden action as disabled, so the hidden ones are left out.
std::set<std::string> DisabledCommands(MainWindow& window) {
    // The result is compared as a whole set, so a command disabled by mistake fails a test just as
    // one left enabled by mistake does.
    std::set<std::string> disabled;
    for (const MainWindow::Command& row : MainWindow::commandTable()) {
        QAction* action = window.command(row.id);
        // EXPECT and not ASSERT, because ASSERT_* returns without a value and cannot be used in a
        // function that returns one. The test below for a null action is therefore still needed.
        EXPECT_NE(nullptr, action) << row.id;
        if (action && action->isVisible() && !action->isEnabled()) disabled.insert(row.id);
    }
    return disabled;
}

// The commands that need at least one node. Adding a root, New, Open and Exit are absent because
// they make sense on an empty tree; undo, redo, the declaration and the diagram are absent because
// nodes alone do not enable them.
const std::set<std::string> kNodeCommands = {
    commands::SaveFile,      commands::SaveFileAs,
    commands::ReloadFile,    commands::AddChild,
    commands::AddSibling,    commands::Delete,
    commands::Rename,        commands::Find,
    commands::FindNext,      commands::LocateClass,
    commands::ExpandCurrent, commands::CollapseCurrent,
    commands::ExpandAll,     commands::CollapseAll,
    commands::CountNodes,    commands::ExportAsIndentedText,
    commands::ExportAsPaths, commands::ExportAsHtml};

class MainWindowTest : public WindowTest {
  protected:
    // Reads the file afresh on each call, so it sees what the last close wrote. The default
    // "<missing>" keeps an absent key apart from one stored with an empty value.
    std::string IniValue(const char* section, const char* key) const {
        return core::IniFile(IniPath()).ReadString(section, key, "<missing>");
    }
    // Returns the full path, ready for WriteSettings, a dialog answer or a comparison with
    // CurrentFile.
    std::string WriteTree(const std::string& name,
                          const std::vector<std::pair<int, std::string>>& records = kRecords) {
        WriteFile(dir / name, TreeFileBytes(Payload(records)));
        return dir / name;
    }
    // Writes the whole settings file anew, dropping any other section. selIndex counts nodes from
    // 0 in file order, so with kRecords an index of 2 means TComponent.
    void WriteSettings(const std::string& lastFile, int selIndex) {
        WriteFile(IniPath(), "[lastfile]\nLastPathSave=" + lastFile +
                                 "\n[lastsel]\nselindex=" + std::to_string(selIndex) + "\n");
    }
    // Looks at all messages recorded so far, so a test that calls it again for the same window
    // must clear dialogs->Messages in between. The size is asserted first because the first
    // element is read next; a failure there leaves this helper but not the calling test.
    void ExpectOnlyException(const QString& text) {
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        const AskedMessage& m = dialogs->Messages[0];
        EXPECT_EQ(text, m.Text);
        EXPECT_EQ(kExceptionCaption, m.Caption);
        EXPECT_EQ(QMessageBox::Critical, m.Style.icon);
        EXPECT_EQ(std::vector{QMessageBox::Ok}, m.Style.buttons);
    }
    // The counterpart for success messages: it differs from an exception in caption and icon, so
    // an error with the right text would still fail. The same need to clear earlier messages
    // applies.
    void ExpectOnlyNotice(const char* utf8Text) {
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        const AskedMessage& m = dialogs->Messages[0];
        EXPECT_EQ(Q(utf8Text), m.Text);
        EXPECT_EQ("^^", m.Caption);
        EXPECT_EQ(QMessageBox::Information, m.Style.icon);
        EXPECT_EQ(std::vector{QMessageBox::Ok}, m.Style.buttons);
    }
    // The path that Save and Refresh work on; it is empty until a file has been named, opened or
    // remembered.
    std::string CurrentFile() { return window->fileState().CurrentFile; }
};

// --- Menus -----------------------------------------------------------------

TEST_F(MainWindowTest, MenuTable) {
    // One row per action, separators included. Rows with the same parent must stand in the order
    // of the menu, since that order is checked at the end; rows of different parents may be mixed.
    struct Item {
        const char* name;
        const char* caption;  // empty for a separator
        QKeySequence shortcut;
        const char* parent;
        // The default lets the rows of shown actions leave this out; just the stay-on-top command
        // and its separator set it to false.
        bool visible = true;
    };
    // An empty key sequence equals the shortcut of an action that has none, so the rows without a
    // shortcut are checked too.
    const QKeySequence none;
    const Item items[] = {
        {"N1", "开始", none, "MainMenu1"},
        {"N2", "新键", QKeySequence(Qt::CTRL | Qt::Key_N), "N1"},
        {"N3", "读取", QKeySequence(Qt::CTRL | Qt::Key_O), "N1"},
        {"N4", "保存", QKeySequence(Qt::CTRL | Qt::Key_S), "N1"},
        {"N5", "另存", none, "N1"},
        {"N25", "", none, "N1"},
        {"N26", "刷新", QKeySequence(Qt::Key_F5), "N1"},
        {"N34", "", none, "N1", false},
        {"N35", "总在最前面", none, "N1", false},
        {"N6", "", none, "N1"},
        {"N7", "退出", none, "N1"},
        {"N11", "节点 ", none, "MainMenu1"},
        {"N36", "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), "N11"},
        {"N37", "重做", QKeySequence(Qt::CTRL | Qt::Key_Y), "N11"},
        {"N38", "", none, "N11"},
        {"N12", "添加根", none, "N11"},
        {"N13", "添加子节点", QKeySequence(Qt::Key_F4), "N11"},
        {"N24", "添加同级节点", QKeySequence(Qt::Key_F6), "N11"},
        {"N23", "", none, "N11"},
        {"N14", "删除", QKeySequence(Qt::Key_Delete), "N11"},
        {"N15", "改名", QKeySequence(Qt::Key_F2), "N11"},
        {"N19", "", none, "N11"},
        {"N20", "查找", QKeySequence(Qt::Key_F3), "N11"},
        {"N22", "查找下一个", QKeySequence(Qt::CTRL | Qt::Key_F3), "N11"},
        {"locateClass", "快速查找", QKeySequence(Qt::CTRL | Qt::Key_F), "N11"},
        {"N27", "", none, "N11"},
        {"N28", "当前展开", none, "N11"},
        {"N29", "当前收容", none, "N11"},
        {"N30", "全部展开", none, "N11"},
        {"N31", "全部收容", none, "N11"},
        {"N32", "", none, "N11"},
        {"N33", "统计个数", none, "N11"},
        {"importSourcesSeparator", "", none, "N11"},
        {"importSources", "从源码导入…", none, "N11"},
        {"openDeclarationSeparator", "", none, "N11"},
        {"openDeclaration", "打开声明", none, "N11"},
        {"editorCommand", "编辑器命令…", none, "N11"},
        {"inheritanceDiagramSeparator", "", none, "N11"},
        {"inheritanceDiagram", "继承图", QKeySequence(Qt::Key_F7), "N11"},
        {"N8", "局部导出", none, "MainMenu1"},
        {"N9", "导出成文本", none, "N8"},
        {"N16", "形式1", none, "N9"},
        {"N21", "形式2", none, "N9"},
        {"N10", "导出成网页", none, "N8"},
        {"N17", "关于", none, "MainMenu1"},
        {"N18", "欢迎常来", none, "N17"},
    };

    MainWindow& window = Create();
    // Collects the names per parent as the rows are walked, for instance N16 and N21 under N9, to
    // be compared with each menu's own action list afterwards.
    std::map<std::string, QStringList> childrenInOrder;
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        QAction* action = window.findChild<QAction*>(item.name);
        // Ends the test at a missing action, because the checks that follow dereference it.
        ASSERT_NE(nullptr, action);
        const bool separator = *item.caption == '\0';
        EXPECT_EQ(separator, action->isSeparator());
        if (!separator) {
            EXPECT_EQ(Q(item.caption), action->text());
        }
        EXPECT_EQ(item.shortcut, action->shortcut());
        EXPECT_EQ(item.visible, action->isVisible());

        // An action can be attached to other objects besides its menu, such as a widget that
        // carries its shortcut, so menus and menu bars are picked out before the owner is counted.
        std::vector<QObject*> owners;
        for (QObject* o : action->associatedObjects())
            if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) owners.push_back(o);
        // Exactly one owner: an action shown in two menus, or in none, is an error, and the next
        // check reads the first entry.
        ASSERT_EQ(1u, owners.size());
        EXPECT_EQ(item.parent, owners[0]->objectName());
        childrenInOrder[item.parent] << item.name;

        // A submenu is a menu of the same name whose menu action this is.
        if (QMenu* menu = window.findChild<QMenu*>(item.name)) {
            EXPECT_EQ(action, menu->menuAction());
            EXPECT_EQ(Q(item.caption), menu->title());
        }
    }
    // The order of the table is the order on screen, separators included.
    for (const auto& [parent, expected] : childrenInOrder) {
        // The top level hangs on the menu bar, which is not a QMenu and so cannot be found in the
        // same way as the others. The cast gives both branches a common type.
        QWidget* holder = parent == "MainMenu1" ? static_cast<QWidget*>(window.menuBar())
                                                : window.findChild<QMenu*>(Q(parent));
        ASSERT_NE(nullptr, holder) << parent;
        QStringList shown;
        for (QAction* a : holder->actions()) shown << a->objectName();
        // Lists are equal if length and order agree, so an action in the menu that the table lacks
        // also fails here.
        EXPECT_EQ(expected, shown) << parent;
    }
    EXPECT_EQ(window.menuBar(), window.menuBar());
    EXPECT_EQ("MainMenu1", window.menuBar()->objectName());
}

TEST_F(MainWindowTest, OpeningAnyMenuEnablesNodeCommandsExactlyWhenTheTreeHasNodes) {
    MainWindow& window = Create();
    // Undo and redo follow the history, to which nothing here adds a step,
    // no node here knows where its class is declared, and none is selected.
    const std::set<std::string> withNodes = {
        commands::Undo, commands::Redo, commands::OpenDeclaration, commands::InheritanceDiagram};
    // On an empty tree the expected set is the node commands plus the four that stay disabled even
    // with nodes.
    std::set<std::string> onEmptyTree = kNodeCommands;
    onEmptyTree.insert(withNodes.begin(), withNodes.end());
    // Checked once before any menu is opened: the actions must have the right state from the
    // start, as shortcuts can fire without a menu.
    EXPECT_EQ(onEmptyTree, DisabledCommands(window));
    for (QMenu* menu : {window.findChild<QMenu*>(commands::StartMenu),
                        window.findChild<QMenu*>(commands::NodeMenu),
                        window.findChild<QMenu*>(commands::ExportMenu)}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // Each round starts from an empty tree and ends with one, so the three menus are tested
        // under the same conditions.
        AddRoot(window, "TObject");
        // Emitting the signal by hand runs what opening the menu would run, without a popup that
        // waits for the user.
        emit menu->aboutToShow();
        EXPECT_EQ(withNodes, DisabledCommands(window));
        window.tree().Clear();
        emit menu->aboutToShow();
        EXPECT_EQ(onEmptyTree, DisabledCommands(window));
    }
}

// --- Shortcuts ---------------------------------------------------------------

TEST_F(MainWindowTest, OnAnEmptyTreeOnlyNewAndOpenShortcutsRun) {
    // Shortcuts are delivered in the active window, so this test needs StartActive where a plain
    // Create would do for menu checks.
    MainWindow& window = StartActive();
    window.treeView()->setFocus();
    // Pairs each keystroke with the action it belongs to, so that the spy watches the action
    // itself and not a side effect.
    struct Key {
        const char* label;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QAction* action;
    } keys[] = {
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, window.command(commands::SaveFile)},
        {"F5", Qt::Key_F5, Qt::NoModifier, window.command(commands::ReloadFile)},
        {"F4", Qt::Key_F4, Qt::NoModifier, window.command(commands::AddChild)},
        {"F6", Qt::Key_F6, Qt::NoModifier, window.command(commands::AddSibling)},
        {"Del", Qt::Key_Delete, Qt::NoModifier, window.command(commands::Delete)},
        {"F2", Qt::Key_F2, Qt::NoModifier, window.command(commands::Rename)},
        {"F3", Qt::Key_F3, Qt::NoModifier, window.command(commands::Find)},
        {"Ctrl+F3", Qt::Key_F3, Qt::ControlModifier, window.command(commands::FindNext)},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, window.command(commands::LocateClass)},
    };
    for (const Key& k : keys) {
        // A new spy for each key counts from zero, so a failure names the key at fault.
        QSignalSpy triggered(k.action, &QAction::triggered);
        QTest::keyClick(window.treeView(), k.key, k.modifiers);
        EXPECT_EQ(0, triggered.count()) << k.label;
    }
    // Neither a message nor a file dialog may have come up from the nine keystrokes together.
    // Without the two keystrokes that follow, this would also hold if no key reached the window at
    // all.
    EXPECT_TRUE(dialogs->Messages.empty());
    EXPECT_TRUE(dialogs->Files.empty());

    // The same keystrokes do reach the menu: the always-enabled commands run.
    QTest::keyClick(window.treeView(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window.treeView(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(2u, dialogs->Files.size());
    // New asks for a name with a save dialog and Open with an open dialog, so the flags tell that
    // the two keys ran their own commands, in this order.
    EXPECT_TRUE(dialogs->Files[0].Save);
    EXPECT_FALSE(dialogs->Files[1].Save);
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(MainWindowTest, ShortcutsFollowTheTreeWithoutOpeningAMenu) {
    MainWindow& window = StartActive();
    window.treeView()->setFocus();
    AddRoot(window, "TObject");

    // Save at once, to the empty CurrentFile, which cannot be created.
    QTest::keyClick(window.treeView(), Qt::Key_S, Qt::ControlModifier);
    // With an empty name the message ends after the blank; the messages that name a file close
    // with a full stop.
    ExpectOnlyException("Cannot create file ");

    // Counts the action's trigger and not its effect: what matters here is that the key runs the
    // command now that the tree has a node.
    QSignalSpy deleted(window.command(commands::Delete), &QAction::triggered);
    QTest::keyClick(window.treeView(), Qt::Key_Delete);
    EXPECT_EQ(1, deleted.count());

    // Emptied again, the node commands stop.
    window.tree().Clear();
    QTest::keyClick(window.treeView(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window.treeView(), Qt::Key_Delete);
    // The one message is still the failed save from above, so neither the Delete key nor the
    // second Ctrl+S added another.
    EXPECT_EQ(1u, dialogs->Messages.size());
    EXPECT_EQ(1, deleted.count());
}

// Delete is both a menu shortcut and an editing key. The focused text edit claims the keys it
// edits with before the menu sees them, while F2 and Ctrl+S mean nothing to it and go on to the
// menu.
TEST_F(MainWindowTest, EditorKeepsEditingKeysButCommandKeysStillRun) {
    MainWindow& window = StartActive();
    AddRoot(window, "TObject");
    window.unitNameEdit()->setFocus();
    ASSERT_TRUE(window.unitNameEdit()->hasFocus());
    QSignalSpy deleted(window.command(commands::Delete), &QAction::triggered);
    QSignalSpy renamed(window.command(commands::Rename), &QAction::triggered);

    QTest::keyClicks(window.unitNameEdit(), "abc");
    QTest::keyClick(window.unitNameEdit(), Qt::Key_Backspace);
    // "abc" less its last letter is "ab"; Home and Delete then take the first letter, which leaves
    // "b". Had Delete gone to the menu, the text would have stayed "ab" and the count of deletions
    // would be 1.
    EXPECT_EQ("ab", window.unitNameEdit()->toPlainText());
    QTest::keyClick(window.unitNameEdit(), Qt::Key_Home);
    QTest::keyClick(window.unitNameEdit(), Qt::Key_Delete);
    EXPECT_EQ("b", window.unitNameEdit()->toPlainText());
    EXPECT_EQ(0, deleted.count());
    EXPECT_TRUE(dialogs->Messages.empty());

    QTest::keyClick(window.unitNameEdit(), Qt::Key_F2);
    EXPECT_EQ(1, renamed.count());
    QTest::keyClick(window.unitNameEdit(), Qt::Key_S, Qt::ControlModifier);
    ExpectOnlyException("Cannot create file ");
    // Running a command from the editor must not alter the text typed in it.
    EXPECT_EQ("b", window.unitNameEdit()->toPlainText());
}

// --- Start-up and exit ------------------------------------------------------

TEST_F(MainWindowTest, StartUp) {
    // Each case combines whether a settings file exists with what the file it names holds. A
    // missing or empty last file is accepted silently with an empty tree; contents that cannot be
    // read give one message.
    struct Case {
        const char* label;
        bool settings;
        std::optional<std::string> treeBytes;  // none: the named file does not exist
        std::string outline;
        std::vector<QString> messages;
    } cases[] = {
        {"no settings file", false, std::nullopt, "", {}},
        {"last file gone", true, std::nullopt, "", {}},
        {"last file", true, TreeFileBytes(Payload(kRecords)), kRecordsOutline, {}},
        {"corrupt last file", true, std::string("\x10\0", 2), "", {"Stream read error."}},
        // The message alone, as the platform words it; only dvcl adds zlib's reason.
        {"last file not zlib data", true, Int32Bytes(76) + std::string(40, '\x55'), "", {"error."}},
        {"empty last file", true, std::string(), "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The window of the case before wrote settings when it closed, and its tree file may still
        // be there, so both are removed before the case sets up its own.
        std::filesystem::remove(IniPath());
        const std::string treePath = dir / "last.dvcl";
        std::filesystem::remove(treePath);
        if (c.settings) WriteSettings(treePath, 0);
        if (c.treeBytes) WriteFile(treePath, *c.treeBytes);

        MainWindow& window = Create();
        // An error comes over the window, which is on screen by then.
        dialogs->OnMessage = [&] { EXPECT_TRUE(window.windowHandle()->isVisible()); };
        window.show();
        // Nothing may be reported before the event loop runs: showing the window comes first, and
        // processEvents then lets the errors of the load appear over it.
        EXPECT_TRUE(dialogs->Messages.empty());
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.windowIcon().isNull());
        EXPECT_EQ(c.outline, TreeOutline(window.tree()));
        // The remembered name stays current even if the file is gone or unreadable, so a later
        // Save goes to that same path.
        EXPECT_EQ(c.settings ? treePath : "", CurrentFile());
        EXPECT_EQ(c.messages, dialogs->MessageTexts());
        for (const AskedMessage& m : dialogs->Messages) EXPECT_EQ(kExceptionCaption, m.Caption);
        // Only the exit writes the settings.
        EXPECT_EQ(c.settings, std::filesystem::exists(IniPath()));
        // Writes the settings, which is why their existence is checked before this call.
        window.close();
    }
}

// The remembered file holds kRecords with its third node remembered; a file
// named on the command line opens in its place.
TEST_F(MainWindowTest, AFileGivenToOpenReplacesTheLastOne) {
    // Turns a path into one seen from the working folder, as a user would type it on a command
    // line.
    const auto relative = [](const std::string& path) {
        return std::filesystem::relative(path).string();
    };
    // Two different trees tell by the selected class which file was opened: index 2 in this one is
    // TComponent, while the other has two nodes and opens at TOther.
    const std::string remembered = WriteTree("last.dvcl");
    const std::string other = WriteTree("other.dvcl", {{0, "TOther"}, {1, "TChild"}});
    std::filesystem::create_symlink(remembered, dir / "link.dvcl");
    // A file that opens becomes current under an absolute path, even if it was given relative. The
    // link keeps its own name but counts as the remembered file, so the stored selection is
    // restored. A missing file is reported as it was typed, and the remembered one opens instead.
    const struct {
        const char* label;
        std::string fileToOpen;
        std::string opened;
        std::string selected;
        std::vector<QString> messages;
    } cases[] = {
        {"no file given", "", remembered, "TComponent", {}},
        {"another file, opened at its first node", other, other, "TOther", {}},
        {"a missing file, then the last one",
         dir / "missing.dvcl",
         remembered,
         "TComponent",
         {Q(dir / "missing.dvcl" + "：Cannot open file.")}},
        {"the last file by another name", dir / "link.dvcl", dir / "link.dvcl", "TComponent", {}},
        {"another file named from the working folder",
         relative(other),
         std::filesystem::absolute(relative(other)).string(),
         "TOther",
         {}},
        {"a missing file, named as given",
         relative(dir / "gone.dvcl"),
         remembered,
         "TComponent",
         {Q(relative(dir / "gone.dvcl") + "：Cannot open file.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Closing the window replaces the remembered path and index, so each case needs them
        // written again; otherwise the case after "another file" would remember that other file.
        WriteSettings(remembered, 2);
        MainWindow& window = Start(c.fileToOpen);
        EXPECT_EQ(c.opened, CurrentFile());
        EXPECT_EQ(c.selected, SelectedCaption(window));
        EXPECT_EQ(c.messages, dialogs->MessageTexts());
        window.close();
    }
}

// The file is both the one given and the one to fall back on. After it fails as the first, it must
// not be tried again as the second, so a single message appears, with the path in front.
TEST_F(MainWindowTest, ARememberedFileGivenToOpenThatCannotBeOpenedIsReportedOnce) {
    const std::string remembered = dir / "last.dvcl";
    // The length is passed because the data holds a zero byte, at which a plain string literal
    // would end.
    WriteFile(remembered, std::string("\x10\0", 2));
    WriteSettings(remembered, 0);
    Start(remembered);
    EXPECT_EQ(std::vector{Q(remembered + "：Stream read error.")}, dialogs->MessageTexts());
}

// An installed program keeps its settings in the user's configuration folder;
// with none there yet, it opens the user's own copy of the starter tree.
TEST_F(MainWindowTest, FirstStartOfAnInstalledProgramOpensACopyOfTheStarterTree) {
    // The two target folders, config and data, are not created here. Settings and copy have paths
    // of their own, so the test can remove one and keep the other.
    const core::StartFiles installed = {.settingsFile = dir / "config/orvessa/orvessa.ini",
                                        .starterTree = WriteTree("vcl.dvcl"),
                                        .starterTreeCopy = dir / "data/orvessa/vcl.dvcl"};
    // Kept from before the first start, to show later that saving changed the copy and left the
    // packaged file as it was.
    const std::string starterBytes = ReadFile(installed.starterTree);

    MainWindow& first = Start("", installed);
    EXPECT_EQ(installed.starterTreeCopy, CurrentFile());
    EXPECT_EQ(kRecordsOutline, TreeOutline(first.tree()));
    EXPECT_EQ(starterBytes, ReadFile(installed.starterTreeCopy));
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
    // Gives the copy a class that the starter tree lacks, which serves as the mark of the user's
    // own work at the second start.
    AddRoot(first, "TMine");
    Pick(first, commands::SaveFile);  // save: the copy changes, the packaged tree does not
    first.close();
    EXPECT_EQ(starterBytes, ReadFile(installed.starterTree));
    // The settings remember the copy, not the packaged tree, so later starts go on with the user's
    // file.
    EXPECT_EQ(installed.starterTreeCopy,
              core::IniFile(installed.settingsFile).ReadString("lastfile", "LastPathSave", ""));

    // Without the settings, the copy the user changed is opened, not replaced.
    std::filesystem::remove(installed.settingsFile);
    // Compared after the second start: overwriting the copy with the starter tree would lose TMine
    // and change these bytes.
    const std::string savedBytes = ReadFile(installed.starterTreeCopy);
    MainWindow& again = Start("", installed);
    EXPECT_EQ(savedBytes, ReadFile(installed.starterTreeCopy));
    EXPECT_NE(nullptr, Node(again, "TMine"));
}

// A copy that could not be made is tried again at the next start.
TEST_F(MainWindowTest, AStarterTreeThatCouldNotBeCopiedIsCopiedNextTime) {
    const core::StartFiles installed = {.settingsFile = dir / "config/orvessa/orvessa.ini",
                                        .starterTree = dir / "vcl.dvcl",
                                        .starterTreeCopy = dir / "data/orvessa/vcl.dvcl"};
    // The starter tree does not exist yet, so the copy fails with one message; closing still
    // writes the settings.
    Start("", installed).close();
    EXPECT_EQ(std::vector{Q("Cannot open file " + installed.starterTree + ".")},
              dialogs->MessageTexts());
    // Makes the second start the harder case: settings exist by now, so their absence alone cannot
    // be what decides that the starter tree is copied.
    EXPECT_TRUE(std::filesystem::exists(installed.settingsFile));

    WriteTree("vcl.dvcl");
    MainWindow& again = Start("", installed);
    EXPECT_EQ(installed.starterTreeCopy, CurrentFile());
    EXPECT_EQ(kRecordsOutline, TreeOutline(again.tree()));
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
}

// A file name is a row of bytes to the system and need not be valid text. The same bytes must
// survive the trip through the settings, the opening of the file and CurrentFile; a detour through
// a text conversion that replaces bad bytes would name a file that does not exist.
TEST_F(MainWindowTest, StartUpReadsALastFileWhoseNameIsNotUtf8) {
    const std::string treePath =
        WriteTree("\xb0\xa1\xff.dvcl");  // bytes of code page 936 and worse
    WriteSettings(treePath, 0);
    MainWindow& window = Start();
    EXPECT_EQ(kRecordsOutline, TreeOutline(window.tree())) << Shown();
    EXPECT_EQ(treePath, CurrentFile());
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
}

TEST_F(MainWindowTest, StartUpSelectsTheStoredNode) {
    WriteSettings(WriteTree("last.dvcl"), 2);
    MainWindow& window = Start();
    core::TreeNode node = window.tree().NodeAt(2);
    // The selection lives in the tree and in the view, and both must point to the stored node.
    EXPECT_EQ(node, window.tree().Selected());
    EXPECT_EQ(window.model().indexOf(node), window.treeView()->currentIndex());
    // Two invalid indexes compare equal, so the comparison above could pass with nothing selected;
    // this rules that out.
    EXPECT_TRUE(window.treeView()->currentIndex().isValid());
}

// A remembered file that is gone stays the current one, so saving creates it again without asking
// for a name.
TEST_F(MainWindowTest, AfterAMissingLastFileSaveWritesToItAgain) {
    const std::string gone = dir / "gone.dvcl";
    WriteSettings(gone, 0);
    MainWindow& window = Start();
    AddRoot(window, "TObject");
    Pick(window, commands::SaveFile);
    ExpectOnlyNotice("保存成功！");
    EXPECT_EQ(TreeOutline(window.tree()), OutlineOfTreeFile(ReadFile(gone)));
}

TEST_F(MainWindowTest, ExitWritesPathAndSelectedIndex) {
    std::vector<std::pair<int, std::string>> records;
    // The depths run 0, 1, 2, 0, 1, 2 and so on, which makes five roots with a chain of two below
    // each. Node 12 is therefore T12, a root in the middle of the file.
    for (int i = 0; i < 15; ++i) records.push_back({i % 3, "T" + std::to_string(i)});
    const std::string tree = WriteTree("big.dvcl", records);
    WriteFile(IniPath(), "[mine]\nkeep=1\n[lastfile]\nLastPathSave=" + tree +
                             "\n[lastsel]\nselindex=0\n[after]\nalso=2\n");
    MainWindow& window = Start();
    ASSERT_EQ(15, window.tree().NodeCount());
    // Moves the view's current row and not the tree's selection directly, so the test also covers
    // the way from the view to what is stored.
    window.treeView()->setCurrentIndex(window.model().indexOf(window.tree().NodeAt(12)));

    window.close();
    EXPECT_EQ(tree, IniValue("lastfile", "LastPathSave"));
    EXPECT_EQ("12", IniValue("lastsel", "selindex"));
    // Sections the program does not know, before and after its own, must come through the rewrite
    // unchanged.
    EXPECT_EQ("1", IniValue("mine", "keep"));
    EXPECT_EQ("2", IniValue("after", "also"));
    EXPECT_TRUE(dialogs->Messages.empty());
}

// With no node there is no index to store, so the old 7 stays, while the path is still updated to
// the file just created.
TEST_F(MainWindowTest, ExitWithAnEmptyTreeKeepsTheStoredIndex) {
    WriteFile(IniPath(), "[lastsel]\nselindex=7\n[mine]\nkeep=1\n");
    MainWindow& window = Start();
    const std::string created = dir / "new.dvcl";
    dialogs->FileAnswers = {Q(created)};
    Pick(window, commands::NewFile);
    ASSERT_EQ(created, CurrentFile());

    window.close();
    EXPECT_EQ(created, IniValue("lastfile", "LastPathSave"));
    EXPECT_EQ("7", IniValue("lastsel", "selindex"));
    EXPECT_EQ("1", IniValue("mine", "keep"));
}

TEST_F(MainWindowTest, ExitShowsSettingsThatCannotBeWritten) {
    // A folder in place of the settings file makes writing fail for any user; removing write
    // permission would not stop a test run as root.
    std::filesystem::create_directory(IniPath());
    MainWindow& window = Start();
    window.close();
    ExpectOnlyException(Q("Unable to write to " + IniPath() + "."));
    // The failed write must leave what was there in place.
    EXPECT_TRUE(std::filesystem::is_directory(IniPath()));
}

// The window opens where it was left, when that fits a screen; the first
// start keeps the window's own place.
TEST_F(MainWindowTest, TheWindowReopensWhereItWasLeftWhenThatFitsAScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed relative to the available area, so it lies on the screen whatever the position of
    // panels or the screen itself, provided there is room for 300 by 400.
    const QRect fits(screen.left() + 10, screen.top() + 20, 300, 400);
    // A null rectangle means that the place is not compared, as for the maximized window. In the
    // "far past" case left plus width is 4294966000, beyond the largest int of 2147483647, so a
    // sum that wraps round must not make the place look acceptable.
    const struct {
        const char* label;
        std::string keys;
        QRect expected;
        bool maximized;
    } cases[] = {
        {"first start", "", QRect(296, 111, 267, 375), false},
        {"left on screen",
         "[window]\nLeft=" + std::to_string(fits.left()) + "\nTop=" + std::to_string(fits.top()) +
             "\nWidth=300\nHeight=400\nMaximized=0\n",
         fits, false},
        {"left off every screen",
         "[window]\nLeft=" + std::to_string(screen.right() + 100) +
             "\nTop=0\nWidth=300\nHeight=400\n",
         QRect(296, 111, 267, 375), false},
        {"far past any screen",
         "[window]\nLeft=2147483000\nTop=2147483000\nWidth=2147483000\nHeight=2147483000\n",
         QRect(296, 111, 267, 375), false},
        {"maximized", "[window]\nMaximized=1\n", QRect(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(IniPath(), c.keys);
        MainWindow& window = Start();
        if (!c.expected.isNull()) {
            // The first place is the frame's; a remembered one, the window's inside.
            EXPECT_EQ(c.expected,
                      c.expected == fits ? window.geometry() : QRect(window.pos(), window.size()));
        }
        // Checked in every case, so a place that is rejected must not leave the window maximized
        // either.
        EXPECT_EQ(c.maximized, window.isMaximized());
        window.close();
    }

    // Starts again without a remembered place, so the values found after closing come from
    // setGeometry and not from the last case.
    WriteFile(IniPath(), "");
    MainWindow& window = Start();
    window.setGeometry(fits);
    window.close();
    const core::IniFile settings(IniPath());
    const std::map<std::string, int> written = {{"Left", fits.left()},
                                                {"Top", fits.top()},
                                                {"Width", 300},
                                                {"Height", 400},
                                                {"Maximized", 0}};
    // The default of -1 differs from all expected values, so a key that was not written cannot
    // pass for one that was.
    for (const auto& [key, value] : written) {
        EXPECT_EQ(value, settings.ReadInteger("window", key, -1)) << key;
    }
}

TEST_F(MainWindowTest, ExitCommandClosesTheWindowAndWritesSettings) {
    MainWindow& window = Start();
    Pick(window, commands::Exit);
    EXPECT_FALSE(window.isVisible());
    // An empty value and not "<missing>": the key was written, which shows that leaving through
    // the menu takes the same route as closing the window.
    EXPECT_EQ("", IniValue("lastfile", "LastPathSave"));
}

// The command is hidden in the menu yet can still be run. Qt hides a window when its flags change,
// so after each toggle the test makes sure that it was shown again.
TEST_F(MainWindowTest, HiddenCommandTogglesStayingOnTop) {
    MainWindow& window = Start();
    Pick(window, commands::AlwaysOnTop);
    EXPECT_TRUE(window.command(commands::AlwaysOnTop)->isChecked());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
    Pick(window, commands::AlwaysOnTop);
    EXPECT_FALSE(window.command(commands::AlwaysOnTop)->isChecked());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
}

// --- File commands ----------------------------------------------------------

TEST(AddDefaultExtTest, CompletesOnlyNamesWithoutExtension) {
    // Blanks around the name are dropped first. A dot counts only in the last part of the path, so
    // "/a.b/vcl" is completed, but even a trailing or leading dot there counts as an extension. A
    // name that is empty after trimming stays empty rather than becoming ".dvcl".
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"vcl", "vcl.dvcl"},
        {"vcl.bak", "vcl.bak"},
        {"  vcl  ", "vcl.dvcl"},
        {"\t vcl.bak \n", "vcl.bak"},
        {"", ""},
        {"   ", ""},
        {"/a.b/vcl", "/a.b/vcl.dvcl"},
        {"/a.b/vcl.x", "/a.b/vcl.x"},
        {"vcl.", "vcl."},
        {".hidden", ".hidden"},
        {"中文", "中文.dvcl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Q(c.expected), MainWindow::withDefaultExtension(Q(c.name), "dvcl")) << c.name;
}

// Nodes no file holds yet are shown as unsaved work.
TEST_F(MainWindowTest, ATreeWithoutAFileIsTitledUnnamedOnceItHasNodes) {
    MainWindow& window = Start();
    // The plain title while there is neither a file nor a node.
    EXPECT_EQ("Orvessa", window.windowTitle());
    // Goes through the command and not the AddRoot helper, so that the history has a step for Undo
    // to take back.
    Pick(window, commands::AddRoot);
    // "[*]" is Qt's placeholder for the modified mark; windowTitle() returns it as it stands, and
    // isWindowModified() tells whether the mark is shown.
    EXPECT_EQ(Q("未命名[*] - Orvessa"), window.windowTitle());
    EXPECT_TRUE(window.isWindowModified());
    Pick(window, commands::Undo);
    EXPECT_EQ("Orvessa", window.windowTitle());
}

TEST_F(MainWindowTest, NewCreatesAnEmptyCurrentFileAndKeepsTheTree) {
    MainWindow& window = Start();
    AddRoot(window, "TObject");
    const std::string before = TreeOutline(window.tree());
    WriteFile(dir / "old.dvcl", "old bytes");

    // The first name lacks an extension and gets one; the second names a file that already has
    // contents, which must be gone afterwards.
    struct Case {
        std::string typed;
        std::string created;
    } cases[] = {
        {dir / "vcl", dir / "vcl.dvcl"}, {dir / "old.dvcl", dir / "old.dvcl"},  // replaced
    };
    for (const Case& c : cases) {
        // The checks below count dialogs and messages, so those of the case before have to go
        // first.
        dialogs->Messages.clear();
        dialogs->Files.clear();
        dialogs->FileAnswers = {Q(c.typed)};
        Pick(window, commands::NewFile);
        ASSERT_EQ(1u, dialogs->Files.size());
        EXPECT_TRUE(dialogs->Files[0].Save);
        EXPECT_EQ(kTreeFilter, dialogs->Files[0].Filter);
        EXPECT_EQ("dvcl", dialogs->Files[0].DefaultSuffix);
        EXPECT_EQ("", ReadFile(c.created)) << c.created;
        EXPECT_TRUE(std::filesystem::exists(c.created)) << c.created;
        EXPECT_EQ(c.created, CurrentFile());
        ExpectOnlyNotice("新建完毕！");
        // New empties the file but not the window: the nodes on screen remain and wait to be saved
        // into it.
        EXPECT_EQ(before, TreeOutline(window.tree()));
    }

    // Save fills the new file with the tree on screen.
    dialogs->Messages.clear();
    Pick(window, commands::SaveFile);
    ExpectOnlyNotice("保存成功！");
    // The last case made old.dvcl current, so this is where the save has to land.
    EXPECT_EQ(before, OutlineOfTreeFile(ReadFile(dir / "old.dvcl")));
}

TEST_F(MainWindowTest, NewCancelledOrFailingChangesNothing) {
    const std::string current = WriteTree("current.dvcl");
    WriteSettings(current, 0);
    MainWindow& window = Start();

    // The two ways of giving no name: nullopt is a cancelled dialog, an empty string an accepted
    // one with nothing typed. Both must end the command silently.
    dialogs->FileAnswers = {std::nullopt, QString()};
    Pick(window, commands::NewFile);
    Pick(window, commands::NewFile);
    EXPECT_TRUE(dialogs->Messages.empty());
    EXPECT_EQ(current, CurrentFile());

    // Given without an extension, so the message also shows that the name is completed before the
    // file is created.
    const std::string unreachable = dir / "no-such-folder/x";
    dialogs->FileAnswers = {Q(unreachable)};
    Pick(window, commands::NewFile);
    ExpectOnlyException(Q("Cannot create file " + unreachable + ".dvcl."));
    EXPECT_EQ(current, CurrentFile());
    // The two entries are current.dvcl and the settings file; a failed New leaves no partial file.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

// The first answer names a file that does not exist, so nothing becomes current, but its folder is
// remembered and offered next. Once a file is open, its own folder is offered, to an export dialog
// too.
TEST_F(MainWindowTest, FileDialogsOpenInTheCurrentFilesFolderElseTheLastOneUsed) {
    std::filesystem::create_directory(dir / "picked");
    MainWindow& window = Start();
    dialogs->FileAnswers = {Q(dir / "picked/missing.dvcl"), std::nullopt};
    Pick(window, commands::OpenFile);
    Pick(window, commands::OpenFile);
    ASSERT_EQ(2u, dialogs->Files.size());
    EXPECT_EQ("", dialogs->Files[0].Folder);  // the dialog's own choice
    EXPECT_EQ(Q(dir / "picked"), dialogs->Files[1].Folder);

    const std::string current = WriteTree("current.dvcl");
    dialogs->FileAnswers = {Q(current), std::nullopt};
    Pick(window, commands::OpenFile);
    Pick(window, commands::ExportAsIndentedText);
    ASSERT_EQ(4u, dialogs->Files.size());
    EXPECT_EQ(Q(dir.Path().string()), dialogs->Files[3].Folder);
}

TEST_F(MainWindowTest, OpenLoadsAnExistingFileSilently) {
    const std::string other = WriteTree("other.dvcl");
    MainWindow& window = Start();
    AddRoot(window, "Unsaved");
    const std::string before = TreeOutline(window.tree());

    // Cancel, an empty name and a missing file leave everything as it was.
    dialogs->FileAnswers = {std::nullopt, QString(), Q(dir / "missing.dvcl"), Q(dir / "other")};
    for (int i = 0; i < 4; ++i) Pick(window, commands::OpenFile);
    EXPECT_EQ(before, TreeOutline(window.tree()));
    EXPECT_EQ("", CurrentFile());

    // Blanks around the name are trimmed, and CurrentFile holds the trimmed path.
    dialogs->FileAnswers = {Q("  " + other + " ")};
    Pick(window, commands::OpenFile);
    EXPECT_EQ(kRecordsOutline, TreeOutline(window.tree()));
    EXPECT_EQ(other, CurrentFile());
    EXPECT_TRUE(dialogs->Messages.empty());
    // Covers the four fruitless attempts as well as the successful one.
    for (const AskedFile& asked : dialogs->Files) {
        EXPECT_FALSE(asked.Save);
        EXPECT_EQ(kTreeFilter, asked.Filter);
    }
}

// What had the keyboard showed the old tree: the new one takes it.
TEST_F(MainWindowTest, OpenGivesTheKeyboardToTheNewTree) {
    const std::string other = WriteTree("other.dvcl");
    MainWindow& window = StartActive();
    window.unitNameEdit()->setFocus();
    ASSERT_TRUE(window.unitNameEdit()->hasFocus());
    dialogs->FileAnswers = {Q(other)};
    Pick(window, commands::OpenFile);
    EXPECT_EQ(other, CurrentFile());
    // The widget of the window that has the keyboard whenever the window has it.
    EXPECT_EQ(window.treeView(), window.focusWidget());
}

TEST_F(MainWindowTest, SaveWritesTheTreeToTheCurrentFile) {
    const std::string current = WriteTree("current.dvcl");
    WriteSettings(current, 0);
    MainWindow& window = Start();
    AddRoot(window, "Added");
    Pick(window, commands::SaveFile);
    ExpectOnlyNotice("保存成功！");
    EXPECT_EQ(TreeOutline(window.tree()), OutlineOfTreeFile(ReadFile(current)));
    // Proves that the file really changed, so the equality above does not rest on the tree having
    // gone back to its old contents.
    EXPECT_NE(kRecordsOutline, OutlineOfTreeFile(ReadFile(current)));
}

TEST_F(MainWindowTest, FailingSaveShowsOnlyTheErrorAndTouchesNothing) {
    const std::string current = WriteTree("current.dvcl");
    // The parent folder does not exist, so creating the file fails at once, unlike the full device
    // below, where the file opens and writing to it fails.
    const std::string unreachable = dir / "no-such-folder/x.dvcl";
    const std::string folder = dir / "folder.dvcl";
    std::filesystem::create_directory(folder);
    // Writes to the device fail for want of space, in the compressing thread.
    const std::string full = dir / "full.dvcl";
    // The Linux device /dev/full accepts an open but answers each write with "no space left". The
    // link gives it a name in the test folder.
    std::filesystem::create_symlink("/dev/full", full);
    // For Save the failing path is already the current file; for Save As a good file is current
    // and must stay so. In the first two cases the named file is missing at start-up, which is
    // silent, so the error of the save is the one message.
    struct Case {
        const char* label;
        std::string currentFile;
        std::optional<std::string> saveAsName;  // none: Save
        std::string message;
    } cases[] = {
        {"save, never named", "", std::nullopt, "Cannot create file "},
        {"save, folder gone", unreachable, std::nullopt, "Cannot create file " + unreachable + "."},
        {"save as, folder gone", current, unreachable, "Cannot create file " + unreachable + "."},
        {"save as, a folder", current, folder, "Cannot create file " + folder + "."},
        {"save as, the disk full", current, full, "Stream write error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteSettings(c.currentFile, 0);
        MainWindow& window = Start();
        AddRoot(window, "Unsaved");
        const std::string tree = TreeOutline(window.tree());
        if (c.saveAsName) {
            dialogs->FileAnswers = {Q(*c.saveAsName)};
            Pick(window, commands::SaveFileAs);
        } else {
            Pick(window, commands::SaveFile);
        }
        ExpectOnlyException(Q(c.message));
        EXPECT_EQ(c.currentFile, CurrentFile());
        EXPECT_EQ(tree, TreeOutline(window.tree()));
        // current.dvcl must keep its five records in every case, also when it is the current file
        // and the save went elsewhere.
        EXPECT_EQ(kRecordsOutline, OutlineOfTreeFile(ReadFile(current)));
        // Failing must undo the state of a running save too: a progress window left open would
        // keep blocking the main window.
        EXPECT_FALSE(window.progressWindow().isVisible());
        EXPECT_EQ(nullptr, QApplication::activeModalWidget());
        EXPECT_FALSE(std::filesystem::exists(unreachable));
        // Nothing is left behind: the tree file, the folder, the link and the settings.
        EXPECT_EQ(4, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
        window.close();
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    // Needs the widget that is really painted: for a tree view that is its viewport, since a
    // scroll area paints there and not on itself.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        // False passes the event on, so the widget still paints; true would swallow the event it
        // is meant to count.
        return false;
    }
};

// The save goes to a pipe that only a timer on the window's thread drains, and
// the compressed tree is more than a pipe holds: the save can end only if the
// window's event loop runs while the tree is compressed and written.
TEST_F(MainWindowTest, WhileSaveCompressesTheWindowPaintsButTakesNoInput) {
    // The names must compress badly, or the file would fit into the pipe. The unsigned product
    // wraps at 2 to the power of 32, which scatters the digits: 1 gives T2654435761 and 2 gives
    // T1013904226.
    std::vector<std::pair<int, std::string>> records;
    for (unsigned i = 0; i < 30000; ++i)
        records.push_back({static_cast<int>(i % 4), "T" + std::to_string(i * 2654435761u)});
    WriteSettings(WriteTree("big.dvcl", records), 0);
    const std::string pipe = dir / "pipe.dvcl";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    // The reading end is opened before the save, because opening a pipe for writing waits for a
    // reader. O_NONBLOCK lets this open return without a writer, and keeps later reads from
    // stalling the window's thread.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    MainWindow& window = StartActive();
    ProgressWindow& progress = window.progressWindow();
    PaintCounter treePaints(window.treeView()->viewport());
    // Watches Save, while the save under test is started with Save As, so any trigger counted here
    // comes from the Ctrl+S sent during it.
    QSignalSpy saves(window.command(commands::SaveFile), &QAction::triggered);

    std::string written;
    // Takes what the pipe holds at the moment: the loop ends on -1 when the pipe is empty and on 0
    // when no writer has it open.
    auto drain = [&] {
        char buffer[1 << 16];
        for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
            written.append(buffer, static_cast<std::size_t>(got));
    };
    // The watcher's steps. While AwaitingPaint the pipe is not drained, so the save is held up
    // until the tree view has painted; before and after that each tick empties it.
    enum { BeforeCompressing, AwaitingPaint, Draining } phase = BeforeCompressing;
    int paintsBefore = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Runs once, at the first tick on which the bar shows the busy state, since the phase
        // moves on at the end of the block.
        if (phase == BeforeCompressing && progress.percentBar()->busy()) {
            EXPECT_TRUE(progress.isVisible());
            const QCursor* cursor = QApplication::overrideCursor();
            EXPECT_TRUE(cursor && cursor->shape() == Qt::WaitCursor);
            // Keys the user presses do not reach the window under it, nor
            // does closing it.
            QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
            // close() returns false when the window refuses; closing now would take the tree away
            // from the thread that is compressing it.
            EXPECT_FALSE(window.close());
            // The count is taken before the repaint is requested, so just a paint that comes later
            // moves the phase on.
            paintsBefore = treePaints.Paints;
            window.treeView()->viewport()->update();
            phase = AwaitingPaint;
        } else if (phase == AwaitingPaint && treePaints.Paints > paintsBefore) {
            phase = Draining;
        }
        // Also drains in the tick that has just seen the paint, because the phase was changed
        // above.
        if (phase != AwaitingPaint) drain();
    });
    watcher.start(1);
    // Should the window's loop stand still, this drains the pipe instead, so
    // that the test fails rather than hangs.
    std::atomic<bool> saved{false};
    std::atomic<bool> rescued{false};
    // Waits up to 600 times 50 ms, about 30 seconds, for the save to end. After that it reads the
    // pipe until the writer closes it, which frees a save stuck on a full pipe; the data is thrown
    // away, as the test has failed by then.
    std::thread rescuer([&] {
        for (int i = 0; i < 600 && !saved; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (saved) return;
        rescued = true;
        char buffer[1 << 16];
        while (read(reader, buffer, sizeof buffer) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    dialogs->FileAnswers = {Q(pipe)};
    // Returns when the save has ended; until then the watcher runs from the event loop inside this
    // call.
    Pick(window, commands::SaveFileAs);
    saved = true;
    // Joined before any ASSERT can leave the test, since destroying a running std::thread ends the
    // program, and before the reader is closed, which the thread may still be using.
    rescuer.join();
    watcher.stop();
    // Fetches what was written after the last tick. The bytes stay in the pipe as long as its
    // reading end is open.
    drain();
    close(reader);

    ASSERT_FALSE(rescued) << "the window's event loop stood still during the save";
    EXPECT_EQ(Draining, phase) << "the tree view was not repainted during the save";
    EXPECT_EQ(0, saves.count()) << "Ctrl+S reached the window during the save";
    ExpectOnlyNotice("保存成功！");
    // Guards the test's premise: a file of at most 65536 bytes could fit into the pipe and be
    // saved without the event loop running.
    EXPECT_GT(written.size(), 1u << 16) << "the compressed tree must be more than a pipe holds";
    core::NoProgress direct;
    EXPECT_EQ(core::EncodeTreeFile(window.tree(), direct), written) << "the bytes of a save inline";
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(MainWindowTest, SaveAsCompletesTheNameAndMakesItCurrent) {
    // The second name keeps its own extension. The third is trimmed before it is completed; the
    // other way round the extension would follow the blanks.
    struct Case {
        std::string typed;
        std::string written;
    } cases[] = {
        {dir / "vcl", dir / "vcl.dvcl"},
        {dir / "vcl.bak", dir / "vcl.bak"},
        {"  " + (dir / "blank") + "  ", dir / "blank.dvcl"},
    };
    MainWindow& window = Start();
    AddRoot(window, "TObject");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs->Messages.clear();
        dialogs->Files.clear();
        dialogs->FileAnswers = {Q(c.typed)};
        Pick(window, commands::SaveFileAs);
        ASSERT_EQ(1u, dialogs->Files.size());
        EXPECT_TRUE(dialogs->Files[0].Save);
        EXPECT_EQ(kTreeFilter, dialogs->Files[0].Filter);
        EXPECT_EQ("dvcl", dialogs->Files[0].DefaultSuffix);
        ExpectOnlyNotice("保存成功！");
        EXPECT_EQ(TreeOutline(window.tree()), OutlineOfTreeFile(ReadFile(c.written)));
        EXPECT_EQ(c.written, CurrentFile());
    }

    dialogs->Messages.clear();
    // A cancelled dialog and an empty name each leave the last saved file current, here
    // blank.dvcl.
    dialogs->FileAnswers = {std::nullopt, QString()};
    Pick(window, commands::SaveFileAs);
    Pick(window, commands::SaveFileAs);
    EXPECT_TRUE(dialogs->Messages.empty());
    EXPECT_EQ(dir / "blank.dvcl", CurrentFile());
}

TEST_F(MainWindowTest, RefreshReloadsTheCurrentFile) {
    const std::string current = WriteTree("current.dvcl");
    WriteSettings(current, 0);
    MainWindow& window = Start();
    AddRoot(window, "Unsaved");

    // Throws away the unsaved node without asking: the success notice is the one message.
    Pick(window, commands::ReloadFile);
    ExpectOnlyNotice("刷新成功！");
    EXPECT_EQ(kRecordsOutline, TreeOutline(window.tree()));

    // A file that has disappeared is an error, and the tree on screen stays.
    AddRoot(window, "Unsaved");
    const std::string before = TreeOutline(window.tree());
    std::filesystem::remove(current);
    dialogs->Messages.clear();
    Pick(window, commands::ReloadFile);
    ExpectOnlyException(Q("Cannot open file " + current + "."));
    EXPECT_EQ(before, TreeOutline(window.tree()));
    EXPECT_EQ(current, CurrentFile());
}

// A file whose block of whole names cannot be read opens with the records'
// names, and the user is told once the tree is loaded, however it was loaded.
TEST_F(MainWindowTest, ALoadThatCannotReadTheWholeNamesSaysSoOnce) {
    // 26 characters, more than the record keeps. Without the block of whole names the first 16 are
    // left, "Vcl.Controls.Ext", which is what the damaged cases expect.
    const std::string wholeUnit = "Vcl.Controls.Extended.Unit";
    core::ClassTree tree = BuildTree("TObject\tSystem\n   TControl\tControls\n");
    tree.SetUnitName(Find(tree, "TControl"), wholeUnit);
    const std::string intact = dir / "intact.dvcl", damaged = dir / "damaged.dvcl";
    // A file state used for this save alone; no window shares it.
    core::FileState saved;
    core::NoProgress progress;
    core::SaveTreeFile(tree, saved, intact, progress);
    std::string bytes = ReadFile(intact);
    // A byte of the block's table, which is compressed just before the trailer.
    bytes[bytes.size() - core::kExtensionTrailerSize - 2] ^= 0x55;
    WriteFile(damaged, bytes);

    // The three ways into a load. Open starts without settings, so that the file is read by the
    // command and not already at start-up.
    enum class Load { Open, StartUp, Refresh };
    const QString notice = Q("文件中的长名称和声明位置无法读取，树中显示记录里保存的名称。");
    const struct {
        const char* label;
        std::string file;
        Load load;
        std::vector<QString> messages;
        std::string unit;
    } cases[] = {
        {"an intact file", intact, Load::Open, {}, wholeUnit},
        {"opened", damaged, Load::Open, {notice}, wholeUnit.substr(0, 16)},
        {"at start-up", damaged, Load::StartUp, {notice}, wholeUnit.substr(0, 16)},
        {"refreshed", damaged, Load::Refresh, {notice, Q("刷新成功！")}, wholeUnit.substr(0, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(IniPath());
        if (c.load != Load::Open) WriteSettings(c.file, 0);
        MainWindow& window = Create();
        // When the notice appears, both nodes must already be in the tree: the user is told about
        // a tree that can be seen.
        dialogs->OnMessage = [&] { EXPECT_EQ(2, window.tree().NodeCount()) << "before the load"; };
        window.show();
        QCoreApplication::processEvents();
        if (c.load == Load::Open) {
            dialogs->FileAnswers = {Q(c.file)};
            Pick(window, commands::OpenFile);
        } else if (c.load == Load::Refresh) {
            // Start-up has read the same damaged file and given its notice; dropping that leaves
            // just the messages of the reload, the notice first and the success second.
            dialogs->Messages.clear();
            Pick(window, commands::ReloadFile);
        }
        EXPECT_EQ(c.messages, dialogs->MessageTexts());
        for (const AskedMessage& m : dialogs->Messages)
            EXPECT_EQ(QMessageBox::Information, m.Style.icon);
        EXPECT_EQ("TObject\tSystem\n   TControl\t" + c.unit + "\n", TreeOutline(window.tree()));
        // Asks the node itself as well as the outline, so the shortened name is what the tree
        // holds and not a matter of display.
        EXPECT_EQ(c.unit, Node(window, "TControl")->UnitName());
        EXPECT_EQ(c.file, CurrentFile());
        window.close();
    }
}

// --- Feedback -----------------------------------------------------------------

// Each of these can take seconds at a million nodes: the busy cursor is up
// whenever the tree or its view changes under them (the fixture checks that
// no dialog is asked under it).
TEST_F(MainWindowTest, LongCommandsShowTheBusyCursorWhileTheyWork) {
    WriteSettings(WriteTree("t.dvcl"), 0);
    MainWindow& window = Start();
    int changes = 0;
    int busyChanges = 0;
    // Counts each change, and separately those made under the wait cursor. The two numbers agree
    // only if no change slipped outside it.
    auto probe = [&] {
        ++changes;
        const QCursor* cursor = QApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor) ++busyChanges;
    };
    ClassTreeModel& model = window.model();
    QObject::connect(&model, &ClassTreeModel::expandedStatesChanged, probe);
    QObject::connect(&model, &ClassTreeModel::selectedNodeChanged, probe);
    // The "about to" signals come before the rows change, so the cursor must be up before the work
    // begins and not just at its end.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, probe);
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, probe);

    // The order matters, as each command needs the state left by the one before: collapsing needs
    // expanded nodes, Delete takes the TComponent that Find Next selected, and Undo and Redo act
    // on that deletion. Although the array shares its name with the namespace, commands:: still
    // finds the namespace, because variables are ignored in front of "::".
    const char* commands[][2] = {
        {"expand all", commands::ExpandAll},
        {"collapse all", commands::CollapseAll},
        {"expand current", commands::ExpandCurrent},
        {"find", commands::Find},
        {"find next", commands::FindNext},
        {"delete", commands::Delete},
        {"undo", commands::Undo},
        {"redo", commands::Redo},
    };
    dialogs->InputAnswers = {Q("n")};  // TPersistent, then TComponent
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    for (const auto& [label, id] : commands) {
        changes = busyChanges = 0;
        Pick(window, id);
        // Without this a command that changed nothing would pass, as zero equals zero in the next
        // check.
        EXPECT_GT(changes, 0) << label;
        EXPECT_EQ(changes, busyChanges) << label;
    }
    EXPECT_EQ(std::vector<QString>{Q("确实要删除吗？")}, dialogs->MessageTexts());
    // Redo was the last command, so the deletion is in force again.
    EXPECT_EQ(std::string::npos, TreeOutline(window.tree()).find("TComponent")) << "deleted again";
}

}  // namespace
