/*
 * Checks where the program looks for its settings file and starter tree, and what it reads from
 * and writes to them. The SettingsTest cases put a small ini file, or none, in a temporary folder,
 * call ReadSettings or WriteSettings, and compare the fields or the bytes on disk with literals.
 * The tests of file locations depend on environment variables, so they set them through a guard
 * object that puts the old values back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Settings.h"

namespace {

using core::FileState;
using core::IniFile;
using testing_support::BuildTree;
using testing_support::Find;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// 16 nodes over four levels; pre-order is line order.
constexpr const char* kOutline =
    "TObject\tSystem\n"
    "   Exception\tSysUtils\n"
    "      EAbort\tSysUtils\n"
    "      EHeapException\tSysUtils\n"
    "         EOutOfMemory\tSysUtils\n"
    "         EInvalidPointer\tSysUtils\n"
    "      EInOutError\tSysUtils\n"
    "   TPersistent\tClasses\n"
    "      TComponent\tClasses\n"
    "         TControl\tControls\n"
    "            TWinControl\tControls\n"
    "            TGraphicControl\tControls\n"
    "         TMenu\tMenus\n"
    "      TStrings\tClasses\n"
    "TInterfacedObject\tSystem\n"
    "   TAggregatedObject\tSystem\n";

class SettingsTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir / "orvessa.ini"; }
    TempDir dir;
};

TEST_F(SettingsTest, MissingFileGivesDefaults) {
    const IniFile ini(Path());
    // The fields start with values no default has, so the checks below pass only if ReadSettings
    // overwrites them. Leaving a field alone when its key is missing would show as "stale" or 99.
    FileState state{"stale", 99, {}};
    core::ReadSettings(ini, state);
    EXPECT_EQ(state.CurrentFile, "");
    EXPECT_EQ(state.SelectedPosition, 0);
}

TEST_F(SettingsTest, ReadsPathAndIndexFromTheirSections) {
    // A leading $ marks a hexadecimal number, so $1F reads as 1 * 16 + 15 = 31. The sections are
    // spelt LastFile and LastSel here and in lower case in the files WriteSettings makes, so names
    // must match without regard to case.
    WriteFile(Path(),
              "[LastFile]\n"
              "LastPathSave=/home/u/trees/vcl.dvcl\n"
              "[LastSel]\n"
              "SelIndex=$1F\n");
    FileState state;
    core::ReadSettings(IniFile(Path()), state);
    EXPECT_EQ(state.CurrentFile, "/home/u/trees/vcl.dvcl");
    EXPECT_EQ(state.SelectedPosition, 31);
}

TEST_F(SettingsTest, BadIndexReadsAsZero) {
    WriteFile(Path(), "[lastsel]\nselindex=twelve\n");
    FileState state{"", 5, {}};
    core::ReadSettings(IniFile(Path()), state);
    EXPECT_EQ(state.SelectedPosition, 0);
}

TEST_F(SettingsTest, LongPathIsCutTo2047Bytes) {
    // 3001 bytes in all. The cut keeps the first 2047 of them, the slash and 2046 letters, and
    // drops the other 954.
    const std::string longPath = "/" + std::string(3000, 'p');
    WriteFile(Path(), "[lastfile]\nLastPathSave=" + longPath + "\n");
    FileState state;
    core::ReadSettings(IniFile(Path()), state);
    EXPECT_EQ(state.CurrentFile, longPath.substr(0, 2047));

    // Exactly 2047 bytes, the longest path that comes back whole; a limit that is off by one would
    // lose its last letter.
    const std::string exact = "/" + std::string(2046, 'q');
    WriteFile(Path(), "[lastfile]\nLastPathSave=" + exact + "\n");
    core::ReadSettings(IniFile(Path()), state);
    EXPECT_EQ(state.CurrentFile, exact);
}

// One write and the read that follows it. In each case the position in `state` differs from the
// one expected in the file, which shows that the written index comes from the tree's selection and
// not from `state`.
struct WriteCase {
    const char* name;
    std::optional<std::string> fileBefore;  // none: no file
    const char* outline;                    // the tree
    const char* selected;                   // caption of the selected node; none: no selection
    FileState state;                        // what the program holds when it writes
    std::string fileAfter;
    FileState readBack;  // what the next run reads from that file
};

TEST_F(SettingsTest, WrittenFileIsExactAndReadsBack) {
    // TMenu is the 13th line of the outline and positions count from 0, so it gives 12. Sections
    // already in the file keep their place, and a missing one is added at the end after a blank
    // line.
    const std::vector<WriteCase> cases = {
        {
            .name = "path and position of a node under nested branches",
            .fileBefore = std::nullopt,
            .outline = kOutline,
            .selected = "TMenu",
            .state = {"/data/my tree.dvcl", 0, {}},
            .fileAfter = "[lastfile]\n"
                         "LastPathSave=/data/my tree.dvcl\n"
                         "\n"
                         "[lastsel]\n"
                         "selindex=12\n",
            .readBack = {"/data/my tree.dvcl", 12, {}},
        },
        {
            .name = "without a selection the stored index stays and the path is written",
            .fileBefore = "[lastsel]\nselindex=7\n[lastfile]\nLastPathSave=/old\n",
            .outline = "",
            .selected = nullptr,
            .state = {"", 3, {}},
            .fileAfter = "[lastsel]\nselindex=7\n[lastfile]\nLastPathSave=\n",
            .readBack = {"", 7, {}},
        },
        {
            .name = "other sections are kept",
            .fileBefore = "; written by hand\n"
                          "[Window]\n"
                          "Left=10\n"
                          "\n"
                          "[lastsel]\n"
                          "selindex=0\n"
                          "\n"
                          "[Recent]\n"
                          "File1=/a\n",
            .outline = kOutline,
            .selected = "TAggregatedObject",
            .state = {"/t.dvcl", 0, {}},
            .fileAfter = "; written by hand\n"
                         "[Window]\n"
                         "Left=10\n"
                         "\n"
                         "[lastsel]\n"
                         "selindex=15\n"
                         "\n"
                         "[Recent]\n"
                         "File1=/a\n"
                         "\n"
                         "[lastfile]\n"
                         "LastPathSave=/t.dvcl\n",
            .readBack = {"/t.dvcl", 15, {}},
        },
        {
            .name = "a byte-order mark and CR-only line ends are kept, each key written once",
            .fileBefore = "\xEF\xBB\xBF[lastfile]\rLastPathSave=/old.dvcl\r[lastsel]\rselindex=2\r",
            .outline = kOutline,
            .selected = "TComponent",
            .state = {"/new.dvcl", 0, {}},
            .fileAfter = "\xEF\xBB\xBF[lastfile]\rLastPathSave=/new.dvcl\r[lastsel]\rselindex=8\r",
            .readBack = {"/new.dvcl", 8, {}},
        },
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path());
        if (c.fileBefore) WriteFile(Path(), *c.fileBefore);
        core::ClassTree tree = BuildTree(c.outline);
        if (c.selected) tree.Select(Find(tree, c.selected));
        IniFile ini(Path());
        core::WriteSettings(ini, tree, c.state);
        // `ini` is still alive here, so WriteSettings itself must have put the bytes on disk; a
        // write left to the destructor would come too late for this check.
        EXPECT_EQ(ReadFile(Path()), c.fileAfter);

        // Unlikely start values make sure the result comes from the file. The case without a
        // selection gives 7, the index stored before, and not the 3 the program held.
        FileState state{"stale", -99, {}};
        core::ReadSettings(IniFile(Path()), state);
        EXPECT_EQ(state.CurrentFile, c.readBack.CurrentFile);
        EXPECT_EQ(state.SelectedPosition, c.readBack.SelectedPosition);
    }
}

// Only the last extension of the file name is replaced, so prog.tar.gz keeps .tar, and a dot in a
// folder name such as a.b does not count as one.
TEST(SettingsFilePath, ReplacesOrAddsTheExtension) {
    const struct {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/opt/orvessa/orvessa", "/opt/orvessa/orvessa.ini"},
        {"/x/tree.exe", "/x/tree.ini"},
        {"/x/a.b/prog", "/x/a.b/prog.ini"},
        {"/x/prog.tar.gz", "/x/prog.tar.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::SettingsFilePath(c.exe), c.ini) << c.exe;
}

TEST(SettingsFilePath, DefaultsToTheRunningExecutable) {
    const std::string exe = core::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(core::SettingsFilePath(), exe + ".ini");  // the test binary has no extension
}

// Sets an environment variable for the life of the object (unset for null).
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        // The old value is copied into a string before setenv runs, since the text getenv points
        // to may change or go away when the variable is set.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An old value that was an empty string is set again, not removed: m_old tells a variable that
    // was empty from one that was absent.
    ~ScopedVariable() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Held as a bare pointer, so the name must outlive the object; the callers here pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// With no prefix/share/orvessa folder, or with a settings file beside the program, the settings
// stay beside it and both tree paths are empty. Otherwise the settings go under the config folder
// and the copy under the data folder, each taken from its XDG variable if that is an absolute
// path, else from HOME.
TEST(LocateStartFiles, BesideAPortableProgramElseInTheUsersFolders) {
    TempDir dir;
    const std::string exe = dir / "prefix/bin/orvessa";
    const std::string beside = dir / "prefix/bin/orvessa.ini";
    const std::string home = dir / "home";
    const std::string starter = dir / "prefix/share/orvessa/vcl.dvcl";
    std::filesystem::create_directories(dir / "prefix/bin");
    const ScopedVariable homeVariable("HOME", home.c_str());
    const struct {
        const char* label;
        bool installed;  // prefix/share/orvessa exists
        bool settingsBeside;
        std::optional<std::string> configHome;  // XDG_CONFIG_HOME; unset when none
        std::optional<std::string> dataHome;    // XDG_DATA_HOME
        // When the data folder is prefix/share itself, the copy would have the same path as the
        // packaged tree, so that case expects the name vcl-copy.dvcl instead.
        core::StartFiles expected;
    } cases[] = {
        {"not installed: beside the program", false, false, {}, {}, {beside, "", ""}},
        {"portable: a settings file beside", true, true, {}, {}, {beside, "", ""}},
        {"installed, default folders",
         true,
         false,
         {},
         {},
         {home + "/.config/orvessa/orvessa.ini", starter, home + "/.local/share/orvessa/vcl.dvcl"}},
        {"installed, XDG folders",
         true,
         false,
         dir / "config",
         dir / "data",
         {dir / "config/orvessa/orvessa.ini", starter, dir / "data/orvessa/vcl.dvcl"}},
        {"installed into the user's own data folder",
         true,
         false,
         dir / "config",
         dir / "prefix/share",
         {dir / "config/orvessa/orvessa.ini", starter, dir / "prefix/share/orvessa/vcl-copy.dvcl"}},
        {"installed, relative XDG folders ignored",
         true,
         false,
         "config",
         "data",
         {home + "/.config/orvessa/orvessa.ini", starter, home + "/.local/share/orvessa/vcl.dvcl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(dir / "prefix/share");
        if (c.installed) std::filesystem::create_directories(dir / "prefix/share/orvessa");
        std::filesystem::remove(beside);
        if (c.settingsBeside) WriteFile(beside, "");
        const ScopedVariable config("XDG_CONFIG_HOME",
                                    c.configHome ? c.configHome->c_str() : nullptr);
        const ScopedVariable data("XDG_DATA_HOME", c.dataHome ? c.dataHome->c_str() : nullptr);
        const core::StartFiles files = core::LocateStartFiles(exe);
        EXPECT_EQ(c.expected.settingsFile, files.settingsFile);
        EXPECT_EQ(c.expected.starterTree, files.starterTree);
        EXPECT_EQ(c.expected.starterTreeCopy, files.starterTreeCopy);
    }
}

TEST(CopyStarterTree, CopiesOnceAndNeverOverwrites) {
    TempDir dir;
    const core::StartFiles files = {.settingsFile = dir / "orvessa.ini",
                                    .starterTree = dir / "share/vcl.dvcl",
                                    .starterTreeCopy = dir / "data/orvessa/vcl.dvcl"};
    std::filesystem::create_directories(dir / "share");
    WriteFile(files.starterTree, "packaged");
    // The test makes no data/orvessa folder, so CopyStarterTree has to create it for the first
    // copy. The second call must see the changed copy and leave it alone.
    core::CopyStarterTree(files);
    EXPECT_EQ("packaged", ReadFile(files.starterTreeCopy));
    WriteFile(files.starterTreeCopy, "the user's");
    core::CopyStarterTree(files);
    EXPECT_EQ("the user's", ReadFile(files.starterTreeCopy));
}

}  // namespace
