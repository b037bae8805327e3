#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/CommandIds.h"
#include "app/ImportReportWindow.h"
#include "app/PercentBar.h"
#include "app/ProgressWindow.h"
#include "core/Cp936.h"
#include "core/IniFile.h"

using namespace testing_support;

namespace {

// The exception display names the test executable, app_tests.
const QString kExceptionCaption = "App_tests";

// A unit whose classes grow the tree below TBase, with an include that is
// missing and a parent the sources never declare, each a warning.
constexpr const char* kShapesUnit =
    "unit Shapes;\n"               // 1
    "interface\n"                  // 2
    "{$I missing.inc}\n"           // 3
    "type\n"                       // 4
    "  TBase = class(TObject)\n"   // 5
    "  end;\n"                     // 6
    "  TDerived = class(TBase)\n"  // 7
    "  end;\n"                     // 8
    "  TShape = class(TBase)\n"    // 9
    "  end;\n"                     // 10
    "  TCircle = class(TShape)\n"  // 11
    "  end;\n"                     // 12
    "implementation\n"             // 13
    "end.\n";                      // 14

// The tree before the import, in code page 936 as the tree file has it:
// TBase has no unit yet, and TDerived sits elsewhere, in another unit, than
// the sources say.
const std::vector<core::NodeRecord> kRecords = {
    core::MakeNodeRecord("TObject", "System", 0),
    core::MakeNodeRecord("TBase", "", 1),
    core::MakeNodeRecord(core::Utf8ToCp936("T旧类"), "Old", 0),
    core::MakeNodeRecord("TDerived", "Old", 1),
};

const std::string kTreeBefore = core::Utf8ToCp936(
    "TObject\tSystem\n"
    "   TBase\t\n"
    "T旧类\tOld\n"
    "   TDerived\tOld\n");

// TBase gets its unit, the two new classes come under it, and TDerived
// stays as the user has it.
const std::string kTreeAfter = core::Utf8ToCp936(
    "TObject\tSystem\n"
    "   TBase\tShapes\n"
    "      TShape\tShapes\n"
    "         TCircle\tShapes\n"
    "T旧类\tOld\n"
    "   TDerived\tOld\n");

class ImportSourcesTest : public WindowTest {
  protected:
    MainWindow& StartLoaded() {
        std::string payload;
        for (const core::NodeRecord& rec : kRecords) payload += RecordBytes(rec);
        WriteFile(dir / "tree.dvcl", TreeFileBytes(payload));
        WriteFile(IniPath(), "[lastfile]\nLastPathSave=" + dir / "tree.dvcl" + "\n");
        MainWindow& window = Start();
        EXPECT_EQ(kTreeBefore, TreeOutline(window.tree()));
        return window;
    }
    // A folder named in Chinese, so that paths cross the encodings both ways.
    std::string SourceFolder(const char* unitText) {
        const std::string folder = dir / "源码";
        std::filesystem::create_directories(folder + "/sub");
        WriteFile(folder + "/sub/shapes.pas", unitText);
        return folder;
    }
    void Import(MainWindow& window, const std::string& folder) {
        dialogs->FolderAnswers = {Q(folder)};
        Pick(window, commands::ImportSources);
    }
};

TEST_F(ImportSourcesTest, MergesTheFolderAsOneStepThatUndoTakesBackWhole) {
    MainWindow& window = StartLoaded();
    // The view learns of every node added and taken back through the model.
    QAbstractItemModelTester tester(&window.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    window.tree().FullExpand();
    Click(window, "TBase");
    const std::string folder = SourceFolder(kShapesUnit);
    Import(window, folder);

    EXPECT_EQ(std::vector<QString>{Q("从源码导入")}, dialogs->FolderCaptions);
    EXPECT_EQ(kTreeAfter, TreeOutline(window.tree()));
    EXPECT_EQ("Shapes", window.unitNameEdit()->toPlainText());
    EXPECT_EQ(1, window.progressWindow().percentBar()->maximum()) << "one file counted";
    EXPECT_FALSE(window.progressWindow().isVisible());

    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    const AskedMessage& summary = dialogs->Messages[0];
    EXPECT_EQ(Q("共 4 个类，1 个文件：新增 2 个（其中 0 个为源码未声明的父类），保留 2 个，"
                "冲突 2 个，警告 2 条"),
              summary.Text);
    EXPECT_EQ(Q("提示"), summary.Caption);
    EXPECT_EQ(QMessageBox::Information, summary.Style.icon);
    // Conflicts first, then warnings, each at its place in the sources, in a
    // window that stays; a line about a class leads to its node.
    struct Report {
        int line;
        const char* about;
        const char* node;  // selected by a double click; null: none
    } reports[] = {{7, "Old", "TDerived"},
                   {7, "T旧类", "TDerived"},
                   {3, "missing.inc", nullptr},
                   {5, "TObject", "TBase"}};
    ImportReportWindow& report = window.importReport();
    EXPECT_TRUE(report.isVisible());
    EXPECT_FALSE(report.isModal());
    QListView* lines = report.list();
    const QAbstractItemModel* model = lines->model();
    ASSERT_EQ(static_cast<int>(std::size(reports)), model->rowCount());
    for (int i = 0; i < model->rowCount(); ++i) {
        const QString line = model->index(i, 0).data().toString();
        const QString place =
            Q(folder + "/sub/shapes.pas:") + QString::number(reports[i].line) + ": ";
        EXPECT_EQ(place, line.left(place.size()));
        EXPECT_TRUE(line.contains(Q(reports[i].about))) << line.toStdString();
        Click(window, "TCircle");
        emit lines->doubleClicked(model->index(i, 0));
        EXPECT_EQ(reports[i].node ? reports[i].node : "TCircle", SelectedCaption(window)) << i;
    }

    EXPECT_EQ("撤销 从源码导入 / 重做 (disabled)", UndoItems(window));
    Pick(window, commands::Undo);
    EXPECT_EQ(kTreeBefore, TreeOutline(window.tree()));
    EXPECT_EQ("", window.unitNameEdit()->toPlainText());
    EXPECT_EQ("撤销 (disabled) / 重做 从源码导入", UndoItems(window));
    Pick(window, commands::Redo);
    EXPECT_EQ(kTreeAfter, TreeOutline(window.tree()));
    EXPECT_EQ("撤销 从源码导入 / 重做 (disabled)", UndoItems(window));
    // A line whose node is gone leads nowhere.
    Click(window, "TDerived");
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    Pick(window, commands::Delete);
    const std::string selected = SelectedCaption(window);
    emit lines->doubleClicked(model->index(0, 0));
    EXPECT_EQ(selected, SelectedCaption(window));
}

TEST_F(ImportSourcesTest, BuildsAnEmptyTreeWithNothingToReport) {
    MainWindow& window = Start();
    window.importReport().showReports({{"an earlier import's line", core::TreeNode()}});
    Import(window, SourceFolder("unit Shapes;\ninterface\ntype\n  TBase = class\n  end;\n"
                                "  TDerived = class(TBase)\n  end;\nimplementation\nend.\n"));

    EXPECT_EQ(
        "TObject\t\n"
        "   TBase\tShapes\n"
        "      TDerived\tShapes\n",
        TreeOutline(window.tree()));
    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_EQ(Q("共 2 个类，1 个文件：新增 3 个（其中 1 个为源码未声明的父类），保留 0 个，"
                "冲突 0 个，警告 0 条"),
              dialogs->Messages[0].Text);
    EXPECT_FALSE(window.importReport().isVisible()) << "nothing to report, nothing earlier shown";
    Pick(window, commands::Undo);
    EXPECT_EQ(0, window.tree().NodeCount());
}

TEST_F(ImportSourcesTest, CancelOrAMissingFolderLeavesTheTreeAsItWas) {
    struct Case {
        const char* label;
        std::optional<QString> folder;
        std::vector<QString> shown;
    } cases[] = {
        {"cancel", std::nullopt, {}},
        {"missing folder", Q(dir / "gone"), {Q(dir / "gone" + ": no such file or folder.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartLoaded();
        dialogs->FolderAnswers = {c.folder};
        Pick(window, commands::ImportSources);
        EXPECT_EQ(c.shown, dialogs->MessageTexts());
        for (const AskedMessage& m : dialogs->Messages) EXPECT_EQ(kExceptionCaption, m.Caption);
        EXPECT_EQ(kTreeBefore, TreeOutline(window.tree()));
        EXPECT_EQ("撤销 (disabled) / 重做 (disabled)", UndoItems(window));
    }
}

// The scan runs behind the progress window, whose Cancel button stops it
// before the tree is touched.
TEST_F(ImportSourcesTest, ACancelledScanLeavesTheTreeAsItWas) {
    MainWindow& window = StartLoaded();
    const std::string folder = SourceFolder(kShapesUnit);
    bool cancelShown = false;
    QTimer::singleShot(0, [&] {
        QPushButton* cancel = window.progressWindow().cancelButton();
        cancelShown = cancel->isVisible();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    Import(window, folder);
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(std::vector<QString>{}, dialogs->MessageTexts()) << "no summary";
    EXPECT_EQ(kTreeBefore, TreeOutline(window.tree()));
    EXPECT_EQ("撤销 (disabled) / 重做 (disabled)", UndoItems(window));
    EXPECT_FALSE(window.progressWindow().isVisible());
    EXPECT_FALSE(window.importReport().isVisible());

    // Other long work has no Cancel button.
    bool progressShown = false;
    QTimer::singleShot(0, [&] {
        progressShown = window.progressWindow().isVisible();
        cancelShown = window.progressWindow().cancelButton()->isVisible();
    });
    Pick(window, commands::ReloadFile);
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(cancelShown);
}

// The folder dialog's field changes the symbols each unit starts with, and
// offers the changes typed last at the next import, after a restart too.
TEST_F(ImportSourcesTest, TheSymbolsTypedChooseTheBranchesAndAreKept) {
    MainWindow& window = StartLoaded();
    const std::string folder = SourceFolder(
        "unit Shapes;\ninterface\ntype\n  TVcl = class end;\n  TFmx = class end;\n"
        "{$IF Defined(FMX) or not Defined(MSWINDOWS)} TPick = class(TFmx) "
        "{$ELSE} TPick = class(TVcl) {$IFEND} end;\nimplementation\nend.\n");
    for (const char* typed : {"", "FMX", "-MSWindows", "+FMX, -FMX"}) {
        SCOPED_TRACE(typed);
        dialogs->SymbolsTyped = Q(typed);
        Import(window, folder);
        const bool fmx = std::string(typed) == "FMX" || std::string(typed) == "-MSWindows";
        EXPECT_NE(TreeOutline(window.tree())
                      .find(fmx ? "TFmx\tShapes\n      TPick" : "TVcl\tShapes\n      TPick"),
                  std::string::npos)
            << TreeOutline(window.tree());
        Pick(window, commands::Undo);
    }
    EXPECT_EQ((std::vector<QString>{Q(""), Q(""), Q("FMX"), Q("-MSWindows")}),
              dialogs->SymbolStarts);
    window.close();

    MainWindow& restarted = Start();
    dialogs->FolderAnswers = {std::nullopt};
    Pick(restarted, commands::ImportSources);
    EXPECT_EQ(Q("+FMX, -FMX"), dialogs->SymbolStarts.back());
}

// The folder dialog opens where sources were last imported from, kept in the
// settings, else in the current file's folder.
TEST_F(ImportSourcesTest, TheFolderDialogOpensInTheFolderLastImportedFrom) {
    MainWindow& window = StartLoaded();
    const std::string folder = SourceFolder(kShapesUnit);
    Import(window, folder);
    dialogs->FolderAnswers = {std::nullopt};
    Pick(window, commands::ImportSources);
    EXPECT_EQ((std::vector<QString>{Q(dir.Path().string()), Q(folder)}), dialogs->FolderStarts);
    window.close();
    EXPECT_EQ(folder, core::IniFile(IniPath()).ReadString("sources", "LastFolder", ""));

    MainWindow& restarted = Start();
    dialogs->FolderAnswers = {std::nullopt};
    Pick(restarted, commands::ImportSources);
    EXPECT_EQ(std::vector<QString>{Q(folder)}, dialogs->FolderStarts);
}

}  // namespace
