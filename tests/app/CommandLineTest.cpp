// The program's command line, run as a shell runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/CommandLine.h"

namespace {

using testing_support::Environment;
using testing_support::ProgramRun;
using testing_support::RunProgram;

// No platform can start here: what needs one aborts.
const std::vector<std::string> kNoDisplay =
    Environment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {});

ProgramRun Orvessa(const std::vector<std::string>& args) {
    return RunProgram(ORVESSA_PATH, args, {}, kNoDisplay);
}

TEST(CommandLine, HelpAndVersionPrintWithoutADisplay) {
    const ProgramRun help = Orvessa({"--help"});
    EXPECT_EQ(0, help.code) << help.err;
    EXPECT_NE(std::string::npos, help.out.find("[options] [FILE]")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--version")) << help.out;
    EXPECT_EQ("", help.err);

    const ProgramRun version = Orvessa({"--version"});
    EXPECT_EQ(0, version.code) << version.err;
    EXPECT_EQ(std::string("orvessa ") + ORVESSA_VERSION + "\n", version.out);
    EXPECT_EQ("", version.err);
}

TEST(CommandLine, UsageErrorsExitWithTwoWithoutADisplay) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"one.dvcl", "two.dvcl"}, "Only one file can be opened."},
        // Qt's options, whatever letters they hold, are no files and no unknown options.
        {{"-reverse", "one.dvcl", "two.dvcl"}, "Only one file can be opened."},
        {{"-stylesheet", "none.qss", "one.dvcl", "--widgetcount", "two.dvcl"},
         "Only one file can be opened."},
        {{"-style"}, "Missing value after '-style'."},
        {{"one.dvcl", "--platform"}, "Missing value after '--platform'."},
        {{"-style=fusion", "-qwindowtitle"}, "Missing value after '-qwindowtitle'."},
        // Qt takes a value after "=" only for a few of its options.
        {{"-platform=offscreen"}, "Unknown option 'platform'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramRun run = Orvessa(c.args);
        EXPECT_EQ(2, run.code);
        EXPECT_EQ("", run.out);
        EXPECT_TRUE(run.err.starts_with("orvessa: " + c.error + "\n\n")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("[options] [FILE]")) << run.err;
    }
}

// Read inside the tests' own application, which stands in for the one the
// program makes after reading its arguments.
TEST(CommandLine, QtOptionsGoToQtAndTheRestIsTheFile) {
    const struct {
        std::vector<std::string> args;
        std::string file;  // as given; empty for none
        std::vector<std::string> qt;
    } cases[] = {
        {{"-style", "fusion", "tree.dvcl"}, "tree.dvcl", {"-style", "fusion"}},
        {{"tree.dvcl", "--platform", "offscreen"}, "tree.dvcl", {"--platform", "offscreen"}},
        {{"-style=fusion", "-reverse", "-qwindowtitle", "T", "-display", ":1", "tree.dvcl"},
         "tree.dvcl",
         {"-style=fusion", "-reverse", "-qwindowtitle", "T", "-display", ":1"}},
        // An option's value is not a file, whatever it names.
        {{"-session", "tree.dvcl"}, "", {"-session", "tree.dvcl"}},
        {{"--", "-reverse"}, "-reverse", {}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.front());
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "orvessa");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        const CommandLine commandLine = readCommandLine(static_cast<int>(args.size()), argv.data());
        EXPECT_FALSE(commandLine.exitCode);
        EXPECT_EQ(c.file, commandLine.fileToOpen);
        std::vector<std::string> qt = {"orvessa"};
        qt.insert(qt.end(), c.qt.begin(), c.qt.end());
        ASSERT_FALSE(commandLine.qtArguments.empty());
        EXPECT_EQ(nullptr, commandLine.qtArguments.back());
        EXPECT_EQ(qt, std::vector<std::string>(commandLine.qtArguments.begin(),
                                               commandLine.qtArguments.end() - 1));
    }
}

}  // namespace
