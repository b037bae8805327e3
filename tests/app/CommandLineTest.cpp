// The program's command line, run as a shell runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// `environment` prefixes the command, as `env` takes it.
Outcome Orvessa(const std::string& environment, const std::string& arguments) {
    TempDir capture;
    const std::string command = "env " + environment + " " + ORVESSA_PATH + " " + arguments + " >" +
                                capture / "out" + " 2>" + capture / "err";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(capture / "out"),
            ReadFile(capture / "err")};
}

constexpr const char* kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(CommandLine, HelpAndVersionPrintWithoutADisplay) {
    const Outcome help = Orvessa(kNoDisplay, "--help");
    EXPECT_EQ(0, help.code) << help.err;
    EXPECT_NE(std::string::npos, help.out.find("[options] [FILE]")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--version")) << help.out;
    EXPECT_EQ("", help.err);

    const Outcome version = Orvessa(kNoDisplay, "--version");
    EXPECT_EQ(0, version.code) << version.err;
    EXPECT_EQ(std::string("orvessa ") + ORVESSA_VERSION + "\n", version.out);
    EXPECT_EQ("", version.err);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    // Qt's own single-dash options go to Qt, whatever letters they hold.
    for (const char* arguments :
         {"--no-such-option", "one.dvcl two.dvcl", "-reverse one.dvcl two.dvcl",
          "-stylesheet none.qss one.dvcl two.dvcl"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = Orvessa("QT_QPA_PLATFORM=offscreen", arguments);
        EXPECT_EQ(2, run.code);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find("orvessa: ")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("[options] [FILE]")) << run.err;
    }
}

}  // namespace
