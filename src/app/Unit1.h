#pragma once

#include <QMainWindow>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "ClassTree.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "UndoHistory.h"
#include "UnitPubVar1.h"

class ClassTreeModel;
class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class QTreeView;
class Tfrmprogress;

// The main window: the class tree, the unit name editor under it, and the
// menu through which every command is reached.
class Tfrmmain : public QMainWindow {
    Q_OBJECT

  public:
    // `dialogs`: who answers the window's questions (the real dialogs when
    // null). `iniFileName`: the settings file (beside the executable when empty).
    explicit Tfrmmain(std::unique_ptr<TDialogs> dialogs = nullptr, QString iniFileName = {});
    ~Tfrmmain() override;

    core::ClassTree& Tree() { return m_tree; }
    TPubVar& PubVar() { return m_pubVar; }
    TDialogs& Dialogs() { return *m_dialogs; }
    ClassTreeModel& Model() { return *m_model; }

    // The trimmed name, with "." and ext appended when it has no extension.
    static QString AddDefaultExt(const QString& fileName, const QString& ext);

    void LoadTreeFile(const std::string& fileName);
    void SaveTreeFile(const std::string& fileName);
    // Enables the commands that need nodes exactly when the tree has some.
    void RefreshMenus();
    // Runs a command; an exception escaping it ends it and is shown to the user.
    template <typename Command>
    void RunCommand(Command command) {
        try {
            command();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }
    // The application's exception display.
    void ShowException(const std::exception& e);

    QWidget* Panel3;
    QWidget* Panel1;
    QTreeView* tv1;
    QSplitter* Splitter1;
    QWidget* Panel2;
    QPlainTextEdit* edit1;
    QToolButton* Button5;
    Tfrmprogress* frmprogress;

    QMenuBar* MainMenu1;
    QMenu* N1;
    QAction *N2, *N3, *N4, *N5, *N25, *N26, *N34, *N35, *N6, *N7;
    QMenu* N11;
    QAction *N36, *N37, *N38;
    QAction *N12, *N13, *N24, *N23, *N14, *N15, *N19, *N20, *N22, *N27, *N28, *N29, *N30, *N31,
        *N32, *N33;
    QMenu* N8;
    QMenu* N9;
    QAction *N16, *N21, *N10;
    QMenu* N17;
    QAction* N18;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void CreateComponents();
    void CreateMenus();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption,
                     const QKeySequence& shortcut = {});
    QAction* AddSeparator(QMenu* menu, const char* name);
    void ConnectCommands();
    void FollowTreeExpansion(core::TTreeNode* node, bool wholeBranch);
    void FollowTreeSelection(core::TTreeNode* node);
    // Names the next step to undo and to redo, and enables them when there is one.
    void RefreshUndoItems();
    // Ctrl+Y in a text editor redoes its typing; false for any other key or focus.
    bool RedoTyping(QKeyEvent* key);
    // Appends a node under `parent` (a root when null), selects it and starts
    // editing its caption; `label` names the step.
    void AddNode(core::TTreeNode* parent, const char* label);
    void EditText(core::TTreeNode* node);

    void FormShow();
    void FormDestroy();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N26Click();
    void N35Click();
    void N36Click();
    void N37Click();
    void N12Click();
    void N13Click();
    void N24Click();
    void N14Click();
    void N15Click();
    void N20Click();
    void N22Click();
    void N28Click();
    void N29Click();
    void N30Click();
    void N31Click();
    void N33Click();
    void N16Click();
    void N21Click();
    void N10Click();
    void N18Click();
    // Asks for an export file name; nothing when the export should not run.
    std::optional<std::string> AskExportFileName(const char* utf8Filter, const QString& ext);
    void tv1Change(core::TTreeNode* node);
    void tv1DragDrop(const QPoint& point);
    void Button5Click();

    core::ClassTree m_tree;
    core::UndoHistory m_history;
    TPubVar m_pubVar;
    std::unique_ptr<TDialogs> m_dialogs;
    QString m_iniFileName;
    std::unique_ptr<core::TIniFile> IniFile;
    ClassTreeModel* m_model;
    bool m_shown = false;
    bool m_destroyed = false;
};
