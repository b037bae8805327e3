#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPlainTextEdit>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "Cp936.h"
#include "PercentBar.h"
#include "ProgressWindow.h"
#include "WindowFixture.h"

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
        Pick(window, "importSources");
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
    EXPECT_EQ(Q("4 classes in 1 files: 2 added, 2 kept, 2 conflicts, 2 warnings"), summary.Text);
    EXPECT_EQ(Q("提示"), summary.Caption);
    EXPECT_EQ(QMessageBox::Information, summary.Style.icon);
    // Conflicts first, then warnings, each at its place in the sources.
    struct Report {
        int line;
        const char* about;
    } reports[] = {{7, "Old"}, {7, "T旧类"}, {3, "missing.inc"}, {5, "TObject"}};
    const QStringList lines = summary.Details.split('\n');
    ASSERT_EQ(std::size(reports), static_cast<std::size_t>(lines.size()))
        << summary.Details.toStdString();
    for (std::size_t i = 0; i < std::size(reports); ++i) {
        const QString place =
            Q(folder + "/sub/shapes.pas:") + QString::number(reports[i].line) + ": ";
        EXPECT_EQ(place, lines[i].left(place.size()));
        EXPECT_TRUE(lines[i].contains(Q(reports[i].about))) << lines[i].toStdString();
    }

    EXPECT_EQ("撤销 从源码导入 / 重做 (disabled)", UndoItems(window));
    Pick(window, "N36");
    EXPECT_EQ(kTreeBefore, TreeOutline(window.tree()));
    EXPECT_EQ("", window.unitNameEdit()->toPlainText());
    EXPECT_EQ("撤销 (disabled) / 重做 从源码导入", UndoItems(window));
    Pick(window, "N37");
    EXPECT_EQ(kTreeAfter, TreeOutline(window.tree()));
    EXPECT_EQ("撤销 从源码导入 / 重做 (disabled)", UndoItems(window));
}

TEST_F(ImportSourcesTest, BuildsAnEmptyTreeWithNothingToReport) {
    MainWindow& window = Start();
    Import(window, SourceFolder("unit Shapes;\ninterface\ntype\n  TBase = class\n  end;\n"
                                "  TDerived = class(TBase)\n  end;\nimplementation\nend.\n"));

    EXPECT_EQ(
        "TObject\t\n"
        "   TBase\tShapes\n"
        "      TDerived\tShapes\n",
        TreeOutline(window.tree()));
    ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
    EXPECT_EQ(Q("2 classes in 1 files: 3 added, 0 kept, 0 conflicts, 0 warnings"),
              dialogs->Messages[0].Text);
    EXPECT_EQ("", dialogs->Messages[0].Details);
    Pick(window, "N36");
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
        Pick(window, "importSources");
        EXPECT_EQ(c.shown, dialogs->MessageTexts());
        for (const AskedMessage& m : dialogs->Messages) EXPECT_EQ(kExceptionCaption, m.Caption);
        EXPECT_EQ(kTreeBefore, TreeOutline(window.tree()));
        EXPECT_EQ("撤销 (disabled) / 重做 (disabled)", UndoItems(window));
    }
}

}  // namespace
