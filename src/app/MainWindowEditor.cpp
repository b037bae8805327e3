#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "DisplayText.h"
#include "FileNames.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "core/EditorCommand.h"
#include "core/Error.h"

namespace {

// Where the settings keep the user's editor command.
constexpr const char* kEditorSection = "editor";
constexpr const char* kEditorCommandKey = "Command";
// QLineEdit's own limit: no command typed by hand comes near it.
constexpr int kEditorCommandLimit = 32767;

// Where a command that fails is put right.
const char* const kWhereToFix = "\n请用“节点 ” › “编辑器命令…”改正。";

// The program and its arguments that open `file` at `line` with `command`;
// `problem` says, as the user should read it, why the command cannot be run.
std::vector<std::string> commandWords(const std::string& command, const std::string& file, int line,
                                      QString& problem) {
    try {
        std::vector<std::string> words = core::EditorCommandLine(command, file, line);
        if (!words.empty() && words.front().empty())
            problem = QString::fromUtf8("编辑器命令没有指明程序：") + fileNameText(command);
        return words;
    } catch (const core::Error& e) {
        problem = QString::fromUtf8("编辑器命令无法解读：") + fileNameText(command) + "\n" +
                  QString::fromStdString(e.what());
        return {};
    }
}

}  // namespace

void MainWindow::openDeclaration() {
    const core::TreeNode selected = m_tree.Selected();
    if (!selected || !selected->Location()) return;
    const core::SourceLocation location = selected->Location();
    const std::string file(location.File);
    const QString fileText = fileNameText(file);
    if (!fileExists(file)) {
        complain(QString::fromUtf8("找不到声明所在的文件：") + fileText);
        return;
    }
    QString problem;
    const std::vector<std::string> words =
        commandWords(setting(kEditorSection, kEditorCommandKey), file, location.Line, problem);
    if (!problem.isEmpty()) {
        complain(problem + QString::fromUtf8(kWhereToFix));
        return;
    }
    if (words.empty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileText)))
            complain(QString::fromUtf8("桌面没有能打开此文件的程序：") + fileText +
                     QString::fromUtf8("\n请用“节点 ” › “编辑器命令…”指定编辑器。"));
        return;
    }
    // Each word goes to the program as it is, never through a shell.
    QStringList arguments;
    for (auto word = words.begin() + 1; word != words.end(); ++word)
        arguments << fileNameText(*word);
    const QString program = fileNameText(words.front());
    if (!QProcess::startDetached(program, arguments))
        complain(QString::fromUtf8("无法启动编辑器：") + program + QString::fromUtf8(kWhereToFix));
}

void MainWindow::askEditorCommand() {
    QString typed = fileNameText(setting(kEditorSection, kEditorCommandKey));
    for (;;) {
        const std::optional<QString> answer = m_dialogs->inputText(
            QString::fromUtf8("编辑器命令"),
            QString::fromUtf8(
                "打开声明所用的命令，%f 代表文件，%l 代表行号，例如 kate --line %l %f。\n"
                "留空则用桌面默认的程序打开文件。"),
            typed, kEditorCommandLimit);
        if (!answer) return;
        typed = trimBlanks(*answer);
        const std::string command = fileNameBytes(typed);
        // Asked again with what was typed, so that a slip costs no retyping.
        QString problem;
        commandWords(command, "file.pas", 1, problem);
        if (!problem.isEmpty()) {
            complain(problem);
            continue;
        }
        keepSetting(kEditorSection, kEditorCommandKey, command);
        return;
    }
}

void MainWindow::complain(const QString& text) {
    showMessage(*m_dialogs, text, "Orvessa", MessageKind::Error);
}
