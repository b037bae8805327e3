/*
 * Checks reading and replacing whole files on the real file system, with a TempDir for each test.
 * Besides the contents, the tests list the folder to see that no temporary file stays behind, and
 * use stat for permissions and owner. Failures are compared as one string that ErrorOf builds from
 * an error's message and detail. Two tests depend on the user: one gives up root in a child
 * process, the other is skipped unless it runs as root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Error.h"
#include "core/FileBytes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FolderNames;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The message the action fails with, then in brackets its detail.
template <typename F>
std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const core::Error& e) {
        return std::string(e.what()) + " [" + e.Detail() + "]";
    }
    // Gives an action that wrongly succeeds a text that differs from the expected errors, so the
    // comparison fails. Exceptions of other types pass through to GoogleTest.
    return "(no error)";
}

TEST(FileBytes, ReplacingKeepsPermissionsAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir / "tree.dvcl";
    // These 28 bytes are longer than the new 10, so a tail left over from the old file would show.
    WriteFile(path, "old contents that are longer");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    // The length is needed because of the zero byte; without it the string would end after "new".
    const std::string bytes("new\0bytes\xff", 10);
    core::WriteFileBytes(path, bytes);

    EXPECT_EQ(core::ReadFileBytes(path), bytes);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"tree.dvcl"});
}

TEST(FileBytes, CreatesNewFileAndReadsEmptyFile) {
    TempDir dir;
    core::WriteFileBytes(dir / "empty", "");
    EXPECT_EQ(core::ReadFileBytes(dir / "empty"), "");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"empty"});
}

TEST(FileBytes, FailureToCreateThrowsAndLeavesFolderAlone) {
    TempDir dir;
    const std::string folder = dir / "sub";
    fs::create_directory(folder);
    WriteFile(folder + "/keep", "kept");

    // The folder "sub" exists and "missing" does not, so a trailing slash gives a different detail
    // for each. The message repeats the name just as it was passed, slash included.
    const struct {
        std::string name;
        std::string detail;
    } cases[] = {
        {folder, "Is a directory"},
        {dir / "missing/file", "No such file or directory"},
        {folder + "/", "Is a directory"},
        {dir / "missing/", "no file name"},
        {"", "no file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(ErrorOf([&] { core::WriteFileBytes(c.name, "x"); }),
                  "Cannot create file " + c.name + " [" + c.detail + "]");
    }
    // A temporary file left by a failed attempt would appear in one of these two listings.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep"});
    EXPECT_EQ(ReadFile(folder + "/keep"), "kept");
}

TEST(FileBytes, UncommittedFileLeavesOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir / "tree.dvcl";
    WriteFile(path, "old");
    {
        // The block ends the object's life without a commit, so the checks after it see what its
        // destructor leaves.
        core::AtomicFile file(path);
        EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);  // the temporary beside the target
        EXPECT_EQ(ReadFile(path), "old");
    }
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"tree.dvcl"});
}

TEST(FileBytes, ReadingAnythingButAFileThrowsWithoutWaiting) {
    TempDir dir;
    const std::string lonePipe = dir / "lone-pipe.dvcl";
    const std::string fedPipe = dir / "fed-pipe.dvcl";
    // Nobody opens this pipe for writing, so an ordinary blocking open for reading would wait
    // here.
    ASSERT_EQ(mkfifo(lonePipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(fedPipe.c_str(), 0600), 0);
    // Held open for writing and never closed, so a read would wait for more.
    const int writer = open(fedPipe.c_str(), O_RDWR | O_CLOEXEC);
    // On Linux, opening a pipe with O_RDWR returns at once, where O_WRONLY would wait for a
    // reader.
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "bytes", 5), 5);
    // The target is relative to the link's own folder. The reader has to judge the file behind the
    // link, not the link.
    fs::create_symlink("lone-pipe.dvcl", dir / "link-to-pipe.dvcl");

    // A read that waits ends the test here instead of hanging it.
    alarm(10);
    // /dev/zero never ends, while /dev/null reads as empty and so would pass for an empty file if
    // its type were not checked.
    const struct {
        std::string name;
        std::string detail;
    } cases[] = {
        {dir / "missing", "No such file or directory"},
        {dir.Path().string(), "Is a directory"},
        {"", "No such file or directory"},
        {lonePipe, "not a regular file"},
        {fedPipe, "not a regular file"},
        {dir / "link-to-pipe.dvcl", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/null", "not a regular file"},
        // States 0 bytes and holds gigabytes.
        {"/proc/self/pagemap", "it holds more than the 0 bytes its size states"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(ErrorOf([&] { core::ReadFileBytes(c.name); }),
                  "Cannot open file " + c.name + " [" + c.detail + "]");
    }
    // Cancels the alarm, which would otherwise end the whole test program during a later test.
    alarm(0);
    close(writer);
    // A short procfs file states 0 bytes too, and is read whole.
    EXPECT_NE(core::ReadFileBytes("/proc/self/status").find("Name:"), std::string::npos);
}

}  // namespace

// Permission bits do not stop root, so the write runs as an ordinary user.
TEST(FileBytes, ReadOnlyTargetCannotBeReplaced) {
    TempDir dir;
    const std::string path = dir / "locked.dvcl";
    WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Lets the other user create files in the folder, which leaves the mode 0444 of the target as
    // the reason for the refusal. A rename alone would succeed, as it needs write permission on
    // the folder and not on the file.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    // The child keeps the loss of root away from the later tests. The group is changed first,
    // because after setuid the process may no longer change it. Exit code 3 means that root could
    // not be given up, 1 that the error was not the expected one.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            const std::string error = ErrorOf([&] { core::WriteFileBytes(path, "new"); });
            _exit(error == "Cannot create file " + path + " [Permission denied]" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(path), "old");
}

// Root can give the new file any owner; others cannot give a file away.
TEST(FileBytes, ReplacingKeepsTheOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file another user's";
    TempDir dir;
    const std::string path = dir / "theirs.dvcl";
    WriteFile(path, "old");
    // The owner is set before the mode because chown may clear the set-group-id bit, the leading 2
    // in 02640.
    ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    ASSERT_EQ(chmod(path.c_str(), 02640), 0);

    core::WriteFileBytes(path, "new");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(FileBytes, WritingThroughALinkReplacesTheFileItPointsAt) {
    TempDir dir;
    WriteFile(dir / "real.dvcl", "old");
    fs::create_symlink("real.dvcl", dir / "link.dvcl");

    core::WriteFileBytes(dir / "link.dvcl", "new");
    // Renaming a new file onto the link's own name would replace the link and leave real.dvcl with
    // "old", so both are checked.
    EXPECT_TRUE(fs::is_symlink(dir / "link.dvcl"));
    EXPECT_EQ(ReadFile(dir / "real.dvcl"), "new");
}
