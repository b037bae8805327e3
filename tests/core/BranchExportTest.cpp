/*
 * Drives the branch export through its three formats and compares the resulting bytes with literal
 * expectations. The fixture builds a four-node class tree and exports to one file in a temporary
 * folder, which the helpers read back. Further tests pin down the progress reports, the errors for
 * a file that cannot be created or does not fit, and the agreement between the predicted size and
 * the bytes written. One test runs in a child process with little address space, to show that a
 * huge export is not held in memory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/BranchExport.h"
#include "core/Cp936.h"
#include "core/Error.h"

using core::ClassTree;
using core::TreeNode;
using namespace testing_support;

namespace {

// Expected files are written here in UTF-8 and compared as code page 936.
std::string Gbk(const std::string& utf8) {
    return core::Utf8ToCp936(utf8);
}

class BranchExportTest : public ::testing::Test {
  protected:
    // Exports to a real file and reads it back, so the comparison covers what reaches the disk.
    // Calls within one test reuse the same file name and the same progress recorder.
    std::string Written(core::BranchFormat format, TreeNode node) {
        core::ExportBranch(format, dir / "out", node, progress);
        return ReadFile(dir / "out");
    }
    std::string Form1(TreeNode node) { return Written(core::BranchFormat::IndentedText, node); }
    std::string Form2(TreeNode node) { return Written(core::BranchFormat::Paths, node); }
    std::string Html(TreeNode node) { return Written(core::BranchFormat::Html, node); }

    TempDir dir;
    RecordingProgress progress;
    // TPersistent under TObject, with one child: the worked example of both text forms.
    ClassTree tree = BuildTree(
        "TObject\tSystem\n"
        "   TPersistent\tClasses\n"
        "      TComponent\tClasses\n"
        "   Exception\tSysUtils\n");
};

// Only the title is converted: the other lines are plain ASCII, whose bytes are the same in UTF-8
// and code page 936.
const std::string kHtmlHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
    "<HTML>\r\n"
    "<HEAD>\r\n"
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
    "<META name=\"GENERATOR\" content=\"IBM HomePage Builder 2001 V5.0.0 for Windows\">\r\n" +
    Gbk("<TITLE>DELPHI的VCL继承树</TITLE>\r\n") +
    "</HEAD>\r\n"
    "<BODY>\r\n"
    "<P>\r\n";
const std::string kHtmlTail = "</P>\r\n</BODY>\r\n</HTML>\r\n\r\n";

}  // namespace

// Each stored level is worth three blanks, counted from the root of the tree and not from the
// exported node: TPersistent at level 1 gets three although it comes first. One empty line closes
// the export.
TEST_F(BranchExportTest, Form1IndentsStoredNamesByStoredLevel) {
    EXPECT_EQ(Gbk("   TPersistent 所在单元文件：Classes\r\n"
                  "      TComponent 所在单元文件：Classes\r\n"
                  "\r\n"),
              Form1(Find(tree, "TPersistent")));
    EXPECT_EQ(Gbk("   Exception 所在单元文件：SysUtils\r\n\r\n"), Form1(Find(tree, "Exception")))
        << "a leaf writes exactly one entry";
}

// A path starts at the root even when the export starts lower. Each entry ends in LF CR LF CR and
// the export in one more CR LF; this form also uses an ASCII colon where form 1 has a full-width
// one.
TEST_F(BranchExportTest, Form2WritesTrimmedPathsWithTheirOddLineBreaks) {
    EXPECT_EQ(Gbk("TObject\\TPersistent 所在单元文件:Classes\n\r\n\r"
                  "TObject\\TPersistent\\TComponent 所在单元文件:Classes\n\r\n\r"
                  "\r\n"),
              Form2(Find(tree, "TPersistent")));
}

TEST_F(BranchExportTest, UnitNamesWithBlanksAndChineseNames) {
    // The outline is passed as raw code page 936 bytes, while the expected text below goes through
    // Gbk.
    ClassTree padded = BuildTree(
        "TForm\t  Forms \n"
        "   \xb4\xb0\xcc\xe5\t\xb5\xa5\xd4\xaa\n");  // "窗体" in unit "单元"
    EXPECT_EQ(Gbk("TForm 所在单元文件：  Forms \r\n"
                  "   窗体 所在单元文件：单元\r\n\r\n"),
              Form1(padded.FirstNode()))
        << "form 1 prints the unit name as stored";
    EXPECT_EQ(Gbk("TForm 所在单元文件:Forms\n\r\n\r"
                  "TForm\\窗体 所在单元文件:单元\n\r\n\r\r\n"),
              Form2(padded.FirstNode()))
        << "form 2 trims it";
}

TEST_F(BranchExportTest, RenamedNodesPrintTheirCurrentNameEverywhere) {
    TreeNode component = Find(tree, "TComponent");
    tree.Rename(component, "TControl");
    EXPECT_EQ(Gbk("      TControl 所在单元文件：Classes\r\n\r\n"), Form1(component));
    EXPECT_EQ(Gbk("TObject\\TPersistent\\TControl 所在单元文件:Classes\n\r\n\r\r\n"),
              Form2(component));
}

// The page indents by three non-breaking spaces per level plus one: levels 0, 1 and 2 give 1, 4
// and 7.
TEST_F(BranchExportTest, HtmlPageIndentsWithNonBreakingSpaces) {
    EXPECT_EQ(
        kHtmlHead +
            Gbk("&nbsp;TObject 所在单元文件：System<BR>\r\n"
                "&nbsp;&nbsp;&nbsp;&nbsp;TPersistent 所在单元文件：Classes<BR>\r\n"
                "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;TComponent 所在单元文件：Classes<BR>\r\n"
                "&nbsp;&nbsp;&nbsp;&nbsp;Exception 所在单元文件：SysUtils<BR>\r\n") +
            kHtmlTail,
        Html(tree.FirstNode()));
}

TEST_F(BranchExportTest, HtmlPageEscapesMarkupInNames) {
    ClassTree generic = BuildTree("TList<T>\tGenerics & Co\n");
    EXPECT_EQ(
        kHtmlHead + Gbk("&nbsp;TList&lt;T&gt; 所在单元文件：Generics &amp; Co<BR>\r\n") + kHtmlTail,
        Html(generic.FirstNode()));
    EXPECT_EQ(Gbk("TList<T> 所在单元文件：Generics & Co\r\n\r\n"), Form1(generic.FirstNode()))
        << "text forms print names as they are";
}

TEST_F(BranchExportTest, ProgressCountsEveryNodeOfTheBranch) {
    const TreeNode root = tree.FirstNode();
    const std::pair<const char*, std::function<void()>> exports[] = {
        {"form 1", [&] { Form1(root); }},
        {"form 2", [&] { Form2(root); }},
        {"html", [&] { Html(root); }},
    };
    for (const auto& [label, run] : exports) {
        // The recorder keeps what it was told, so each format starts with a new one; otherwise the
        // steps of form 1 would be counted again for form 2.
        progress = RecordingProgress();
        run();
        EXPECT_EQ(4, progress.Maximum) << label;
        EXPECT_EQ(std::vector<int>(4, 1), progress.Steps) << label;
        EXPECT_EQ((std::vector<std::string>{"TObject", "TPersistent", "TComponent", "Exception"}),
                  progress.Texts)
            << label;
        EXPECT_EQ(1, progress.Finishes) << label;
    }
}

TEST_F(BranchExportTest, FileThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    std::filesystem::create_directory(dir / "folder.txt");
    WriteFile(dir / "old.txt", "old");
    const TreeNode root = tree.FirstNode();
    for (core::BranchFormat format :
         {core::BranchFormat::IndentedText, core::BranchFormat::Paths, core::BranchFormat::Html}) {
        // Two ways to fail: the first name is taken by a folder, the second lies in a folder that
        // does not exist. The checks after the loop show that neither was changed or created.
        for (const std::string& name : {dir / "folder.txt", dir / "missing/out.txt"}) {
            try {
                core::ExportBranch(format, name, root, progress);
                ADD_FAILURE() << name << " written";
            } catch (const core::Error& e) {
                EXPECT_EQ("Cannot create file " + name, e.what());
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.txt"));
}

constexpr core::BranchFormat kFormats[] = {core::BranchFormat::IndentedText,
                                           core::BranchFormat::Paths, core::BranchFormat::Html};

// Markup, a lead byte before "<" that takes it as its second byte, blanks that
// the paths trim, and levels deeper than the cached indents of the page.
TEST(BranchExportSizeTest, IsTheNumberOfBytesWritten) {
    ClassTree tree = BuildTree(
        "TList<T>\tGenerics & Co \n"
        "   \x81<B>\t\xb5\xa5\xd4\xaa\n"
        "      C\t\n"
        "   D&\t u \n");
    TreeNode node = Find(tree, "C");
    // Leading blanks in an outline set the level, so a caption that begins with one is given by
    // renaming.
    tree.Rename(node, " C ");
    // Hangs 67 nodes below C, at levels 3 to 69, with the stored level equal to the real depth.
    for (int level = 3; level < 70; ++level)
        node = tree.AppendChild(node, "n ", core::MakeNodeRecord("n", "", level));
    for (core::BranchFormat format : kFormats) {
        // The second top is a leaf at level 1, so the size must also count the path above the
        // exported node.
        for (TreeNode top : {tree.FirstNode(), Find(tree, "D&")}) {
            std::string bytes;
            core::NoProgress progress;
            core::WriteBranch(
                format, top, [&](std::string_view piece) { bytes += piece; }, progress);
            EXPECT_EQ(bytes.size(), core::BranchExportSize(format, top))
                << static_cast<int>(format) << " from " << top->Caption();
        }
    }
}

// The file system is asked for its room before the file is created.
TEST_F(BranchExportTest, ExportLargerThanTheFreeSpaceIsRefusedAndNothingIsWritten) {
    WriteFile(dir / "out", "old");
    const TreeNode root = tree.FirstNode();
    for (core::BranchFormat format : kFormats) {
        const std::uintmax_t size = core::BranchExportSize(format, root);
        std::string asked;
        const auto freeSpace = [&](std::uintmax_t free) {
            return [&asked, free](const std::string& name) {
                asked = name;
                return free;
            };
        };
        try {
            // One byte short must be refused; the call further down with exactly the needed size
            // must succeed. Together they fix the limit.
            core::ExportBranch(format, dir / "out", root, progress, freeSpace(size - 1));
            ADD_FAILURE() << "written with a byte too few";
        } catch (const core::Error& e) {
            EXPECT_EQ("磁盘空间不足，无法导出：文件需要 " + std::to_string(size) +
                          " 字节，目标磁盘只剩 " + std::to_string(size - 1) + " 字节。",
                      std::string(e.what()));
        }
        EXPECT_EQ(dir / "out", asked);
        // The old file is still alone in the folder, so no partial or temporary file was left
        // beside it.
        EXPECT_EQ((std::vector<std::string>{"out"}), FolderNames(dir.Path()));
        EXPECT_EQ("old", ReadFile(dir / "out"));
        EXPECT_EQ(-1, progress.Maximum) << "no export started";

        core::ExportBranch(format, dir / "out", root, progress, freeSpace(size));
        EXPECT_EQ(size, ReadFile(dir / "out").size());
        WriteFile(dir / "out", "old");
        // The export that succeeded has set Maximum, so without a new recorder the check for -1
        // would fail on the next format.
        progress = RecordingProgress();
    }
}

// Runs in the child process of the death test, so the limit of 256 MB does not touch the other
// tests. The exit code 0 is reached only if the export returns.
[[noreturn]] void ExportInSmallAddressSpace(TreeNode node) {
    const rlimit limit{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    core::NoProgress progress;
    core::ExportIndentedText("/dev/null", core::CollectBranch(node), progress);
    _exit(0);
}

// The root of a chain 16,000 deep indents by 384 MB in form 1; with far less
// address space than that the export still completes, written out in pieces.
TEST(BranchExportDeepTest, DeepBranchIsWrittenWithoutHoldingItWhole) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the address-space limit";
#endif
    constexpr int kDepth = 16000;
    ClassTree tree;
    TreeNode node = nullptr;
    // A null parent makes the first node a root. Three blanks per level over levels 0 to 15,999
    // add up to 383,976,000 bytes of indent.
    for (int i = 0; i < kDepth; ++i)
        node = tree.AppendChild(node, "n", core::MakeNodeRecord("n", "", i));
    EXPECT_EXIT(ExportInSmallAddressSpace(tree.FirstNode()), ::testing::ExitedWithCode(0), "");
}

TEST(NodePathTest, JoinsCaptionsFromTheRoot) {
    const ClassTree tree = BuildTree("TObject\n   TPersistent\n      TComponent\n");
    EXPECT_EQ("TObject", core::NodePath(tree.NodeAt(0)));
    EXPECT_EQ("TObject\\TPersistent\\TComponent", core::NodePath(tree.NodeAt(2)));
}
