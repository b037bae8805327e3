#pragma once

// The main window under test: scripted dialogs, a settings file in a
// temporary folder, and commands picked, nodes clicked, captions typed and
// branches dragged as the user does.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/ClassTreeModel.h"
#include "app/CommandIds.h"
#include "app/MainWindow.h"

namespace testing_support {

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Opens every menu on the way to the command, outermost first.
inline void OpenMenusTo(QAction* command) {
    for (QObject* holder : command->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder)) {
            OpenMenusTo(menu->menuAction());
            emit menu->aboutToShow();
        }
}

// Picks a command as the user does: the menus holding it open first.
inline void Pick(QAction* command) {
    OpenMenusTo(command);
    command->trigger();
}

// The same, for the command with this id.
inline void Pick(MainWindow& window, const char* id) {
    QAction* command = window.command(id);
    ASSERT_NE(nullptr, command) << "no command " << id;
    Pick(command);
}

// The first node in pre-order with this caption.
inline core::TreeNode Node(MainWindow& window, std::string_view caption) {
    return Find(window.tree(), caption);
}

inline QModelIndex IndexOf(MainWindow& window, std::string_view caption) {
    return window.model().indexOf(Node(window, caption));
}

// Selects the node as a click in the view does.
inline void Click(MainWindow& window, std::string_view caption) {
    window.treeView()->setCurrentIndex(IndexOf(window, caption));
}

inline std::string SelectedCaption(MainWindow& window) {
    core::TreeNode selected = window.tree().Selected();
    return selected ? std::string(selected->Caption()) : "<none>";
}

// Captions of the expanded nodes in pre-order, as the tree holds them
// and as the view shows them.
inline std::string Expanded(MainWindow& window) {
    std::string names;
    for (core::TreeNode n = window.tree().FirstNode(); n; n = n->Next())
        if (n->Expanded()) names += (names.empty() ? "" : " ") + std::string(n->Caption());
    return names;
}
// A leaf's state in the view shows nowhere; what a leaf shows once it has
// children is tested on its own.
inline std::string ViewExpanded(MainWindow& window) {
    std::string names;
    for (core::TreeNode n = window.tree().FirstNode(); n; n = n->Next())
        if (n->HasChildren() && window.treeView()->isExpanded(window.model().indexOf(n)))
            names += (names.empty() ? "" : " ") + std::string(n->Caption());
    return names;
}

// The undo and redo commands as the menu shows them once opened.
inline std::string UndoItems(MainWindow& window) {
    OpenMenusTo(window.command(commands::Undo));
    auto item = [](QAction* action) {
        return action->text().toStdString() + (action->isEnabled() ? "" : " (disabled)");
    };
    return item(window.command(commands::Undo)) + " / " + item(window.command(commands::Redo));
}

// The in-place editor open on the current node, if any.
inline QLineEdit* Editor(MainWindow& window) {
    return qobject_cast<QLineEdit*>(
        window.treeView()->indexWidget(window.treeView()->currentIndex()));
}

// The view's state is protected; a member pointer named through a subclass
// reads it from any view.
struct ViewState : QTreeView {
    static bool Editing(const QAbstractItemView* view) {
        return (view->*&ViewState::state)() == EditingState;
    }
};

inline bool Editing(MainWindow& window) {
    return ViewState::Editing(window.treeView());
}

// Presses a key in the editor. Enter commits through a queued call, as the
// event loop would run it.
inline void Press(QLineEdit* editor, Qt::Key key) {
    QTest::keyClick(editor, key);
    QCoreApplication::processEvents();
}

// Types over the editor's selected text: ASCII key by key, anything else
// through the input method, as Chinese arrives; an empty text is a Backspace.
inline void Type(QLineEdit* editor, const QString& text) {
    if (text.isEmpty()) {
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; })) {
        QTest::keyClicks(editor, text);
    } else {
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(editor, &typed);
    }
}

// Drags `dragged` to `point` of the tree view's viewport and drops it there: pressing
// the mouse on the node has selected it, the drag carries the view's own data,
// and the drop reaches the widget that accepted the drag when it entered.
inline void DragAndDrop(MainWindow& window, std::string_view dragged, QPoint point) {
    const QModelIndex index = IndexOf(window, dragged);
    window.treeView()->setCurrentIndex(index);
    std::unique_ptr<QMimeData> mime(window.model().mimeData({index}));
    QWidget* viewport = window.treeView()->viewport();
    QDragEnterEvent enter(point, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(point, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(point), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

inline QPoint PointOn(MainWindow& window, std::string_view caption) {
    const QRect rect = window.treeView()->visualRect(IndexOf(window, caption));
    EXPECT_FALSE(rect.isEmpty()) << caption << " is not shown";
    return rect.center();
}

inline QPoint EmptySpace(MainWindow& window) {
    const QPoint point(5, window.treeView()->viewport()->height() - 3);
    EXPECT_FALSE(window.treeView()->indexAt(point).isValid()) << "no empty space below the nodes";
    return point;
}

class WindowTest : public ::testing::Test {
  protected:
    // Whatever a test did, no dialog waited under the busy cursor and none is left up.
    void TearDown() override {
        if (dialogs) {
            EXPECT_EQ(0, dialogs->AskedUnderBusyCursor);
        }
        EXPECT_EQ(nullptr, QApplication::overrideCursor());
    }
    // The window as the program makes it: settings in the test's folder unless
    // `startFiles` says otherwise, and a file given to open, if any.
    MainWindow& Create(std::string fileToOpen = {}, core::StartFiles startFiles = {}) {
        if (startFiles.settingsFile.empty()) startFiles.settingsFile = IniPath();
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<MainWindow>(std::move(scripted), std::move(startFiles),
                                              std::move(fileToOpen));
        return *window;
    }
    // Shows the window and lets it reload the last file, which it does once on screen.
    MainWindow& Start(std::string fileToOpen = {}, core::StartFiles startFiles = {}) {
        Create(std::move(fileToOpen), std::move(startFiles)).show();
        QCoreApplication::processEvents();
        return *window;
    }
    // Shortcuts and in-place editing need the active window.
    MainWindow& StartActive() {
        Start();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_EQ(window.get(), QApplication::activeWindow());
        return *window;
    }
    std::string IniPath() const { return dir / "orvessa.ini"; }
    // The texts of the messages shown so far, for failure reports.
    std::string Shown() const {
        QStringList texts;
        for (const AskedMessage& m : dialogs->Messages) texts << m.Text;
        return texts.join(" | ").toStdString();
    }

    TempDir dir;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<MainWindow> window;
};

}  // namespace testing_support
