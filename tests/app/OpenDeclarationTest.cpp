#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DesktopStandIn.h"
#include "WindowFixture.h"
#include "app/CommandIds.h"
#include "core/IniFile.h"

using namespace testing_support;

namespace {

// A detached program has this long to leave its record.
constexpr auto kProgramTimeout = std::chrono::seconds(10);
// Long enough for a program that was wrongly started to have left its record.
constexpr auto kNothingRunWait = std::chrono::milliseconds(500);

class OpenDeclarationTest : public WindowTest {
  protected:
    // A class declared at line 12 of `source` (made when `made`), and one
    // whose declaration the tree does not know.
    MainWindow& StartWithDeclaration(const std::string& source, bool made = true) {
        if (made) {
            std::filesystem::create_directories(std::filesystem::path(source).parent_path());
            WriteFile(source, "unit It;\n");
        }
        MainWindow& window = Start();
        window.tree().Assign(BuildTree("TObject\tSystem\n   TLocated\tIt\n"));
        window.tree().SetLocation(Node(window, "TLocated"), {source, 12});
        Click(window, "TLocated");
        return window;
    }
    // The user's editor: writes each of its arguments on a line of its own
    // to the record, which appears whole once the program is done.
    std::string StandInEditor() {
        const std::string script = dir / "editor.sh";
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Record() + ".part' && mv '" +
                              Record() + ".part' '" + Record() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    }
    std::string Record() const { return dir / "arguments.txt"; }
    // What the stand-in editor recorded; none when it has not within `wait`.
    std::optional<std::string> WaitForRecord(std::chrono::milliseconds wait) const {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!std::filesystem::exists(Record())) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ReadFile(Record());
    }
    void SetEditorCommand(MainWindow& window, const std::string& command) {
        dialogs->InputAnswers = {Q(command)};
        Pick(window, commands::EditorCommand);
    }
    std::string KeptCommand() const {
        return core::IniFile(IniPath()).ReadString("editor", "Command", "<missing>");
    }
};

// The path's blanks and quotes, and its Chinese folder, reach the editor in
// one argument of exactly the path's bytes: no shell comes between.
TEST_F(OpenDeclarationTest, TheEditorCommandGetsTheLineAndTheWholePath) {
    const std::string source = dir / "源码/a b/it's \"x\".pas";
    MainWindow& window = StartWithDeclaration(source);
    SetEditorCommand(window, "'" + StandInEditor() + "' --line %l %f");
    Pick(window, commands::OpenDeclaration);
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
    EXPECT_EQ("--line\n12\n" + source + "\n", WaitForRecord(kProgramTimeout).value_or("<none>"));
}

// Without a command the desktop opens the file by its kind, at no line.
TEST_F(OpenDeclarationTest, WithoutACommandTheDesktopOpensTheFile) {
    DesktopStandIn desktop;
    const std::string source = dir / "a b/Unit #1.pas";
    MainWindow& window = StartWithDeclaration(source);
    Pick(window, commands::OpenDeclaration);
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
    EXPECT_EQ(std::vector{QUrl::fromLocalFile(Q(source)).toString()}, desktop.Opened);
}

// Each failure is told in a box of its own, and nothing runs.
TEST_F(OpenDeclarationTest, AFailureIsToldAndRunsNothing) {
    const std::string source = dir / "gone/It.pas";
    const struct {
        const char* label;
        bool sourceThere;
        std::string command;  // "EDITOR" stands for the stand-in editor
        std::string message;  // its start
    } cases[] = {
        {"the file is gone", false, "EDITOR %f", "找不到声明所在的文件：" + source},
        {"an unclosed quote", true, "EDITOR \"%f", "编辑器命令无法解读：EDITOR \"%f\n"},
        {"no program", true, "\"\" %f", "编辑器命令没有指明程序：\"\" %f"},
        {"a program that is not there", true, "/no/such/editor %f",
         "无法启动编辑器：/no/such/editor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string command = c.command, message = c.message;
        const std::string editor = StandInEditor();
        for (std::string* text : {&command, &message})
            if (const auto at = text->find("EDITOR"); at != std::string::npos)
                text->replace(at, 6, editor);
        // As a settings file may hold it: the command's box refuses the bad ones.
        WriteFile(IniPath(), "[editor]\nCommand=" + command + "\n");
        MainWindow& window = StartWithDeclaration(source, c.sourceThere);

        Pick(window, commands::OpenDeclaration);
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        EXPECT_TRUE(dialogs->Messages[0].Text.startsWith(Q(message))) << Shown();
        EXPECT_EQ(QMessageBox::Critical, dialogs->Messages[0].Style.icon);
        // Where the stand-in editor is named, it would have had time to run.
        EXPECT_EQ(std::nullopt,
                  WaitForRecord(c.command.starts_with("EDITOR") ? kNothingRunWait
                                                                : std::chrono::milliseconds(0)));
        window.close();
        std::filesystem::remove_all(dir / "gone");
    }
}

// Enabled only while the selected class has a declaration, in the menu and
// in the tree's context menu.
TEST_F(OpenDeclarationTest, IsEnabledOnlyForAClassWithADeclaration) {
    MainWindow& window = StartWithDeclaration(dir / "It.pas");
    QAction* open = window.command(commands::OpenDeclaration);
    const auto enabledInContextMenu = [&](const char* caption) {
        bool enabled = false, offered = false;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                const QList<QAction*> actions = menu->actions();
                offered = actions.contains(open);
                enabled = open->isEnabled();
                menu->close();
            }
        });
        window.tree().FullExpand();
        emit window.treeView()->customContextMenuRequested(PointOn(window, caption));
        EXPECT_TRUE(offered);
        return enabled;
    };
    EXPECT_TRUE(enabledInContextMenu("TLocated"));
    EXPECT_FALSE(enabledInContextMenu("TObject"));

    Click(window, "TLocated");
    OpenMenusTo(open);
    EXPECT_TRUE(open->isEnabled());
    Click(window, "TObject");
    OpenMenusTo(open);
    EXPECT_FALSE(open->isEnabled());
    window.tree().Select(nullptr);
    OpenMenusTo(open);
    EXPECT_FALSE(open->isEnabled());
}

// The box offers the command kept; a bad one is told and asked again as
// typed; cancel keeps the old one and an empty text clears it.
TEST_F(OpenDeclarationTest, TheEditorCommandRowKeepsTheCommand) {
    MainWindow& window = Start();
    dialogs->InputAnswers = {Q("  kate --line %l %f "), std::nullopt, Q("kate '%f"), std::nullopt};
    for (int i = 0; i < 3; ++i) Pick(window, commands::EditorCommand);
    ASSERT_EQ(4u, dialogs->Inputs.size());
    EXPECT_EQ((std::vector<QString>{"", "kate --line %l %f", "kate --line %l %f", "kate '%f"}),
              (std::vector<QString>{dialogs->Inputs[0].Value, dialogs->Inputs[1].Value,
                                    dialogs->Inputs[2].Value, dialogs->Inputs[3].Value}));
    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_TRUE(dialogs->Messages[0].Text.startsWith(Q("编辑器命令无法解读：kate '%f"))) << Shown();
    window.close();
    EXPECT_EQ("kate --line %l %f", KeptCommand());

    MainWindow& restarted = Start();
    SetEditorCommand(restarted, "  ");
    EXPECT_EQ(Q("kate --line %l %f"), dialogs->Inputs.back().Value);
    restarted.close();
    EXPECT_EQ("", KeptCommand());
}

}  // namespace
