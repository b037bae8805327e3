// Runs the dvcl binary and checks what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/BranchExport.h"
#include "core/TreeFile.h"
#include "core/UpdateLock.h"

namespace {

using testing_support::Payload;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TreeFileBytes;
using testing_support::WriteFile;

// The whole text is compared with standard error in UsageErrorsExitWithTwo, so a changed option or
// space in the program's usage has to be repeated here. The synopses in
// HelpAndVersionGoToStdoutAndExitWithZero hold the same command lines a second time and must
// change along with it.
constexpr const char* kUsage =
    "usage: dvcl check FILE\n"
    "       dvcl show [--locations] FILE\n"
    "       dvcl find [--rank] FILE TEXT\n"
    "       dvcl import [--utf8] TEXT|- OUT\n"
    "       dvcl export form1|form2|html FILE OUT|- [--node INDEX]\n"
    "       dvcl scan [--into TREE] [--define SYMBOL]... [--undefine SYMBOL]... OUT PATH...\n"
    "       dvcl diagram FILE CLASS OUT|- [--depth D|all] [--max M]\n"
    "       dvcl COMMAND --help\n"
    "       dvcl --help|--version\n";

// " 所在单元文件：" in code page 936 and in UTF-8.
const std::string kSep936(core::kUnitFileLabel);
// Written out in UTF-8 instead of being converted from kSep936, so the UTF-8 import tests do not
// lean on a conversion for their own input. The leading space is part of the separator: caption,
// this text and unit name follow each other with nothing added between them.
constexpr const char* kSepUtf8 = " 所在单元文件：";

using Result = testing_support::ProgramRun;
using Streams = testing_support::ProgramStreams;

// Runs the built program as a child process and hands back its standard output, standard error and
// exit code. Tests that pass no streams get the defaults; the others name a file to stand in for
// the child's input or output, such as `{.out = "/dev/full"}`.
Result Dvcl(const std::vector<std::string>& args, const Streams& streams = {}) {
    return testing_support::RunProgram(DVCL_PATH, args, streams);
}

// Names a command line in failure messages. Brackets around each argument keep blanks and empty
// arguments visible: the arguments find, tree.dvcl and "a b" become `dvcl [find] [tree.dvcl] [a
// b]`.
std::string Describe(const std::vector<std::string>& args) {
    std::string text = "dvcl";
    for (const std::string& arg : args) text += " [" + arg + "]";
    return text;
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own TempDir and
// can reuse plain names like tree.dvcl or out without meeting another test's files.
class DvclTest : public ::testing::Test {
  protected:
    // `dir / "name"` gives the path as a std::string, which is why it joins to message text with
    // +. The slash binds tighter than the plus, so `dir / "a.pas" + ":4"` is the path followed by
    // `:4` even without parentheses.
    TempDir dir;
};

// A file of no bytes counts as a tree with no nodes and succeeds, unlike the file of two bytes in
// the next test, which is an error.
TEST_F(DvclTest, CheckCountsNodes) {
    const std::string good = dir / "good.dvcl";
    // Payload takes pairs of level and caption in pre-order: EAbort at level 2 hangs under
    // Exception at level 1, which hangs under TObject. TreeFileBytes then puts the 4-byte payload
    // size in front of the compressed records.
    WriteFile(
        good,
        TreeFileBytes(Payload({{0, "TObject"}, {1, "Exception"}, {2, "EAbort"}, {0, "IUnknown"}})));
    const std::string empty = dir / "empty.dvcl";
    WriteFile(empty, "");

    for (const auto& [file, out] : {std::pair{good, "4 nodes\n"}, std::pair{empty, "0 nodes\n"}}) {
        const Result r = Dvcl({"check", file});
        EXPECT_EQ(r.out, out) << file;
        EXPECT_EQ(r.err, "") << file;
        EXPECT_EQ(r.code, 0) << file;
    }
}

// Every command that reads a tree names the file and says why it failed,
// with zlib's own reason where zlib gives one.
TEST_F(DvclTest, BadTreeFilesFailNamingTheFileAndTheReason) {
    // Three records of 76 bytes make the 228 bytes that the expected messages below count against.
    // Adding or removing a node here changes those numbers.
    const std::string payload = Payload({{0, "TObject"}, {1, "Exception"}, {2, "EAbort"}});
    const std::string whole = TreeFileBytes(payload);
    std::string badChecksum = whole;
    // A zlib stream ends with the checksum of its uncompressed data, so flipping bits in the last
    // byte leaves the records readable and makes only the final comparison fail.
    badChecksum.back() ^= 0x55;
    // The cuts follow the file's layout: 4 bytes of size, 2 bytes of zlib header, the compressed
    // data, 4 bytes of checksum. Six bytes therefore leave a header and no data, hence "0 of 228".
    // For the data that is not zlib, 0x5555 is 21845, which leaves 21 when divided by 31, while a
    // valid header leaves 0.
    const struct {
        const char* what;
        std::optional<std::string> bytes;  // none: no file of that name
        std::string message;
    } cases[] = {
        {"size cut short", whole.substr(0, 2),
         "Stream read error (the file is shorter than the 4-byte payload size)"},
        {"stream cut after its header", whole.substr(0, 6),
         "Stream read error (the file is cut short after 0 of 228 bytes)"},
        {"stream cut before its checksum", whole.substr(0, whole.size() - 4),
         "Stream read error (the file is cut short before the stream's checksum)"},
        {"size only", whole.substr(0, 4),
         "Stream read error (the file is cut short after 0 of 228 bytes)"},
        {"size not a whole record",
         testing_support::Int32Bytes(75) + testing_support::Compress(payload.substr(0, 75)),
         "Stream read error (the payload size 75 is not a whole number of 76-byte records)"},
        {"size beyond the stream",
         testing_support::Int32Bytes(static_cast<int>(payload.size() + 76)) +
             testing_support::Compress(payload),
         "Stream read error (the stream ends after 228 of 304 bytes)"},
        {"negative size", testing_support::Int32Bytes(-76) + whole.substr(4),
         "Value must be between 1 and 2147483647 (the payload size is -76)"},
        {"not zlib data", whole.substr(0, 4) + std::string(40, '\x55'),
         "error (incorrect header check)"},
        {"checksum wrong", badChecksum, "error (incorrect data check)"},
        {"missing file", std::nullopt, "Cannot open file (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir / "bad.dvcl";
        // The cases share one path, so the previous case's file has to go first. Without this the
        // missing-file case, which writes nothing, would read the damaged file of the case before
        // it.
        std::filesystem::remove(file);
        if (c.bytes) WriteFile(file, *c.bytes);
        // One command line for each way of reading a tree. The scan gets a valid source file, so
        // the damaged tree given to --into is the only thing that can stop it.
        const std::vector<std::vector<std::string>> commands = {
            {"check", file},
            {"show", file},
            {"find", file, "T"},
            {"export", "html", file, "-"},
            {"scan", "--into", file, dir / "out", dir / "a.pas"}};
        WriteFile(dir / "a.pas",
                  "unit A;\ninterface\ntype TA = class end;\nimplementation\nend.\n");
        for (const auto& args : commands) {
            const Result r = Dvcl(args);
            // Nothing may be printed before the failure is known: show and export must not emit
            // the nodes of a tree whose end turns out to be damaged.
            EXPECT_EQ(r.out, "") << Describe(args);
            EXPECT_EQ(r.err, "dvcl: " + file + ": " + c.message + "\n") << Describe(args);
            EXPECT_EQ(r.code, 1) << Describe(args);
        }
    }
    // A tree file is named as the user gave it.
    const Result folder = Dvcl({"check", "."});
    // A relative name is repeated as given and not turned into a full path, so the message starts
    // with a single dot here.
    EXPECT_EQ(folder.err, "dvcl: .: Cannot open file (Is a directory)\n");
    EXPECT_EQ(folder.code, 1);
    // States 0 bytes and holds gigabytes; refuses the header's 4-byte read.
    const Result procfs = Dvcl({"check", "/proc/self/pagemap"});
    EXPECT_EQ(procfs.err, "dvcl: /proc/self/pagemap: Cannot open file (Invalid argument)\n");
    EXPECT_EQ(procfs.code, 1);
}

// Exit code 2 and the full usage text are for command lines that cannot be understood; failures
// while carrying out a well-formed command give 1 and a message. An index of "x" is thus a usage
// error, while an index past the last node is tested in ExportFailures.
TEST_F(DvclTest, UsageErrorsExitWithTwo) {
    const std::string file = dir / "tree.dvcl";
    WriteFile(file, TreeFileBytes(Payload({{0, "TObject"}})));
    // Some rows differ from a valid line in one detail only: options come before OUT for scan,
    // --into is accepted once, --help stands alone after a known command, and "all" is a depth but
    // not a box count. Command names are case-sensitive, so CHECK is refused.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob", file},
        {"CHECK", file},
        {"check"},
        {"check", file, file},
        {"show"},
        {"show", file, file},
        {"find", file},
        {"find", file, "T", "T"},
        {"find", "--rank", file},
        {"find", "--rank", file, "T", "T"},
        {"--nope"},
        {"--version", "x"},
        {"--help", "check"},
        {"frob", "--help"},
        {"check", file, "--help"},
        {"import"},
        {"import", file},
        {"import", "--utf8", file},
        {"import", file, dir / "out", dir / "extra"},
        {"--utf8", "import", file, dir / "out"},
        {"export", "form3", file, dir / "out"},
        {"export", "form1", file},
        {"export", "form1", file, dir / "out", "--node"},
        {"export", "form1", file, dir / "out", "--node", "x"},
        {"export", "form1", file, dir / "out", "--index", "0"},
        {"scan"},
        {"scan", dir / "out"},
        {"scan", "--into", file, dir / "out"},
        {"scan", "--define", "X", dir / "out"},
        {"scan", dir / "out", "--define", "X", dir / "a.pas"},
        {"scan", "--into", file, "--into", file, dir / "out", dir / "a.pas"},
        {"diagram", file, "TObject"},
        {"diagram", file, "TObject", dir / "out.svg", dir / "extra.svg"},
        {"diagram", file, "TObject", dir / "out.svg", "--depth"},
        {"diagram", file, "TObject", dir / "out.svg", "--depth", "-1"},
        {"diagram", file, "TObject", dir / "out.svg", "--depth", "everything"},
        {"diagram", file, "TObject", dir / "out.svg", "--max", "0"},
        {"diagram", file, "TObject", dir / "out.svg", "--max", "all"},
    };
    for (const auto& args : cases) {
        const Result r = Dvcl(args);
        EXPECT_EQ(r.out, "") << Describe(args);
        EXPECT_EQ(r.err, kUsage) << Describe(args);
        EXPECT_EQ(r.code, 2) << Describe(args);
    }
    // The arguments are judged before any output is opened, so a refused command leaves neither of
    // the output names used above.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.svg"));
}

// Uses TEST without the fixture because nothing here reads or writes a file.
TEST(DvclHelp, HelpAndVersionGoToStdoutAndExitWithZero) {
    const Result version = Dvcl({"--version"});
    // ORVESSA_VERSION has to be a string literal, since the compiler joins it with the literals on
    // both sides.
    EXPECT_EQ(version.out, "dvcl " ORVESSA_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.code, 0);

    const Result help = Dvcl({"--help"});
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: dvcl ")) << help.out;

    // Each command's own usage: its synopsis, then what it does.
    const struct {
        const char* command;
        const char* synopsis;
    } commands[] = {
        {"check", "check FILE"},
        {"show", "show [--locations] FILE"},
        {"find", "find [--rank] FILE TEXT"},
        {"import", "import [--utf8] TEXT|- OUT"},
        {"export", "export form1|form2|html FILE OUT|- [--node INDEX]"},
        {"scan", "scan [--into TREE] [--define SYMBOL]... [--undefine SYMBOL]... OUT PATH..."},
        {"diagram", "diagram FILE CLASS OUT|- [--depth D|all] [--max M]"},
    };
    for (const auto& c : commands) {
        // The line break is part of the synopsis, so a command's line in the general help must end
        // exactly where this one does. An option added at the end of either text alone fails the
        // search below.
        const std::string synopsis = "dvcl " + std::string(c.synopsis) + "\n";
        const Result r = Dvcl({c.command, "--help"});
        EXPECT_EQ(r.err, "") << c.command;
        EXPECT_EQ(r.code, 0) << c.command;
        // Four spaces right after the synopsis line show that an indented description follows,
        // without fixing its wording.
        EXPECT_TRUE(r.out.starts_with("usage: " + synopsis + "    ")) << r.out;
        EXPECT_NE(help.out.find(synopsis), std::string::npos) << c.command;
    }
}

// The window writes the same bytes for the selected node through the same writers.
TEST_F(DvclTest, ExportWritesTheBranchOfTheNodeAtIndex) {
    const std::string file = dir / "tree.dvcl";
    // In pre-order the indices are TObject 0, TPersistent 1, TComponent 2, the Chinese caption 3
    // and Exception 4. Index 1 is a branch with two children and a sibling after it, so an export
    // that ran past the branch would wrongly include Exception.
    WriteFile(file, TreeFileBytes(Payload({{0, "TObject"},
                                           {1, "TPersistent"},
                                           {2, "TComponent"},
                                           {2, "\xb4\xb0\xcc\xe5"},  // 窗体
                                           {1, "Exception"}})));
    core::NoProgress progress;
    const core::ClassTree tree = core::DecodeTreeFile(ReadFile(file), progress);
    const core::TreeNode persistent = tree.NodeAt(1);
    const core::TreeNode root = tree.NodeAt(0);
    // What the window writes for the same branch.
    const struct {
        // The first element is the format name; the rest are options, which go after FILE and OUT
        // when the command line is put together below. The row without --node expects the branch
        // of node 0.
        std::vector<std::string> args;
        core::BranchFormat format;
        const core::TreeNode node;
    } cases[] = {
        {{"form1", "--node", "1"}, core::BranchFormat::IndentedText, persistent},
        {{"form2", "--node", "1"}, core::BranchFormat::Paths, persistent},
        {{"html", "--node", "1"}, core::BranchFormat::Html, persistent},
        {{"html"}, core::BranchFormat::Html, root},
    };
    for (const auto& c : cases) {
        // The expected bytes come from calling the exporter in this process, so the test checks
        // that the program picks the right node and format and passes the bytes on unchanged. It
        // does not check the formats themselves.
        core::ExportBranch(c.format, dir / "expected", c.node, progress);
        const std::string expected = ReadFile(dir / "expected");
        // To a file, and as the same bytes on stdout.
        for (const std::string& out : {dir / "out", std::string("-")}) {
            std::vector<std::string> args = {"export", c.args[0], file, out};
            args.insert(args.end(), c.args.begin() + 1, c.args.end());
            const Result r = Dvcl(args);
            EXPECT_EQ(r.err, "") << Describe(args);
            EXPECT_EQ(r.code, 0) << Describe(args);
            // With a file as OUT, standard output must stay empty. With "-" it must hold the
            // export and nothing else, so that it can be piped on.
            EXPECT_EQ(r.out, out == "-" ? expected : "") << Describe(args);
            if (out != "-") {
                EXPECT_EQ(expected, ReadFile(out)) << Describe(args);
            }
        }
    }
}

// These command lines are well formed and fail while running, so they exit with 1. Two nodes make
// 0 and 1 the valid indices; -1 is read as a number and then refused as an index, not as bad
// usage.
TEST_F(DvclTest, ExportFailures) {
    const std::string file = dir / "tree.dvcl";
    WriteFile(file, TreeFileBytes(Payload({{0, "TObject"}, {1, "TPersistent"}})));
    const std::string empty = dir / "empty.dvcl";
    WriteFile(empty, "");
    const std::string out = dir / "out";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"export", "form1", file, out, "--node", "2"},
         "dvcl: " + file + ": Invalid index (2 is outside 0 to 1)\n"},
        {{"export", "form1", file, out, "--node", "-1"},
         "dvcl: " + file + ": Invalid index (-1 is outside 0 to 1)\n"},
        {{"export", "form2", empty, "-"},
         "dvcl: " + empty + ": Invalid index (the tree is empty)\n"},
        {{"export", "html", file, dir / "no/such/out.htm"},
         "dvcl: " + (dir / "no/such/out.htm") +
             ": Cannot create file (No such file or directory)\n"},
        {{"export", "html", file, dir.Path().string()},
         "dvcl: " + dir.Path().string() + ": Cannot create file (Is a directory)\n"},
        {{"export", "form2", dir / "missing.dvcl", out},
         "dvcl: " + (dir / "missing.dvcl") + ": Cannot open file (No such file or directory)\n"},
        {{"export", "form1", file, "/dev/full"},
         "dvcl: /dev/full: Stream write error (No space left on device)\n"},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl(c.args);
        EXPECT_EQ(r.out, "") << Describe(c.args);
        EXPECT_EQ(r.err, c.err) << Describe(c.args);
        EXPECT_EQ(r.code, 1) << Describe(c.args);
        // Several rows name this file as OUT, and a failed export must not leave it behind, either
        // empty or partly written.
        EXPECT_FALSE(std::filesystem::exists(out)) << Describe(c.args);
    }
}

// Each command that prints to stdout, with little and with much to print.
TEST_F(DvclTest, AFullStdoutIsAWriteError) {
    const std::string small = dir / "small.dvcl";
    WriteFile(small, TreeFileBytes(Payload({{0, "TObject"}, {1, "TPersistent"}})));
    // More than stdio buffers, so that show fails while it still has lines to write.
    std::vector<std::pair<int, std::string>> many;
    // One root with 4999 children. A line such as T1234 with its unit takes 16 bytes, so show
    // prints about 78 KB, and its writes fail midway. The small tree's output fits in a stdio
    // buffer, so there the failure surfaces only when the buffer is flushed.
    for (int i = 0; i < 5000; ++i) many.emplace_back(i == 0 ? 0 : 1, "T" + std::to_string(i));
    const std::string big = dir / "big.dvcl";
    WriteFile(big, TreeFileBytes(Payload(many)));
    WriteFile(dir / "a.pas", "unit A;\ninterface\ntype TA = class end;\nimplementation\nend.\n");

    const std::vector<std::vector<std::string>> cases = {
        {"check", small},
        {"show", small},
        {"show", big},
        {"find", small, "T"},
        {"export", "form1", small, "-"},
        {"export", "html", big, "-"},
        {"scan", dir / "out.dvcl", dir / "a.pas"},
    };
    for (const auto& args : cases) {
        // On Linux /dev/full accepts being opened and refuses each write for lack of space. The
        // program has to notice failed writes and a failed final flush, or it would exit with 0
        // after losing its output.
        const Result r = Dvcl(args, {.out = "/dev/full"});
        EXPECT_EQ(r.err, "dvcl: standard output: Stream write error (No space left on device)\n")
            << Describe(args);
        EXPECT_EQ(r.code, 1) << Describe(args);
    }
}

// Each level indents by three spaces, and a tab separates the caption from the unit. The file
// holds its text in code page 936, so the four bytes of the Chinese caption must come out as two
// UTF-8 characters, in the unit column as well.
TEST_F(DvclTest, ShowPrintsUtf8Outline) {
    const std::string file = dir / "tree.dvcl";
    WriteFile(file, TreeFileBytes(Payload({{0, "TObject"},
                                           {1, "TPersistent"},
                                           {2, "\xb4\xb0\xcc\xe5"},  // 窗体
                                           {3, "TForm"},
                                           {1, "Exception"}})));
    const Result r = Dvcl({"show", file});
    EXPECT_EQ(r.out,
              "TObject\tUTObject\n"
              "   TPersistent\tUTPersistent\n"
              "      窗体\tU窗体\n"
              "         TForm\tUTForm\n"
              "   Exception\tUException\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
}

// Adds one ready tree to the fixture for the find tests. Its pre-order indices, which the expected
// outputs quote, run from TObject at 0 to TInterfacedObject at 5, with TForm deepest at 3.
class DvclFindTest : public DvclTest {
  protected:
    void SetUp() override {
        WriteFile(file, TreeFileBytes(Payload({{0, "TObject"},
                                               {1, "TPersistent"},
                                               {2, "\xb4\xb0\xcc\xe5"},  // 窗体
                                               {3, "TForm"},
                                               {1, "Exception"},
                                               {0, "TInterfacedObject"}})));
    }
    // Built from `dir`, which belongs to the base class and so is already constructed when this
    // initializer runs. The file itself appears only in SetUp.
    const std::string file = dir / "tree.dvcl";
};

// The text is trimmed and matched anywhere in a caption without regard to case. "E" therefore hits
// TObject, TPersistent, Exception and TInterfacedObject, but not TForm. The number printed first
// is the pre-order index, counted as export's --node counts it.
TEST_F(DvclFindTest, PrintsIndexAndPathOfEveryHitInOrder) {
    const struct {
        std::string text;
        std::string out;
    } cases[] = {
        {"object", "0\tTObject\n5\tTInterfacedObject\n"},
        {"窗", "2\tTObject\\TPersistent\\窗体\n"},
        {" \ttform  ", "3\tTObject\\TPersistent\\窗体\\TForm\n"},
        {"E", "0\tTObject\n1\tTObject\\TPersistent\n4\tTObject\\Exception\n5\tTInterfacedObject\n"},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl({"find", file, c.text});
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "") << c.text;
        EXPECT_EQ(r.code, 0) << c.text;
    }
}

TEST_F(DvclFindTest, RankPrintsTheLocatorsOrderBestFirst) {
    const struct {
        std::string text;
        std::string out;
        int code;
    } cases[] = {
        {"E", "4\tTObject\\Exception\n0\tTObject\n1\tTObject\\TPersistent\n5\tTInterfacedObject\n",
         0},
        {"tio", "5\tTInterfacedObject\n4\tTObject\\Exception\n", 0},
        {"窗", "2\tTObject\\TPersistent\\窗体\n", 0},
        {"unit:System", "", 1},
        {"zzz", "", 1},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl({"find", "--rank", file, c.text});
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.err, "") << c.text;
        EXPECT_EQ(r.code, c.code) << c.text;
    }
}

// Exit code 1 with both streams empty lets a script tell "not found" from an error, which prints a
// message. Blank text counts as no hit, not as a match for every node, and two characters of which
// only the first matches are no hit either.
TEST_F(DvclFindTest, NoHitPrintsNothingAndExitsWithOne) {
    const std::string empty = dir / "empty.dvcl";
    WriteFile(empty, "");
    for (const auto& [tree, text] : {std::pair{file, "zzz"}, std::pair{file, "  "},
                                     std::pair{file, "窗口"}, std::pair{empty, "T"}}) {
        const Result r = Dvcl({"find", tree, text});
        // Joining the two streams checks in one comparison that both are empty.
        EXPECT_EQ(r.out + r.err, "") << text;
        EXPECT_EQ(r.code, 1) << text;
    }
}

// Shared by the code page 936 and the UTF-8 import, which describe the same six nodes, so both
// encodings are held to one result.
constexpr const char* kImportedOutline =
    "TObject\tSystem\n"
    "   TPersistent\tClasses\n"
    "      TComponent\tClasses\n"
    "         窗体\t窗体单元\n"
    "   Exception\tSysUtils\n"
    "TInterfacedObject\tSystem\n";

// Goes from text to tree file and back to text, so import and show are checked against each other.
// Three spaces of indent make one level, and the empty line at the end must not become a seventh
// node.
TEST_F(DvclTest, ImportCp936TextThenShowGivesSameTree) {
    const std::string text = dir / "tree.txt";
    WriteFile(text, "TObject" + kSep936 + "System\r\n" + "   TPersistent" + kSep936 +
                        "Classes\r\n" + "      TComponent" + kSep936 + "Classes\r\n" +
                        "         \xb4\xb0\xcc\xe5" + kSep936 +
                        "\xb4\xb0\xcc\xe5\xb5\xa5\xd4\xaa\r\n" + "   Exception" + kSep936 +
                        "SysUtils\r\n" + "TInterfacedObject" + kSep936 + "System\r\n" + "\r\n");
    const std::string out = dir / "tree.dvcl";
    const Result imported = Dvcl({"import", text, out});
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.err, "");
    // An assertion, not an expectation: without an imported file the commands below would only add
    // failures that hide the first one.
    ASSERT_EQ(imported.code, 0);

    const Result shown = Dvcl({"show", out});
    EXPECT_EQ(shown.out, kImportedOutline);
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(Dvcl({"check", out}).out, "6 nodes\n");
}

TEST_F(DvclTest, ImportUtf8Text) {
    const std::string text = dir / "tree.txt";
    // The same lines as in the code page 936 test, but ended by a bare line feed instead of a
    // carriage return and line feed, so both line endings are covered between the two tests.
    WriteFile(text, std::string("TObject") + kSepUtf8 + "System\n" + "   TPersistent" + kSepUtf8 +
                        "Classes\n" + "      TComponent" + kSepUtf8 + "Classes\n" +
                        "         窗体" + kSepUtf8 + "窗体单元\n" + "   Exception" + kSepUtf8 +
                        "SysUtils\n" + "TInterfacedObject" + kSepUtf8 + "System\n");
    const std::string out = dir / "tree.dvcl";
    const Result imported = Dvcl({"import", "--utf8", text, out});
    EXPECT_EQ(imported.err, "");
    ASSERT_EQ(imported.code, 0);
    EXPECT_EQ(Dvcl({"show", out}).out, kImportedOutline);
}

TEST_F(DvclTest, ImportUtf8DropsAByteOrderMark) {
    const std::string text = dir / "bom.txt";
    // A hex escape takes in as many hex digits as follow it. The T of TObject is not one, so the
    // mark ends after BF; a caption starting with A to F would have to go into a separate literal.
    // Without the mark dropped, these bytes would become part of the root's caption.
    WriteFile(text, "\xEF\xBB\xBFTObject\n   TPersistent\n");
    const std::string out = dir / "bom.dvcl";
    ASSERT_EQ(Dvcl({"import", "--utf8", text, out}).code, 0);
    // A line without the unit label is still a node. Its unit is empty, so the tab is followed
    // directly by the line break.
    EXPECT_EQ(Dvcl({"show", out}).out, "TObject\t\n   TPersistent\t\n");
}

// Text to import may come down a pipe, as from a program's output.
TEST_F(DvclTest, ImportReadsTextFromAPipe) {
    const std::string pipe = dir / "text.pipe";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    // Opening a named pipe for writing waits until someone opens it for reading. The writer
    // therefore needs its own thread; called here directly, it would block before the program is
    // ever started.
    std::thread writer([&] { WriteFile(pipe, "A\n   B\n"); });
    const std::string out = dir / "piped.dvcl";
    const Result imported = Dvcl({"import", pipe, out});
    // Joined before the assertions, because an assertion that returns early would destroy a thread
    // that can still be joined, and that ends the whole test program.
    writer.join();
    EXPECT_EQ(imported.err, "");
    ASSERT_EQ(imported.code, 0);
    EXPECT_EQ(Dvcl({"show", out}).out, "A\t\n   B\t\n");
}

// Both encodings go through both ways of input. The files are then compared byte for byte, which
// also shows that neither the source's name nor the way it was read ends up in the tree file.
TEST_F(DvclTest, ImportFromStdinEqualsImportFromTheFile) {
    const std::string text = dir / "tree.txt";
    WriteFile(text, "TObject" + kSep936 + "System\r\n   \xb4\xb0\xcc\xe5" + kSep936 + "Forms\r\n");
    const std::string utf8Text = dir / "utf8.txt";
    WriteFile(utf8Text, std::string("\xEF\xBB\xBFTObject") + kSepUtf8 + "System\n   窗体" +
                            kSepUtf8 + "Forms\n");
    for (const auto& [option, file] : {std::pair{"", text}, std::pair{"--utf8", utf8Text}}) {
        SCOPED_TRACE(file);
        std::vector<std::string> fromFile = {"import", file, dir / "from-file.dvcl"};
        std::vector<std::string> fromStdin = {"import", "-", dir / "from-stdin.dvcl"};
        if (*option) {
            // The option belongs directly after the command name: one placed in front of "import"
            // is a usage error.
            fromFile.insert(fromFile.begin() + 1, option);
            fromStdin.insert(fromStdin.begin() + 1, option);
        }
        ASSERT_EQ(Dvcl(fromFile).code, 0);
        const Result r = Dvcl(fromStdin, {.in = file});
        EXPECT_EQ(r.out + r.err, "");
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(ReadFile(dir / "from-file.dvcl"), ReadFile(dir / "from-stdin.dvcl"));
        EXPECT_EQ(Dvcl({"show", dir / "from-stdin.dvcl"}).out, "TObject\tSystem\n   窗体\tForms\n");
    }
}

TEST_F(DvclTest, ImportReplacesExistingTreeFile) {
    const std::string text = dir / "tree.txt";
    WriteFile(text, "A\n   B\n");
    const std::string out = dir / "tree.dvcl";
    // An older tree stands at OUT. The result must hold only the imported nodes, so import
    // replaces the file and does not merge with it.
    WriteFile(out, TreeFileBytes(Payload({{0, "Old"}})));
    ASSERT_EQ(Dvcl({"import", text, out}).code, 0);
    EXPECT_EQ(Dvcl({"show", out}).out, "A\t\n   B\t\n");
}

TEST_F(DvclTest, ImportFailures) {
    const std::string text = dir / "tree.txt";
    WriteFile(text, "A\n   B\n");
    const std::string missingText = dir / "missing.txt";
    const std::string intoMissingFolder = dir / "nofolder/out.dvcl";
    const std::string dangling = dir / "dangling.dvcl";
    // The link's target does not exist. Import must refuse to write through it instead of creating
    // the target, and the last check of the test looks for exactly that file.
    std::filesystem::create_symlink("nothing.dvcl", dangling);
    // Blank lines, which make no nodes, one past the most a tree file holds:
    // input of no stated size is read no further.
    const std::string tooManyLines = dir / "lines.txt";
    // 28256363 records of 76 bytes are 2147483588 bytes, which still fits the signed 32-bit
    // payload size with its maximum of 2147483647. One record more would be 2147483664, so this
    // many lines is one too many.
    WriteFile(tooManyLines, std::string(28256364, '\n'));
    const std::string folder = dir.Path().string();
    const struct {
        std::vector<std::string> args;
        std::string err;
        // Standard input is empty unless a row says otherwise, so a command that read it by
        // mistake would meet the end of input and not wait for a terminal. A folder can be opened
        // for reading but not read, which is how its row gets a read error instead of an open
        // error.
        std::string in = "/dev/null";
    } cases[] = {
        {{"import", text, intoMissingFolder},
         "dvcl: " + intoMissingFolder + ": Cannot create file (No such file or directory)\n"},
        {{"import", text, folder}, "dvcl: " + folder + ": Cannot create file (Is a directory)\n"},
        {{"import", text, dir / "nofolder/"},
         "dvcl: " + (dir / "nofolder/") + ": Cannot create file (no file name)\n"},
        {{"import", text, dangling},
         "dvcl: " + dangling + ": Cannot create file (the link points at nothing)\n"},
        {{"import", missingText, dir / "out.dvcl"},
         "dvcl: " + missingText + ": Cannot open file (No such file or directory)\n"},
        {{"import", folder, dir / "out.dvcl"},
         "dvcl: " + folder + ": Cannot open file (Is a directory)\n"},
        {{"import", text, "/dev/full"},
         "dvcl: /dev/full: Stream write error (No space left on device)\n"},
        {{"import", "-", dir / "out.dvcl"},
         "dvcl: standard input: Stream read error (Is a directory)\n",
         folder},
        {{"import", "-", dir / "out.dvcl"},
         "dvcl: standard input: more than 28256363 lines, the most nodes a tree file holds\n",
         tooManyLines},
        {{"import", "/proc/self/pagemap", dir / "out.dvcl"},
         "dvcl: /proc/self/pagemap: Cannot open file (it holds more than the 0 bytes its size "
         "states)\n"},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl(c.args, {.in = c.in});
        EXPECT_EQ(r.out, "") << Describe(c.args);
        EXPECT_EQ(r.err, c.err) << Describe(c.args);
        EXPECT_EQ(r.code, 1) << Describe(c.args);
    }
    // Besides the output file, the missing folder must not have been created on the way: import
    // does not make parent folders for OUT.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dvcl"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nofolder"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing.dvcl"));
}

// The source files declare TBase, TOne and TChild. The other two of the five added nodes are
// parents without a declaration: TMissing, which is named, and TObject, which a class without a
// parent gets. Only TMissing earns the warning.
TEST_F(DvclTest, ScanBuildsTheTreeAndReportsWhatItCouldNotPlace) {
    std::filesystem::create_directory(dir / "src");
    WriteFile(dir / "src/base.pas",
              "unit Base;\ninterface\ntype\n  TBase = class end;\n  TOne = class(TMissing) end;\n"
              "implementation\nend.\n");
    WriteFile(dir / "child.pas",
              "unit Child;\ninterface\nuses Base;\ntype TChild = class(TBase) end;\n"
              "implementation\nend.\n");
    // A folder and a single file can be mixed as sources. TChild's parent is declared in the
    // folder's unit, so the scan has to join classes across files before it can place them.
    const Result r = Dvcl({"scan", dir / "out.dvcl", dir / "src", dir / "child.pas"});
    // Scripts read the first line; the second tells the added classes from the parents
    // the sources only name.
    EXPECT_EQ(r.out,
              "3 classes in 2 files: 5 added, 0 kept, 0 conflicts, 1 warnings\n"
              "5 added: 3 classes, 2 undeclared parents\n");
    // Warnings go to standard error and leave the exit code at 0. The position is file and line:
    // TOne stands on the fifth line of base.pas.
    EXPECT_EQ(r.err, dir / "src/base.pas" +
                         ":5: parent TMissing of TOne is not declared in the scanned sources\n");
    EXPECT_EQ(r.code, 0);
    // Parents that are only named become nodes with an empty unit, so TOne keeps its place under
    // TMissing and does not move to the root.
    EXPECT_EQ(Dvcl({"show", dir / "out.dvcl"}).out,
              "TMissing\t\n"
              "   TOne\tBase\n"
              "TObject\t\n"
              "   TBase\tBase\n"
              "      TChild\tChild\n");
}

TEST_F(DvclTest, ScanKeepsWholeNamesAndWhereEachClassIsDeclared) {
    // At 59 characters this name does not fit whole in a node record, and neither does the unit
    // name below. The test thus shows that whole names are stored in addition to the fixed-size
    // records.
    const std::string longName = "TObjectDictionary<TKey,TValue>.TValueCollection.TEnumerator";
    WriteFile(dir / "Spring.Collections.Dictionaries.pas",
              "unit Spring.Collections.Dictionaries;\ninterface\ntype\n"
              "  TObjectDictionary<TKey,TValue> = class\n  type\n"
              "    TValueCollection = class\n    type\n"
              "      TEnumerator = class end;\n    end;\n  end;\nimplementation\nend.\n");
    const Result scan = Dvcl({"scan", dir / "out.dvcl", dir.Path().string()});
    EXPECT_EQ("", scan.err) << "nothing is cut, so nothing is reported";
    const std::string source = dir / "Spring.Collections.Dictionaries.pas";
    EXPECT_EQ(Dvcl({"show", "--locations", dir / "out.dvcl"}).out,
              "TObject\t\n"
              "   TObjectDictionary<TKey,TValue>\tSpring.Collections.Dictionaries\t" +
                  source +
                  ":4\n"
                  "   TObjectDictionary<TKey,TValue>.TValueCollection\tSpring.Collections."
                  "Dictionaries\t" +
                  source + ":6\n   " + longName + "\tSpring.Collections.Dictionaries\t" + source +
                  ":8\n");
    EXPECT_EQ(Dvcl({"find", dir / "out.dvcl", "TEnumerator"}).out,
              "3\tTObject\\" + longName + "\n");

    // A tree made when names were cut: scanning into it keeps its nodes.
    core::FileState state;
    core::NoProgress progress;
    // Builds the tree from bare records, which hold the cut names, and without declaration places.
    // The arguments of a record are caption, unit and level.
    core::SaveTreeFile(
        core::TreeOfRecords({core::MakeNodeRecord("TObject", "", 0),
                             core::MakeNodeRecord(longName, "Spring.Collections.Dictionaries", 1)}),
        state, dir / "old.dvcl", progress);
    // The scan has to recognise the cut name as the start of the whole one. If it did not,
    // TEnumerator would be added a second time, and the report would count three added classes and
    // none kept.
    const Result into = Dvcl({"scan", "--into", dir / "old.dvcl", dir / "new.dvcl", source});
    EXPECT_EQ(
        "3 classes in 1 files: 2 added, 1 kept, 0 conflicts, 0 warnings\n"
        "2 added: 2 classes, 0 undeclared parents\n",
        into.out);
    EXPECT_EQ("", into.err);
    // Having matched the node, the merge gives it its whole caption and unit, although the tree it
    // came from held them cut.
    EXPECT_NE(std::string::npos,
              Dvcl({"show", dir / "new.dvcl"})
                  .out.find("   " + longName + "\tSpring.Collections.Dictionaries\n"));

    // A damaged block: the records' names, a warning, and success.
    std::string bytes = ReadFile(dir / "out.dvcl");
    // Flips a single bit close to the end of the file, behind the compressed records. They still
    // decode, so only the whole names and places kept in the block are lost.
    bytes[bytes.size() - 40] ^= 0x01;
    WriteFile(dir / "damaged.dvcl", bytes);
    const Result shown = Dvcl({"show", dir / "damaged.dvcl"});
    EXPECT_EQ(0, shown.code);
    EXPECT_TRUE(shown.err.starts_with("dvcl: " + dir / "damaged.dvcl" + ": warning: "))
        << shown.err;
    // With the block ignored, the unit falls back to the 16 characters the record holds.
    EXPECT_NE(std::string::npos, shown.out.find("\tSpring.Collectio\n"));
}

// The symbols a scan starts each unit with decide the branch that counts.
TEST_F(DvclTest, ScanDefinesAndUndefinesSymbols) {
    // TBase is only another name for TVcl or TFmx, chosen by the conditions. With MSWINDOWS
    // defined and FMX not, it is TVcl; defining FMX takes the inner else branch, and dropping
    // MSWINDOWS takes the outer one.
    WriteFile(dir / "a.pas",
              "unit A;\ninterface\ntype\n  TVcl = class end;\n  TFmx = class end;\n"
              "{$IFDEF MSWINDOWS}{$IFNDEF FMX} TBase = TVcl; {$ELSE} TBase = TFmx; {$ENDIF}"
              "{$ELSE} TBase = TFmx; {$ENDIF}\n"
              "  TTree = class(TBase) end;\nimplementation\nend.\n");
    // The rows also show that MSWINDOWS is defined from the start, that symbols ignore case, since
    // "mswindows" removes it, and that an --undefine after a --define of the same symbol cancels
    // it.
    const struct {
        std::vector<std::string> options;
        const char* parent;
    } cases[] = {
        {{}, "TVcl"},
        {{"--define", "FMX"}, "TFmx"},
        {{"--undefine", "mswindows"}, "TFmx"},
        {{"--define", "FMX", "--undefine", "FMX"}, "TVcl"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"scan"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "out.dvcl", dir / "a.pas"});
        const Result r = Dvcl(args);
        EXPECT_EQ(r.code, 0) << r.err;
        // TTree must stand directly under the class behind the alias, with no node for TBase
        // between them. The six spaces put it at level 2. The search starts at the parent's name,
        // so the parent's own indent is not compared.
        EXPECT_NE(Dvcl({"show", dir / "out.dvcl"})
                      .out.find(std::string(c.parent) + "\tA\n      TTree\tA\n"),
                  std::string::npos)
            << Describe(args);
    }
}

TEST_F(DvclTest, ScanIntoMergesWithTheTreeAndLeavesItAsItWas) {
    const std::string tree = dir / "tree.dvcl";
    // The tree places TChild under TOther in unit UTChild, while the source says TBase and unit A.
    // That makes two conflicts for a single class, one for the unit and one for the parent.
    WriteFile(tree, TreeFileBytes(Payload({{0, "TObject"}, {1, "TOther"}, {2, "TChild"}})));
    const std::string before = ReadFile(tree);
    // TChild comes before its parent TBase in the source, so the scan also has to resolve a parent
    // declared further down.
    WriteFile(dir / "a.pas",
              "unit A;\ninterface\ntype\n  TChild = class(TBase) end;\n"
              "  TBase = class end;\nimplementation\nend.\n");
    const Result r = Dvcl({"scan", "--into", tree, dir / "out.dvcl", dir / "a.pas"});
    EXPECT_EQ(r.out,
              "2 classes in 1 files: 1 added, 1 kept, 2 conflicts, 0 warnings\n"
              "1 added: 1 classes, 0 undeclared parents\n");
    EXPECT_EQ(r.err, dir / "a.pas" +
                         ":4: TChild: the tree gives unit UTChild, the sources A; the tree's is "
                         "kept\n" +
                         dir / "a.pas" +
                         ":4: TChild is under TOther (UTOther) in the tree and under TBase (A) in "
                         "the sources; it is left where it is\n");
    EXPECT_EQ(r.code, 0);
    // In both conflicts the existing tree wins. Only TBase is new, and it goes under the TObject
    // that is already there, so no undeclared parent is counted.
    EXPECT_EQ(Dvcl({"show", dir / "out.dvcl"}).out,
              "TObject\tUTObject\n"
              "   TOther\tUTOther\n"
              "      TChild\tUTChild\n"
              "   TBase\tA\n");
    // OUT is a different file here, so the tree given to --into may only be read.
    EXPECT_EQ(before, ReadFile(tree));
}

// An update of a tree that another holds waits for it, then reads the tree
// as the other left it, so neither update is lost.
TEST_F(DvclTest, ScanIntoATreeBeingUpdatedWaitsAndKeepsTheOtherUpdate) {
    const std::string tree = dir / "tree.dvcl";
    WriteFile(tree, TreeFileBytes(Payload({{0, "TObject"}})));
    WriteFile(dir / "a.pas", "unit A;\ninterface\ntype\n  TA = class end;\nimplementation\nend.\n");
    // Held in an optional so that reset() can release the lock at a chosen moment instead of at
    // the end of the test.
    std::optional<core::UpdateLock> other(std::in_place, tree);
    Result scan;
    // The tree is both input and output, the case in which a lost update could happen. The thread
    // writes its result into `scan`, so that may be read only after the join.
    std::thread scanning([&] { scan = Dvcl({"scan", "--into", tree, tree, dir / "a.pas"}); });
    // The other update, done while the scan waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Written while the lock is still held and released only afterwards. A scan that had read the
    // tree before waiting would write back its old copy, and TOther would be missing from the
    // result below. The pause gives the scan time to reach the lock; a slower scan simply reads
    // the updated tree.
    WriteFile(tree, TreeFileBytes(Payload({{0, "TObject"}, {1, "TOther"}})));
    other.reset();
    scanning.join();
    EXPECT_EQ(scan.code, 0) << scan.err;
    EXPECT_EQ(Dvcl({"show", tree}).out,
              "TObject\tUTObject\n"
              "   TOther\tUTOther\n"
              "   TA\tA\n");
}

// Unlike an undeclared parent, which is only a warning, a source path that does not exist stops
// the whole scan, even when the other path given is fine. Otherwise a mistyped folder would yield
// a smaller tree that looks complete.
TEST_F(DvclTest, ScanFailsOnlyWhenNothingCanBeWritten) {
    WriteFile(dir / "a.pas", "unit A;\ninterface\ntype TA = class end;\nimplementation\nend.\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"scan", dir / "out", dir / "a.pas", dir / "none"},
         "dvcl: " + (dir / "none") + ": no such file or folder\n"},
        {{"scan", dir / "out", dir / "a.pas/inside.pas"},
         "dvcl: " + (dir / "a.pas/inside.pas") + ": no such file or folder (Not a directory)\n"},
        {{"scan", dir / "no/such/out", dir / "a.pas"},
         "dvcl: " + (dir / "no/such/out") + ": Cannot create file (No such file or directory)\n"},
        {{"scan", dir.Path().string(), dir / "a.pas"},
         "dvcl: " + dir.Path().string() + ": Cannot create file (Is a directory)\n"},
        {{"scan", "--into", dir / "missing.dvcl", dir / "out", dir / "a.pas"},
         "dvcl: " + (dir / "missing.dvcl") + ": Cannot open file (No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl(c.args);
        EXPECT_EQ(r.out, "") << Describe(c.args);
        EXPECT_EQ(r.err, c.err) << Describe(c.args);
        EXPECT_EQ(r.code, 1) << Describe(c.args);
        // The first, second and last rows name this path as OUT, and none of them may leave a file
        // there.
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << Describe(c.args);
    }
}

TEST_F(DvclTest, ScanOfAFolderThatCannotBeReadWritesNothing) {
    // Permission bits do not stop root: dvcl runs as an ordinary user, who
    // could write OUT but cannot read the folder.
    chmod(dir.Path().c_str(), 0777);
    std::filesystem::create_directory(dir / "locked");
    // With no permission bits left, the folder can be seen in its parent but not listed.
    chmod((dir / "locked").c_str(), 0);
    const std::string out = dir / "out.dvcl";
    const std::string locked = dir / "locked";
    // Runs the block in a child process and checks its exit code and standard error. The group is
    // changed before the user, because an ordinary user may no longer change it. A successful
    // execl does not return, so the codes 2 and 3 mark a failed setup and cannot be mistaken for
    // the expected 1.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            execl(DVCL_PATH, "dvcl", "scan", out.c_str(), locked.c_str(), nullptr);
            _exit(3);
        },
        testing::ExitedWithCode(1),
        "^dvcl: " + locked + ": cannot read folder \\(Permission denied\\)\n$");
    EXPECT_FALSE(std::filesystem::exists(out));
    // Gives the folder its permissions back, so that it can be listed and removed again when the
    // test's folder is cleaned up.
    chmod((dir / "locked").c_str(), 0755);
}

// A family with a class whose name holds another's ahead of it in tree order.
std::string DiagramTree() {
    // TControlActionLink has index 2 and TControl index 4, so a search that took the first caption
    // containing "TControl" would draw the wrong class. TControl has three ancestors and two
    // children, which the depth and box limits below count on.
    return TreeFileBytes(Payload({{0, "TObject"},
                                  {1, "TPersistent"},
                                  {2, "TControlActionLink"},
                                  {2, "TComponent"},
                                  {3, "TControl"},
                                  {4, "TWinControl"},
                                  {4, "TGraphicControl"},
                                  {3, "TMenu"}}));
}

// The class the laid-out DOT highlights.
std::string HighlightedClass(const std::string& dot) {
    // Relies on the order within a node's attributes: the fill colour comes first and the label
    // after it, so the next bold label belongs to the highlighted node.
    const std::size_t highlight = dot.find("fillcolor=\"#ffe08a\"");
    if (highlight == std::string::npos) return "(none)";
    // The 10 is the length of `label=<<b>`, which moves the position from the start of the match
    // to the first letter of the name.
    const std::size_t name = dot.find("label=<<b>", highlight) + 10;
    return dot.substr(name, dot.find("</b>", name) - name);
}

TEST_F(DvclTest, DiagramDrawsTheClassNamedElseTheFirstThatContainsTheName) {
    const std::string file = dir / "tree.dvcl";
    WriteFile(file, DiagramTree());
    // An exact name wins over an earlier partial match, and both ignore case and outer blanks.
    // "Control" is no class's full name, so the first caption in tree order that contains it is
    // taken, and that is TControlActionLink.
    const struct {
        const char* name;
        const char* subject;
    } cases[] = {
        {"TControl", "TControl"},           {"tcontrol", "TControl"},          {" TMenu ", "TMenu"},
        {"ActionLi", "TControlActionLink"}, {"Control", "TControlActionLink"},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl({"diagram", file, c.name, "-"});
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.code, 0) << c.name;
        // With "-" there is no extension to choose a format by, and the output is DOT text.
        EXPECT_TRUE(r.out.starts_with("digraph family {")) << r.out;
        EXPECT_EQ(HighlightedClass(r.out), c.subject) << c.name;
    }
}

TEST_F(DvclTest, DiagramWritesTheFormatOfTheExtensionWithinDepthAndBoxes) {
    const std::string file = dir / "tree.dvcl";
    WriteFile(file, DiagramTree());
    // The extension picks the format without regard to case. At depth 0 TComponent hides its two
    // children, TControl and TMenu, and the note counts just those, not the classes below them.
    // With three boxes TObject, TPersistent and TControlActionLink are drawn, which leaves
    // TComponent as the "1 more".
    const struct {
        const char* subject;
        std::vector<std::string> options;
        const char* out;
        const char* start;
        // Texts the output must contain. The list is empty for PNG and PDF, whose contents cannot
        // be searched as plain text, so those rows check only how the file starts.
        std::vector<const char*> holds;
    } cases[] = {
        {"TComponent", {}, "d.svg", "<?xml", {">TObject<", ">TControl<", ">UTControl<", ">TMenu<"}},
        {"TComponent", {"--depth", "0"}, "d.SVG", "<?xml", {">TComponent<", ">… 2 more<"}},
        {"TObject",
         {"--depth", "all", "--max", "3"},
         "d.dot",
         "digraph",
         {"TControlActionLink", "… 1 more"}},
        {"TComponent", {"--max", "5"}, "d.png", "\x89PNG", {}},
        {"TComponent", {}, "d.pdf", "%PDF-", {}},
    };
    for (const auto& c : cases) {
        const std::string out = dir / c.out;
        std::vector<std::string> args = {"diagram", file, c.subject, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Dvcl(args);
        EXPECT_EQ(r.err, "") << Describe(args);
        EXPECT_EQ(r.code, 0) << Describe(args);
        const std::string bytes = ReadFile(out);
        EXPECT_TRUE(bytes.starts_with(c.start)) << Describe(args);
        for (const char* text : c.holds)
            EXPECT_NE(bytes.find(text), std::string::npos) << text << " in " << Describe(args);
    }
}

// Each failure says what is wrong and leaves the file already at OUT as it was.
TEST_F(DvclTest, DiagramFailuresSayWhyAndKeepTheOldFile) {
    const std::string file = dir / "tree.dvcl";
    WriteFile(file, DiagramTree());
    const std::string old = dir / "old.svg";
    WriteFile(old, "old");
    std::filesystem::create_directory(dir / "folder.svg");
    // The box limit has to leave room for the class and its whole line of ancestors. TControl has
    // TComponent, TPersistent and TObject above it, so it needs four boxes, and a limit of 3 is an
    // error instead of a drawing with ancestors left out.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"diagram", file, "TNothing", old},
         "dvcl: " + file + ": no class is named or contains \"TNothing\"\n"},
        {{"diagram", file, "", old}, "dvcl: " + file + ": no class is named or contains \"\"\n"},
        {{"diagram", file, "TControl", dir / "old.jpg"},
         "dvcl: " + dir / "old.jpg" +
             ": no diagram format ends its name; name it .svg, .png, .pdf or .dot\n"},
        {{"diagram", file, "TControl", old, "--max", "3"},
         "dvcl: The class has 3 ancestors, more than a diagram of 3 boxes can show\n"},
        {{"diagram", dir / "none.dvcl", "TControl", old},
         "dvcl: " + dir / "none.dvcl" + ": Cannot open file (No such file or directory)\n"},
        {{"diagram", file, "TControl", dir / "no/d.svg"},
         "dvcl: " + dir / "no/d.svg" + ": Cannot create file (No such file or directory)\n"},
        {{"diagram", file, "TControl", dir / "folder.svg"},
         "dvcl: " + dir / "folder.svg" + ": Cannot create file (Is a directory)\n"},
    };
    for (const auto& c : cases) {
        const Result r = Dvcl(c.args);
        EXPECT_EQ(r.err, c.err) << Describe(c.args);
        EXPECT_EQ(r.code, 1) << Describe(c.args);
        EXPECT_EQ(r.out, "") << Describe(c.args);
    }
    // Four rows aim at this file and fail, so the old content must outlast each of them.
    EXPECT_EQ(ReadFile(old), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "old.jpg"));
    // Compares the complete folder listing, so a temporary file left behind by a failed diagram
    // would show up as an extra name.
    EXPECT_EQ(testing_support::FolderNames(dir.Path()),
              (std::vector<std::string>{"folder.svg", "old.svg", "tree.dvcl"}));
}

// Checks the tree file at STARTER_TREE through the program itself, and so needs neither the
// fixture nor a folder of its own.
TEST(DvclStarterTree, LoadsAndStartsAtTObject) {
    const Result checked = Dvcl({"check", STARTER_TREE});
    ASSERT_EQ(checked.code, 0) << checked.err;
    // std::stoi reads the leading number of "N nodes" and stops at the blank. The lower bound
    // leaves room for the tree to grow while still catching one that is nearly empty.
    EXPECT_GE(std::stoi(checked.out), 150) << checked.out;
    EXPECT_TRUE(checked.out.ends_with(" nodes\n")) << checked.out;

    const Result shown = Dvcl({"show", STARTER_TREE});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(shown.out.starts_with("TObject\tSystem\n")) << shown.out.substr(0, 200);
    // show prints one line for each node, so its line breaks must add up to the number that check
    // reported. A caption or unit with a line break in it would upset the count.
    EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), std::stoi(checked.out));
}

}  // namespace
