#pragma once

#include <QFileInfo>
#include <QMainWindow>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ClassTreeView.h"
#include "Dialogs.h"
#include "core/BranchExport.h"
#include "core/ClassTree.h"
#include "core/IniFile.h"
#include "core/Search.h"
#include "core/Settings.h"
#include "core/TreeFile.h"
#include "core/UndoHistory.h"

class ClassTreeModel;
class DiagramWindow;
class ImportReportWindow;
class LocatorPanel;
class ProgressWindow;
class QAction;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// The main window: the class tree, the unit name editor under it, and the
// menu through which every command is reached.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // `dialogs`: who answers the window's questions (the real dialogs when
    // null). `startFiles`: where the session is kept and, for an installed
    // program, the starter tree. `fileToOpen`: a tree file to open once shown
    // in place of the last one.
    MainWindow(std::unique_ptr<Dialogs> dialogs, core::StartFiles startFiles,
               std::string fileToOpen = {});
    ~MainWindow() override;

    core::ClassTree& tree() { return m_tree; }
    ClassTreeModel& model() { return *m_model; }
    core::FileState& fileState() { return m_fileState; }
    const core::CaptionSearch& search() const { return m_search; }
    ClassTreeView* treeView() const { return m_treeView; }
    QPlainTextEdit* unitNameEdit() const { return m_unitNameEdit; }
    QToolButton* storeUnitButton() const { return m_storeUnitButton; }
    ProgressWindow& progressWindow() const { return *m_progressWindow; }
    ImportReportWindow& importReport() const { return *m_importReport; }
    // The inheritance diagram's window; null until first asked for.
    DiagramWindow* diagramWindow() const { return m_diagramWindow; }
    // The locator's panel beside the tree; null until first asked for.
    LocatorPanel* locator() const { return m_locator; }
    // The menu command whose id (its objectName) is given; null when none.
    QAction* command(const char* id) const;

    // The trimmed name, with "." and the extension appended when it has none.
    static QString withDefaultExtension(const QString& fileName, const QString& extension);

    void loadTreeFile(const std::string& fileName);

    // A row of the menu: a command, or a separator when its caption is "-".
    struct Command {
        const char* id;       // objectName, a stable handle (CommandIds.h)
        const char* menu;     // id of the menu that holds it
        const char* caption;  // UTF-8; a command that edits the tree names its undo step by it
        const char* shortcut = "";  // in QKeySequence's portable text; empty for none
        void (MainWindow::*handler)() = nullptr;
        bool needsNodes = false;  // enabled only while the tree has nodes
        // Enabled only while a class is selected.
        bool needsSelection = false;
        // Enabled only while the selected class knows where it is declared.
        bool needsLocation = false;
        bool hidden = false;
    };
    // Every row of the menu, in the order shown; the tests walk it to reach every command.
    static std::span<const Command> commandTable();

  protected:
    // showEvent and closeEvent begin and end the session (MainWindowSession.cpp).
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // How big the window first opens, until the settings remember a size of its own.
    static constexpr QSize kFirstSize{267, 375};

    // The caption a command has in the table, UTF-8.
    static const char* tableCaption(std::string_view id);

    // --- The window, its widgets and menus (MainWindow.cpp) ---
    void createWidgets();
    void createMenus();
    void connectTreeView();
    void followExpansion(core::TreeNode node, bool wholeBranch);
    void followSelection(core::TreeNode node);
    // The selected class's ancestry, in the status line.
    void showAncestry();
    // The tree's context menu: the node commands and exports, enabled as in the menus.
    void showContextMenu(const QPoint& point);
    // Enables the commands that need nodes exactly when the tree has some,
    // those that need a selected class when one is, and those that need a
    // declaration exactly when the selected class has one.
    void refreshCommands();
    // Names the next step to undo and to redo, and enables them when there is one.
    void refreshUndoCommands();
    // Ctrl+Y in a text editor redoes its typing; false for any other key or focus.
    bool redoTyping(QKeyEvent* key);
    // Runs a command; an exception escaping it ends it and is shown to the
    // user. True when the command ran to its end.
    template <typename Work>
    bool runCommand(Work work) {
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            showException(e);
            return false;
        }
    }
    // The application's exception display; `prefix` goes before the message.
    void showException(const std::exception& e, const QString& prefix = {});
    // Shows one of the window's own messages, in an information box.
    void say(const char* utf8Text, const char* utf8Caption = "^^");
    void toggleAlwaysOnTop();
    void exitProgram();
    void showAbout();

    // --- Tree files and branch exports (MainWindowFiles.cpp) ---
    // What the save dialog of one of the three exports offers, and what it writes.
    struct ExportFormat {
        const char* filter;  // UTF-8, "description|pattern"
        const char* extension;
        core::BranchFormat branchFormat;
    };
    // False when the user chose not to overwrite a file another program changed.
    bool saveTreeFile(const std::string& fileName);
    // Whether the tree on screen may be replaced or closed: a modified tree
    // is saved first when the user says so; false when the user cancels or
    // the save fails.
    bool mayReplaceTree();
    bool saveBeforeLeaving();
    // "vcl.dvcl[*] - Orvessa" with the modified marker, or the program's name
    // alone while no file is current.
    void refreshWindowTitle();
    QFileInfo currentFileInfo() const;
    // File dialogs open in the current file's folder, else the last one used.
    QString fileDialogFolder() const;
    std::optional<QString> rememberFolder(std::optional<QString> name);
    std::optional<QString> askSaveFileName(const QString& filter, const QString& extension);
    std::optional<QString> askOpenFileName(const QString& filter);
    // A tree file's name from the save dialog, completed with the extension;
    // nothing when cancelled.
    std::optional<std::string> askTreeFileName();
    void exportBranch(const ExportFormat& format);
    void newFile();
    void openFile();
    void saveFile();
    void saveFileAs();
    void reloadFile();
    void exportBranchAsIndentedText();
    void exportBranchAsPaths();
    void exportBranchAsHtml();

    // --- The session kept in the settings file (MainWindowSession.cpp) ---
    void restoreSession();
    void openFirstFile();
    // The error of the file given on the command line, named in front: "FILE：MESSAGE".
    void showStartFileError(const std::exception& e);
    void saveSession();
    void restoreWindowPlace();
    void saveWindowPlace();
    // The folder the settings keep as `section`'s LastFolder; empty when none.
    QString lastFolder(const char* section) const;
    void keepLastFolder(const char* section, const QString& folder);
    // A value the settings keep; empty when none, or without a settings file.
    std::string setting(const char* section, const char* key) const;
    void keepSetting(const char* section, const char* key, const std::string& value);

    // --- Node commands and the unit name editor (MainWindowNodes.cpp) ---
    // The unit name button's caption, which also names the step it adds to the history.
    static constexpr char kStoreUnitCaption[] = "更改单元";
    // A caption being typed in place is part of the tree the user sees: it
    // goes in before the tree is saved or may be dropped.
    void commitCaptionEdit();
    // A unit name typed under the tree and left without storing it is the
    // user's too: it goes into the node it was typed for, as a step of its
    // own, when it changes that node's unit name.
    void keepTypedUnitName();
    void commitTypedText();
    std::string typedUnitName() const;
    void showUnitName(core::TreeNode node);
    void storeUnitName();
    void moveNodeTo(const QPoint& point);
    // Appends a node under `parent` (a root when null), selects it and starts
    // editing its caption; the command `commandId` names the step.
    void appendNode(core::TreeNode parent, const char* commandId);
    void editCaption(core::TreeNode node);
    void showSearchOutcome(core::CaptionSearch::Outcome outcome);
    void undo();
    void redo();
    void addRootNode();
    void addChildNode();
    void addSiblingNode();
    void deleteNode();
    void renameNode();
    void find();
    void findNext();
    // A class found, or picked in the diagram, the import report or the
    // locator, becomes the tree's selection, its ancestors expanded, in the
    // middle of the view.
    void goToClass(core::TreeNode node);
    void expandCurrent();
    void collapseCurrent();
    void expandAll();
    void collapseAll();
    void countNodes();

    // --- A class's declaration in the user's editor (MainWindowEditor.cpp) ---
    // Opens the selected class's source file at its line with the editor
    // command the settings keep, else with the desktop's handler for the file.
    void openDeclaration();
    // Asks for the editor command and keeps it; an empty one means the desktop's handler.
    void askEditorCommand();
    // Shows a failure of opening a declaration, which has no exception to show.
    void complain(const QString& text);

    // --- The inheritance diagram of a class (MainWindowDiagram.cpp) ---
    // Opens the diagram window on the selected class, or turns the open one to it.
    void showInheritanceDiagram();
    // Writes the diagram on show to a file the user names, in the format its extension asks for.
    void exportDiagram();

    // --- Finding a class as the user types (MainWindowLocator.cpp) ---
    // Shows the locator beside the tree, its field ready for typing.
    void locateClass();
    // A window as narrow as at first grows to take the locator beside the tree, as screens allow.
    void makeRoomForLocator();
    void giveLocatorItsWidth();
    // The width the open locator takes beside the tree; 0 when it is closed
    // or above or below the tree.
    int locatorShare() const;

    // --- Import from sources (MainWindowImport.cpp) ---
    void importSources();
    // The folder last imported from, else the current file's.
    QString importFolderStart() const;
    // Selects the node a line of the import's report names, if it still stands.
    void selectReportedNode(core::TreeNode node);

    core::ClassTree m_tree;
    core::UndoHistory m_history;
    core::FileState m_fileState;
    core::CaptionSearch m_search;
    std::unique_ptr<Dialogs> m_dialogs;
    core::StartFiles m_startFiles;
    std::string m_fileToOpen;
    QString m_lastFileFolder;
    std::unique_ptr<core::IniFile> m_settings;
    ProgressWindow* m_progressWindow;
    ImportReportWindow* m_importReport;
    // Made on the first request, then shown again for each.
    DiagramWindow* m_diagramWindow = nullptr;
    LocatorPanel* m_locator = nullptr;
    // A window manager resizes the window when it gets to it; only then does
    // the locator take its width, which would otherwise go to the tree.
    bool m_locatorAwaitsRoom = false;
    ClassTreeModel* m_model;

    ClassTreeView* m_treeView;
    QLabel* m_ancestryLine;
    // The node whose unit name the editor shows; none once it leaves the tree.
    core::TreeNode m_unitNameNode;
    QPlainTextEdit* m_unitNameEdit;
    QToolButton* m_storeUnitButton;
    // The actions of the commands that need nodes, a selected class or a declaration.
    std::vector<QAction*> m_nodeCommands;
    std::vector<QAction*> m_locationCommands;
    std::vector<QAction*> m_selectionCommands;
    QAction* m_undoAction;
    QAction* m_redoAction;
    QAction* m_findNextAction;
    QAction* m_alwaysOnTopAction;

    bool m_shown = false;
    bool m_sessionSaved = false;
};
