/*
 * Shows the selected class's inheritance diagram and exports it. The diagram window holds the
 * subject and family that the export reads, so without a window or a subject nothing is exported.
 */
#include <QFileInfo>

#include "BusyCursor.h"
#include "ClassTreeModel.h"
#include "DiagramWindow.h"
#include "DisplayText.h"
#include "FileNames.h"
#include "MainWindow.h"
#include "core/FileBytes.h"
#include "graph/GraphvizLayout.h"

namespace {

const QString kDiagramFilter = QString::fromUtf8(
    "SVG 矢量图(*.svg)|*.svg|PNG 图片(*.png)|*.png|PDF 文档(*.pdf)|*.pdf|"
    "Graphviz DOT 文本(*.dot)|*.dot");
const QString kDiagramExtension = "svg";
// One folder for every export: the branch exports' section.
constexpr const char* kExportSection = "export";

}  // namespace

void MainWindow::showInheritanceDiagram() {
    const core::TreeNode selected = m_tree.Selected();
    if (!selected) return;
    // Built and connected once, so later requests reuse the window and an export request never
    // runs twice.
    if (!m_diagramWindow) {
        m_diagramWindow = new DiagramWindow(*m_model, *m_dialogs, this);
        connect(m_diagramWindow, &DiagramWindow::classChosen, this, &MainWindow::goToClass);
        // Through runCommand, a Graphviz or file error is shown to the user instead of escaping
        // the signal handler.
        connect(m_diagramWindow, &DiagramWindow::exportRequested, this,
                [this] { runCommand([this] { exportDiagram(); }); });
    }
    m_diagramWindow->showFamily(selected);
}

void MainWindow::exportDiagram() {
    const core::TreeNode subject = m_diagramWindow ? m_diagramWindow->subject() : nullptr;
    if (!subject) return;
    // A slash in the caption would read as a folder: "A/B" suggests "A_B.svg".
    const QString suggested =
        fromCp936(subject->Caption()).replace('/', '_') + "." + kDiagramExtension;
    const QString exportFolder = lastFolder(kExportSection);
    const std::optional<QString> name = rememberFolder(m_dialogs->saveFileName(
        kDiagramFilter, kDiagramExtension,
        exportFolder.isEmpty() ? fileDialogFolder() : exportFolder, suggested));
    // The subject is asked for again because it may have gone while the dialog was open.
    if (!name || name->isEmpty() || !m_diagramWindow->subject()) return;
    keepLastFolder(kExportSection, QFileInfo(*name).absolutePath());
    // "TFoo" becomes "TFoo.svg", while "TFoo.txt" keeps its extension and is refused below.
    const QString fileName = withDefaultExtension(*name, kDiagramExtension);
    const std::optional<graph::DiagramFormat> format =
        graph::FormatOfFileName(fileNameBytes(fileName));
    if (!format) {
        complain(
            QString::fromUtf8("无法导出为“%1”：继承图的文件扩展名须为 .svg、.png、.pdf 或 .dot。")
                .arg(QFileInfo(fileName).fileName()));
        return;
    }
    {
        // Its block ends before the success message, so the busy cursor does not outlast the work.
        const BusyCursor busy;
        // Rendered whole before the file is touched, so a Graphviz failure
        // leaves any file of that name as it was.
        const std::string bytes = graph::RenderDiagram(m_diagramWindow->family(), *format);
        core::AtomicFile file(fileNameBytes(fileName));
        file.Write(bytes);
        file.Commit();
    }
    say("保存成功！");
}
