#pragma once

// The main window under test: scripted dialogs, a settings file in a
// temporary folder, and commands picked as the user picks them.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "Unit1.h"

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
inline void Pick(Tfrmmain&, QAction* command) {
    OpenMenusTo(command);
    command->trigger();
}

class WindowTest : public ::testing::Test {
  protected:
    Tfrmmain& Create() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<Tfrmmain>(std::move(scripted), Q(IniPath()));
        return *window;
    }
    Tfrmmain& Start() {
        Create().show();
        return *window;
    }
    // Shortcuts and in-place editing need the active window.
    Tfrmmain& StartActive() {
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
    std::unique_ptr<Tfrmmain> window;
};

}  // namespace testing_support
