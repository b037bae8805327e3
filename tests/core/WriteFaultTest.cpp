// Writers on failing disks. Every save, export and settings write that fails
// leaves the file already there exactly as it was and no temporary file beside
// it, reports the failure with its message, and never reports success.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/BranchExport.h"
#include "core/Settings.h"
#include "core/TreeFile.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Runs `prepare` then `write` in a child process, so that limits and a
// dropped user stay there. Returns the child's report: the message the write
// failed with, or "(no error)".
std::string ReportInChild(const std::function<void()>& prepare,
                          const std::function<std::string()>& write) {
    int fds[2];
    if (pipe(fds) != 0) return "(no pipe)";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        try {
            prepare();
            report = write();
        } catch (const std::exception& e) {
            report = e.what();
        }
        const ssize_t ignored = ::write(fds[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child failed)";
    return report;
}

// Permission bits do not stop root, so these writes run as an ordinary user.
void DropToNobody() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        throw std::runtime_error("cannot drop to an ordinary user");
}

// Files stop growing after 64 bytes, as when the disk fills in mid-write.
void FillAfter64Bytes() {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
}

struct Writer {
    const char* label;
    // Writes the tree to the file; returns "(no error)" or what went wrong
    // besides the exception, such as a CurrentFile changed by a failed save.
    std::function<std::string(const core::ClassTree&, const std::string&)> write;
    // The message for a failure of `file`, given what a tree file write says.
    std::function<std::string(const std::string& file, const std::string& treeMessage)> message;
};

std::string Unchanged(const std::string&, const std::string& treeMessage);

// Exports the first root's branch.
Writer ExportWriter(const char* label, core::BranchFormat format) {
    return {label,
            [format](const core::ClassTree& tree, const std::string& file) {
                RecordingProgress progress;
                core::ExportBranch(format, file, tree.FirstNode(), progress);
                return std::string("(no error)");
            },
            Unchanged};
}

std::string Unchanged(const std::string&, const std::string& treeMessage) {
    return treeMessage;
}

const Writer kWriters[] = {
    {"save",
     [](const core::ClassTree& tree, const std::string& file) {
         core::FileState state{"/previous.dvcl", 4, {}};
         RecordingProgress progress;
         progress.BusyOnThread = true;  // the write fails where the window has it done
         try {
             core::SaveTreeFile(tree, state, file, progress);
         } catch (...) {
             if (state.CurrentFile != "/previous.dvcl") return std::string("CurrentFile changed");
             throw;
         }
         return std::string("(no error)");
     },
     Unchanged},
    ExportWriter("export form 1", core::BranchFormat::IndentedText),
    ExportWriter("export form 2", core::BranchFormat::Paths),
    ExportWriter("export HTML", core::BranchFormat::Html),
    {"settings",
     [](const core::ClassTree& tree, const std::string& file) {
         core::IniFile ini(file);
         core::WriteSettings(ini, tree, core::FileState{"/trees/a rather long name.dvcl", 0, {}});
         return std::string("(no error)");
     },
     [](const std::string& file, const std::string&) { return "Unable to write to " + file; }},
};

struct Fault {
    const char* label;
    // Makes the fault around the old file (a file, or a folder for the case
    // of a target that is a directory) before the write.
    std::function<void(const TempDir&, const std::string& target)> arrange;
    std::function<void()> prepareChild;
    // What a tree file write says, given the target.
    std::function<std::string(const std::string& target)> treeMessage;
};

std::string StreamWriteError(const std::string&) {
    return "Stream write error";
}
std::string CannotCreate(const std::string& target) {
    return "Cannot create file " + target;
}

const Fault kFaults[] = {
    {"disk fills midway", [](const TempDir&, const std::string&) {}, FillAfter64Bytes,
     StreamWriteError},
    {"folder read-only",
     [](const TempDir& dir, const std::string& target) {
         chmod(target.c_str(), 0666);  // only the folder stands in the way
         chmod(dir.Path().c_str(), 0555);
     },
     DropToNobody, CannotCreate},
    {"target read-only",
     [](const TempDir& dir, const std::string& target) {
         chmod(dir.Path().c_str(), 0777);
         chmod(target.c_str(), 0444);
     },
     DropToNobody, CannotCreate},
    {"target a directory",
     [](const TempDir&, const std::string& target) {
         fs::remove(target);
         fs::create_directory(target);
         WriteFile(target + "/inside", "kept");
     },
     [] {}, CannotCreate},
};

const char* kOutline =
    "TObject\tSystem\n"
    "   TPersistent\tClasses\n"
    "      TComponent\tClasses\n"
    "         TControl\tControls\n"
    "   Exception\tSysUtils\n";

}  // namespace

TEST(WriteFaultTest, FailedWritesKeepTheOldFileAndReportTheirMessage) {
    const core::ClassTree tree = BuildTree(kOutline);
    const std::string old = "the old file, which must survive\n";
    for (const Writer& writer : kWriters) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(writer.label) + ", " + fault.label);
            TempDir dir;
            const std::string target = dir / "target";
            WriteFile(target, old);
            fault.arrange(dir, target);

            const std::string report =
                ReportInChild(fault.prepareChild, [&] { return writer.write(tree, target); });
            EXPECT_EQ(writer.message(target, fault.treeMessage(target)), report);

            chmod(dir.Path().c_str(), 0700);
            EXPECT_EQ(std::vector<std::string>{"target"}, FolderNames(dir.Path()))
                << "no temporary file is left behind";
            if (fs::is_directory(target))
                EXPECT_EQ("kept", ReadFile(target + "/inside"));
            else
                EXPECT_EQ(old, ReadFile(target));
        }
    }
}

// /dev/full fails every write with "no space left"; it must stay the device
// it is, not be replaced by a file renamed over it.
TEST(WriteFaultTest, FullDeviceFailsWithStreamWriteError) {
    struct stat before;
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full here";
    const core::ClassTree tree = BuildTree(kOutline);
    for (const Writer& writer : kWriters) {
        std::string report;
        try {
            report = writer.write(tree, "/dev/full");
        } catch (const std::exception& e) {
            report = e.what();
        }
        EXPECT_EQ(writer.message("/dev/full", "Stream write error"), report) << writer.label;
        struct stat after;
        ASSERT_EQ(0, stat("/dev/full", &after));
        EXPECT_TRUE(S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev) << writer.label;
    }
}

TEST(WriteFaultTest, DevicesAreWrittenInPlace) {
    const core::ClassTree tree = BuildTree(kOutline);
    for (const Writer& writer : kWriters) {
        EXPECT_EQ("(no error)", writer.write(tree, "/dev/null")) << writer.label;
        struct stat info;
        ASSERT_EQ(0, stat("/dev/null", &info));
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << writer.label;
    }
}

// Renaming over a link that points at nothing would replace the link with a
// file: every writer refuses it and creates nothing, whatever the chain.
TEST(WriteFaultTest, LinksToNothingAreRefusedAndKept) {
    const core::ClassTree tree = BuildTree(kOutline);
    struct Links {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
    };
    const Links cases[] = {
        {"to a missing file", {{"target", "missing.dvcl"}}},
        {"to a missing folder", {{"target", "gone/t.dvcl"}}},
        {"through another link", {{"target", "second"}, {"second", "missing.dvcl"}}},
        {"in a loop", {{"target", "second"}, {"second", "target"}}},
    };
    for (const Writer& writer : kWriters) {
        for (const Links& links : cases) {
            SCOPED_TRACE(std::string(writer.label) + ", " + links.label);
            TempDir dir;
            std::vector<std::string> names;
            for (const auto& [name, pointsAt] : links.links) {
                fs::create_symlink(pointsAt, dir / name);
                names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            const std::string target = dir / "target";

            std::string report;
            try {
                report = writer.write(tree, target);
            } catch (const std::exception& e) {
                report = e.what();
            }
            EXPECT_EQ(writer.message(target, CannotCreate(target)), report);
            EXPECT_EQ(names, FolderNames(dir.Path()));
            for (const auto& [name, pointsAt] : links.links) {
                std::error_code notALink;
                EXPECT_EQ(pointsAt, fs::read_symlink(dir / name, notALink).string()) << name;
            }
        }
    }
}
