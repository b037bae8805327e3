#include <QDir>
#include <QFileInfo>

#include "BusyCursor.h"
#include "DisplayText.h"
#include "FileNames.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProgressWindow.h"
#include "core/BranchExport.h"
#include "core/Cp936.h"
#include "core/FileBytes.h"
#include "core/UpdateLock.h"

namespace {

const QString kTreeFileFilter = QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)|*.dvcl");
const QString kTreeFileExtension = "dvcl";
// The settings' section that keeps the folder of the last export.
constexpr const char* kExportSection = "export";
// A file whose block of whole names and declarations could not be read.
constexpr const char* kRecordNamesOnly =
    "文件中的长名称和声明位置无法读取，树中显示记录里保存的名称。";

}  // namespace

// Only the part after the last slash is searched for a dot, so "/a.b/tree" becomes
// "/a.b/tree.dvcl" while "/a.b/tree.txt" stays as it is. Without a slash, lastIndexOf gives -1 and
// the whole name is searched.
QString MainWindow::withDefaultExtension(const QString& fileName, const QString& extension) {
    const QString name = trimBlanks(fileName);
    if (name.isEmpty()) return name;
    const QString baseName = name.mid(name.lastIndexOf('/') + 1);
    return baseName.contains('.') ? name : name + "." + extension;
}

void MainWindow::loadTreeFile(const std::string& fileName) {
    std::string extensionProblem;
    {
        const BusyCursor busy;
        extensionProblem = core::LoadTreeFile(m_tree, m_fileState, fileName, *m_progressWindow);
        m_history.Clear();
    }
    // The keyboard goes to the new tree; what had it may have shown the old one.
    m_treeView->setFocus();
    // The tree is usable with the records' names; the user learns why some
    // are cut, the reason kept behind the box's details.
    if (!extensionProblem.empty())
        showMessage(*m_dialogs, QString::fromUtf8(kRecordNamesOnly), QString::fromUtf8("提示"),
                    MessageKind::Information, QString::fromStdString(extensionProblem));
}

bool MainWindow::saveTreeFile(const std::string& fileName) {
    commitTypedText();
    const std::string name(core::Trim(fileName));
    // The other program's version of the file the user chose to overwrite.
    std::optional<core::FileStamp> overwritten;
    for (;;) {
        {
            // From the check to the replacing rename, so that a program
            // updating the file either finished before or waits for the save;
            // not while the user is asked, which may take long.
            const core::UpdateLock lock(name);
            const std::optional<core::FileStamp> now = core::StampOf(name);
            if (!core::ChangedByAnotherProgram(m_fileState, name) ||
                (overwritten && now == overwritten)) {
                const BusyCursor busy;
                core::SaveTreeFile(m_tree, m_fileState, name, *m_progressWindow);
                m_history.MarkUnmodified();
                return true;
            }
            overwritten = now;
        }
        if (showMessage(*m_dialogs, QString::fromUtf8("文件已被其他程序修改，是否覆盖？"),
                        "Orvessa", MessageKind::ConfirmDefaultNo) != Answer::Yes)
            return false;
    }
}

bool MainWindow::mayReplaceTree() {
    // Must precede the Modified check, because committing the text can itself add a step to the
    // history.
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
        return saveTreeFile(fileName);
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

// Passes the dialog's answer through unchanged; a cancelled or empty one leaves the remembered
// folder alone.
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

void MainWindow::newFile() {
    const std::optional<std::string> fileName = askTreeFileName();
    if (!fileName) return;
    core::WriteFileBytes(*fileName, "");
    m_fileState.CurrentFile = *fileName;
    m_fileState.CurrentFileStamp = core::StampOf(*fileName);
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
    // Existence is checked first, so the user is not asked about saving for a file that cannot be
    // loaded.
    if (fileExists(fileName) && mayReplaceTree()) loadTreeFile(fileName);
}

void MainWindow::saveFile() {
    if (saveTreeFile(m_fileState.CurrentFile)) say("保存成功！");
}

void MainWindow::saveFileAs() {
    const std::optional<std::string> fileName = askTreeFileName();
    if (!fileName) return;
    if (saveTreeFile(*fileName)) say("保存成功！");
}

void MainWindow::reloadFile() {
    // Answering Yes saves the tree before it is read back; answering No drops the edits in favour
    // of the file's content.
    if (!mayReplaceTree()) return;
    loadTreeFile(m_fileState.CurrentFile);
    say("刷新成功！");
}

void MainWindow::exportBranch(const ExportFormat& format) {
    const QString extension = QString::fromLatin1(format.extension);
    core::TreeNode selected = m_tree.Selected();
    // A caption "A/B" exported as text suggests "A_B.txt", as a slash would be taken for a folder.
    if (!selected) return;
    // The class's caption names the file, where a name may hold it.
    QString suggested = fromCp936(selected->Caption()).replace('/', '_') + "." + extension;
    const QString exportFolder = lastFolder(kExportSection);
    // The folder of the last export wins over the tree file's folder, which serves only until an
    // export has been remembered.
    const std::optional<QString> name = rememberFolder(m_dialogs->saveFileName(
        QString::fromUtf8(format.filter), extension,
        exportFolder.isEmpty() ? fileDialogFolder() : exportFolder, suggested));
    // The selection is read again after the dialog closes, and once more for the export, instead
    // of relying on the node held from before it.
    if (!name || name->isEmpty() || !m_tree.Selected()) return;
    keepLastFolder(kExportSection, QFileInfo(*name).absolutePath());
    // Comes before the export so that a unit name still being typed is part of the output.
    commitTypedText();
    {
        // The inner block ends the busy cursor before the success message waits for the user.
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
