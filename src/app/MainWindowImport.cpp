#include <string>
#include <utility>
#include <vector>

#include "BusyCursor.h"
#include "DisplayText.h"
#include "FileNames.h"
#include "ImportReportWindow.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProgressWindow.h"
#include "core/SourceMerge.h"
#include "core/SourceScan.h"

namespace {

// The folder dialog's title, and the name of the import's step in the undo history.
constexpr char kImportTitle[] = "从源码导入";
// The settings' section that keeps the folder sources were last imported from.
constexpr const char* kSourcesSection = "sources";
// Its key for the symbols' changes last typed, "FMX -MSWINDOWS".
constexpr const char* kSymbolsKey = "Symbols";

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
        .arg(scan.WarningCount);
}

// Whether a node handed out earlier still stands in the tree: a deleted
// branch is held apart, its top under no root.
bool standsInTree(const core::ClassTree& tree, core::TreeNode node) {
    core::TreeNode top = node;
    while (top->Parent()) top = top->Parent();
    return top->Row() < tree.RootCount() && tree.Root(top->Row()) == top;
}

}  // namespace

void MainWindow::importSources() {
    QString symbols = QString::fromStdString(setting(kSourcesSection, kSymbolsKey));
    const std::optional<QString> folder =
        m_dialogs->sourceFolder(QString::fromUtf8(kImportTitle), importFolderStart(), symbols);
    if (!folder || folder->isEmpty()) return;
    commitTypedText();
    keepLastFolder(kSourcesSection, *folder);
    keepSetting(kSourcesSection, kSymbolsKey, symbols.toStdString());
    const std::vector<std::string> paths = {fileNameBytes(*folder)};
    const core::ScanOptions options = core::ParseSymbolChanges(symbols.toStdString());
    core::SourceScan scan;
    // The scan touches no tree, so the window keeps painting while it reads
    // folders of any size; cancelled, it leaves the tree as it is.
    if (!m_progressWindow->runInBackground(
            [&](core::ProgressSink& progress) {
                scan = core::ScanSources(paths, progress, options);
            },
            true))
        return;
    core::MergeResult merge;
    {
        const BusyCursor busy;
        m_history.Grow(kImportTitle, [&](core::ClassTree& tree) {
            merge = core::MergeSourceClasses(tree, scan);
            return merge.Growth;
        });
        // The selected node's unit name may have been filled in.
        showUnitName(m_tree.Selected());
    }
    showMessage(*m_dialogs, importSummary(scan, merge), QString::fromUtf8("提示"),
                MessageKind::Information);
    m_importReport->showReports(sourceReportLines(scan, merge));
}

QString MainWindow::importFolderStart() const {
    const QString last = lastFolder(kSourcesSection);
    if (!last.isEmpty()) return last;
    return m_fileState.CurrentFile.empty() ? QString() : currentFileInfo().absolutePath();
}

void MainWindow::selectReportedNode(core::TreeNode node) {
    if (standsInTree(m_tree, node)) goToClass(node);
}
