#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "WindowFixture.h"
#include "app/CommandIds.h"
#include "app/PercentBar.h"
#include "app/ProgressWindow.h"
#include "core/BranchExport.h"
#include "core/Cp936.h"
#include "core/IniFile.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The exception display names the test executable, app_tests.
const QString kExceptionCaption = "App_tests";
const QString kTreeFilter = Q("DELPHI的VCL树文件(*.dvcl)|*.dvcl");

// TPersistent's branch (four nodes, two of them direct children) sits between
// other nodes, holds Chinese, HTML-special characters and a unit name with
// blanks at its ends, so a writer given the wrong node or the wrong branch
// writes other bytes.
struct Rec {
    int level;
    const char* name;
    const char* unit;
};
const Rec kRecords[] = {
    {0, "TObject", "System"},         {1, "TPersistent", " Classes "},
    {2, "TComponent", "Classes"},     {3, "窗体组件", "单元"},
    {2, "TList<T> & Co", "Generics"}, {1, "Exception", "SysUtils"},
    {0, "TInterfacedObject", "Intf"},
};
const char* const kSelected = "TPersistent";
const int kBranchSize = 4;

struct Export {
    const char* label;
    const char* command;
    const char* filter;
    QString suffix;
    // What the command should write, with the core writer.
    core::BranchFormat format;
};

const Export kExports[] = {
    {"form 1", commands::ExportAsIndentedText, "文本形式1(*.txt)|*.txt", "txt",
     core::BranchFormat::IndentedText},
    {"form 2", commands::ExportAsPaths, "文本形式2(*.txt)|*.txt", "txt", core::BranchFormat::Paths},
    {"html", commands::ExportAsHtml, "网页形式(*.htm)|*.htm", "htm", core::BranchFormat::Html},
};

// Every file and folder under `root` with its contents ("<dir>" for folders),
// so one comparison shows anything written, replaced or left behind.
std::set<std::string> Listing(const fs::path& root) {
    std::set<std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        entries.insert(e.path().string() + " = " +
                       (e.is_directory() ? "<dir>" : ReadFile(e.path().string())));
    return entries;
}

class ExportTest : public WindowTest {
  protected:
    // The window with kRecords loaded and kSelected selected.
    MainWindow& StartWithTree() {
        std::string payload;
        for (const Rec& r : kRecords)
            payload += RecordBytes(core::MakeNodeRecord(core::Utf8ToCp936(r.name),
                                                        core::Utf8ToCp936(r.unit), r.level));
        WriteFile(dir / "tree.dvcl", TreeFileBytes(payload));
        MainWindow& window = Start();
        window.loadTreeFile(dir / "tree.dvcl");
        window.tree().Select(Selected());
        return window;
    }
    core::TreeNode Selected() { return Find(window->tree(), kSelected); }
    void Run(const Export& e, std::optional<QString> answer) {
        // Not `= {std::move(answer)}`: GCC 12 under the sanitizers takes the moved empty answer
        // for uninitialized.
        dialogs->FileAnswers.assign(1, answer);
        Pick(*window, e.command);
    }
    void ExpectOnlyMessage(const QString& text, const QString& caption) {
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        EXPECT_EQ(text, dialogs->Messages[0].Text);
        EXPECT_EQ(caption, dialogs->Messages[0].Caption);
    }
    void Reset() {
        dialogs->Messages.clear();
        dialogs->Files.clear();
    }
};

TEST_F(ExportTest, WritesTheSelectedBranchAsTheCoreWriterDoesUnderTheCompletedName) {
    MainWindow& window = StartWithTree();
    fs::create_directory(dir / "out");
    for (const Export& e : kExports) {
        core::NoProgress progress;
        core::ExportBranch(e.format, dir / "expected", Selected(), progress);
        const std::string expected = ReadFile(dir / "expected");
        const std::string completed = dir / ("out/branch." + e.suffix.toStdString());
        struct Case {
            std::string typed;
            std::string written;
        } cases[] = {
            {dir / "out/branch", completed},
            {dir / "out/branch.lst", dir / "out/branch.lst"},
            {"  " + (dir / "out/branch") + " \t", completed},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.label) + ": [" + c.typed + "]");
            Reset();
            WriteFile(c.written, "an older file");  // replaced without a question
            Run(e, Q(c.typed));

            ASSERT_EQ(1u, dialogs->Files.size());
            EXPECT_TRUE(dialogs->Files[0].Save);
            EXPECT_EQ(Q(e.filter), dialogs->Files[0].Filter);
            EXPECT_EQ(e.suffix, dialogs->Files[0].DefaultSuffix);
            EXPECT_EQ(expected, ReadFile(c.written));
            EXPECT_FALSE(fs::exists(dir / "out/branch")) << "the name as typed is not written";
            ExpectOnlyMessage(Q("保存成功！"), "^^");
            EXPECT_FALSE(window.progressWindow().isVisible());
            // Every node of the branch counts, not only the direct children.
            EXPECT_EQ(kBranchSize, window.progressWindow().percentBar()->maximum());
        }
    }
}

// The save dialog offers the selected class's name with the format's
// extension, in the folder of the last export, which the settings keep.
TEST_F(ExportTest, TheDialogSuggestsTheClassNameInTheFolderOfTheLastExport) {
    MainWindow& window = StartWithTree();
    std::filesystem::create_directories(dir / "out");
    QString folder = Q(dir.Path().string());
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.label);
        Run(e, Q(dir / "out/branch"));
        ASSERT_FALSE(dialogs->Files.empty());
        EXPECT_EQ(Q(kSelected) + "." + dialogs->Files.back().DefaultSuffix,
                  dialogs->Files.back().SuggestedName);
        EXPECT_EQ(folder, dialogs->Files.back().Folder);
        folder = Q(dir / "out");
    }
    window.close();
    EXPECT_EQ(dir / "out", core::IniFile(IniPath()).ReadString("export", "LastFolder", ""));
}

TEST_F(ExportTest, CancelledEmptyOrWithoutSelectionWritesAndShowsNothing) {
    MainWindow& window = StartWithTree();
    const std::set<std::string> before = Listing(dir.Path());
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.label);
        window.tree().Select(Selected());
        Run(e, std::nullopt);
        Run(e, QString());
        window.tree().Select(nullptr);
        Run(e, Q(dir / "unselected"));
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
        EXPECT_EQ(before, Listing(dir.Path()));
        EXPECT_FALSE(window.progressWindow().isVisible());
    }
}

TEST_F(ExportTest, FileThatCannotBeCreatedIsShownByTheExceptionDisplayOnly) {
    MainWindow& window = StartWithTree();
    for (const Export& e : kExports) {
        const std::string suffix = e.suffix.toStdString();
        // The completed name is a folder while a file has the name as typed.
        fs::create_directory(dir / ("taken." + suffix));
        WriteFile(dir / "taken", "kept");
        struct Case {
            std::string typed;
            std::string shown;
        } cases[] = {
            {dir / "taken", "Cannot create file " + (dir / "taken.") + suffix + "."},
            {dir / "missing/x", "Cannot create file " + (dir / "missing/x.") + suffix + "."},
            // Blanks only: no name is left, and a message ending in a blank gets no full stop.
            {"   ", "Cannot create file "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.label) + ": [" + c.typed + "]");
            const std::set<std::string> before = Listing(dir.Path());
            Reset();
            Run(e, Q(c.typed));
            ExpectOnlyMessage(Q(c.shown), kExceptionCaption);
            EXPECT_EQ(before, Listing(dir.Path()));
            EXPECT_FALSE(window.progressWindow().isVisible());
        }
    }
}

TEST_F(ExportTest, NewAndSaveAsStillOfferTheTreeFilterAfterAnExport) {
    MainWindow& window = StartWithTree();
    Run(kExports[2], Q(dir / "page"));
    ASSERT_TRUE(fs::exists(dir / "page.htm"));
    Reset();
    dialogs->FileAnswers = {std::nullopt, std::nullopt};
    Pick(window, commands::NewFile);
    Pick(window, commands::SaveFileAs);
    ASSERT_EQ(2u, dialogs->Files.size());
    for (const AskedFile& asked : dialogs->Files) {
        EXPECT_EQ(kTreeFilter, asked.Filter);
        EXPECT_EQ("dvcl", asked.DefaultSuffix);
    }
}

}  // namespace
