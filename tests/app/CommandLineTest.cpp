// The program's command line, run as a shell runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using testing_support::Environment;
using testing_support::ProgramRun;
using testing_support::RunProgram;

ProgramRun Orvessa(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment) {
    return RunProgram(ORVESSA_PATH, args, {}, environment);
}

TEST(CommandLine, HelpAndVersionPrintWithoutADisplay) {
    const std::vector<std::string> noDisplay =
        Environment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {});
    const ProgramRun help = Orvessa({"--help"}, noDisplay);
    EXPECT_EQ(0, help.code) << help.err;
    EXPECT_NE(std::string::npos, help.out.find("[options] [FILE]")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--version")) << help.out;
    EXPECT_EQ("", help.err);

    const ProgramRun version = Orvessa({"--version"}, noDisplay);
    EXPECT_EQ(0, version.code) << version.err;
    EXPECT_EQ(std::string("orvessa ") + ORVESSA_VERSION + "\n", version.out);
    EXPECT_EQ("", version.err);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    // Qt's own single-dash options go to Qt, whatever letters they hold.
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-option"},
        {"one.dvcl", "two.dvcl"},
        {"-reverse", "one.dvcl", "two.dvcl"},
        {"-stylesheet", "none.qss", "one.dvcl", "two.dvcl"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front());
        const ProgramRun run = Orvessa(args, Environment({}, {"QT_QPA_PLATFORM=offscreen"}));
        EXPECT_EQ(2, run.code);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find("orvessa: ")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("[options] [FILE]")) << run.err;
    }
}

}  // namespace
