/*
 * Pins down how IniFile parses, edits and saves settings text. The fixture hands each test a path
 * in its own temporary directory; a test writes exact bytes there, builds an IniFile over them,
 * reads or writes keys, calls UpdateFile and compares the whole file with what it must hold. A
 * table of round trips covers line breaks, byte-order marks and where new lines go. The other
 * tests cover number parsing without a file, a large file, paths that are not regular files,
 * refused values and failed saves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport.h"
#include "core/Error.h"
#include "core/IniFile.h"

namespace {

using core::IniFile;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// None also stands for well-formed digits that are out of range, such as 2147483648.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;  // none: not a number
};

// Decimal text must fit a signed 32-bit integer, while hexadecimal may use all 32 bits and wraps:
// $80000000 is 2147483648 - 4294967296 = -2147483648, and $FFFFFFFF is -1. One sign may stand
// before the prefix, so -$10 is -16, but not after it, so $-5 is refused. Blanks are accepted
// around the number and not inside it.
TEST(ParseIniInteger, ReadsDecimalAndHexadecimalOrRejects) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-5", -5},
        {" 42 ", 42},
        {"\t-3\t", -3},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1A", 26},
        {"0X1a", 26},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"0xFFFFFFFF", -1},
        {"$100000000", std::nullopt},
        {"-$10", -16},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"$-5", std::nullopt},
        {"0x+5", std::nullopt},
        {"$G", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        // The quotes keep empty and blank texts visible in a failure message.
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // No case expects 12345, so a parser that reports success without storing a result fails
        // the comparison below.
        std::int32_t value = 12345;
        const bool ok = core::ParseIniInteger(c.text, value);
        EXPECT_EQ(ok, c.value.has_value());
        // Both conditions are needed: if the parser accepts a text that should be refused, the
        // check above has already failed, and the empty optional must not be dereferenced. What a
        // refused text leaves in value is not checked.
        if (ok && c.value) {
            EXPECT_EQ(value, *c.value);
        }
    }
}

// GoogleTest builds a new fixture object for each test, so files left by one test are not in the
// directory of the next.
class IniFileTest : public ::testing::Test {
  protected:
    // This only forms the name. A test that needs the file to exist has to write it first.
    std::string Path() const { return dir / "settings.ini"; }
    TempDir dir;
};

// Case and outer blanks are ignored in section and key names, both in the file and in the
// arguments. Values lose their outer blanks but keep their case and inner blanks, as in "/home/a
// b/tree.dvcl".
TEST_F(IniFileTest, MatchesSectionsAndKeysWithoutRegardToCaseOrBlanks) {
    WriteFile(Path(),
              "; leading comment=1\n"
              "[  LastFile  ]\n"
              "  lastPATHsave =  /home/a b/tree.dvcl  \n"
              "[other]\n"
              "lastpathsave=wrong section\n");
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("lastfile", "LastPathSave", "def"), "/home/a b/tree.dvcl");
    EXPECT_EQ(ini.ReadString(" LASTFILE ", " LASTPATHSAVE ", "def"), "/home/a b/tree.dvcl");
    // The same key stands in both sections with different values, so a search that ran past the
    // end of its section would show here.
    EXPECT_EQ(ini.ReadString("other", "LastPathSave", "def"), "wrong section");
    EXPECT_EQ(ini.ReadString("lastfile", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("missing", "LastPathSave", "def"), "def");
}

// No key holds 9, so getting 9 back proves that the default was used. The value $10 reads as 16,
// and 2147483648 is one above the largest 32-bit integer, so it counts as not a number.
TEST_F(IniFileTest, ReadIntegerFallsBackToDefaultWhenMissingEmptyOrNotANumber) {
    WriteFile(Path(),
              "[s]\n"
              "dec=-17\n"
              "hex=$10\n"
              "empty=\n"
              "text=12abc\n"
              "big=2147483648\n");
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger("s", "dec", 9), -17);
    EXPECT_EQ(ini.ReadInteger("s", "hex", 9), 16);
    EXPECT_EQ(ini.ReadInteger("s", "empty", 9), 9);
    EXPECT_EQ(ini.ReadInteger("s", "text", 9), 9);
    EXPECT_EQ(ini.ReadInteger("s", "big", 9), 9);
    EXPECT_EQ(ini.ReadInteger("s", "missing", 9), 9);
    EXPECT_EQ(ini.ReadInteger("nosection", "dec", 9), 9);
}

using Value = std::variant<std::string, std::int32_t>;

struct Entry {
    std::string section;
    std::string key;
    // A quoted literal in the tables becomes the string alternative and a bare number the integer,
    // so "640" and 640 go through different write methods.
    Value value;
};

struct Lookup {
    std::string section;
    std::string key;
    // The alternative held here selects ReadString or ReadInteger, whichever way the key was
    // written: a case may write "9" as text and look it up as the number 9.
    std::optional<Value> value;  // none: the key is absent and the default comes back
};

// Writes, then UpdateFile, then the whole file as it must be on disk.
struct Step {
    // Applied in order and saved by a single UpdateFile, so a later write to the same key wins.
    std::vector<Entry> writes;
    std::string fileAfter;
};

struct RoundTripCase {
    const char* name;
    // An empty string would create a file of 0 bytes, which is a different starting point from no
    // file.
    std::optional<std::string> fileBefore;  // none: no file
    std::vector<Lookup> readFirst;          // as loaded, before any write
    std::vector<Step> steps;
    std::vector<Lookup> readBack;  // from the written object and from the file reopened
};

// Picks the method by the alternative held. get_if gives null when the value is not a string, so
// the std::get in the other branch cannot throw.
void Write(IniFile& ini, const Entry& entry) {
    if (const auto* text = std::get_if<std::string>(&entry.value))
        ini.WriteString(entry.section, entry.key, *text);
    else
        ini.WriteInteger(entry.section, entry.key, std::get<std::int32_t>(entry.value));
}

void ExpectRead(const IniFile& ini, const Lookup& lookup) {
    SCOPED_TRACE("[" + lookup.section + "] " + lookup.key);
    // Passed as the default in the string lookups, so a key that is missing by mistake shows up by
    // this text in the failure.
    constexpr const char* kAbsent = "<absent>";
    if (!lookup.value) {
        EXPECT_EQ(ini.ReadString(lookup.section, lookup.key, kAbsent), kAbsent);
    } else if (const auto* text = std::get_if<std::string>(&*lookup.value)) {
        EXPECT_EQ(ini.ReadString(lookup.section, lookup.key, kAbsent), *text);
    } else {
        // For 12 the default passed below is ~12 = -13, so a missing key or a text that does not
        // parse cannot pass as a match.
        const std::int32_t number = std::get<std::int32_t>(*lookup.value);
        // A default that cannot be mistaken for the value.
        EXPECT_EQ(ini.ReadInteger(lookup.section, lookup.key, ~number), number);
    }
}

// A replaced line stays in its place but takes the key's spelling from the write: SelIndex=3
// becomes selindex=7. A new key goes after the last non-blank line of its section, ahead of the
// blank lines that part it from the next one. A new section goes to the end after one blank line,
// or with none when the file holds no lines yet.
TEST_F(IniFileTest, WritesReachTheFileExactlyAndReadBack) {
    // Added lines take the file's first line break. In the last case that is CRLF, so the
    // unterminated last=1 becomes last=5, CRLF, new=6, CRLF, although LF and CR also occur.
    // Replacing a last line that has no break adds none; it gets one only when something follows
    // it.
    const std::vector<RoundTripCase> cases = {
        {
            .name = "missing file reads as empty and is created on update",
            .fileBefore = std::nullopt,
            .readFirst = {{"a", "b", std::nullopt}},
            .steps = {{{{"lastsel", "selindex", 12}}, "[lastsel]\nselindex=12\n"}},
            .readBack = {{"lastsel", "selindex", 12}},
        },
        {
            // Everything the writes do not touch must come back byte for byte.
            .name = "writing keeps every other line as it was",
            .fileBefore = "; Orvessa settings\n"
                          "\n"
                          "[Window]\n"
                          "  Left = 10 \n"
                          "; keep me\n"
                          "Top=20\n"
                          "\n"
                          "[LastSel]\n"
                          "SelIndex=3\n"
                          "Other=x\n"
                          "\n"
                          "[lastfile]\n"
                          "LastPathSave=/old/path\n"
                          "\n"
                          "\n"
                          "[tail]\n"
                          "k=v\n",
            .readFirst = {},
            .steps = {{{
                           {"lastsel", "selindex", 7},       // replaced in place
                           {"LASTFILE", "NewKey", "added"},  // added after the last key
                           {"window", "Width", "640"},       // added before the blank line
                           {"fresh", "key", "value"},        // new section at the end
                       },
                       "; Orvessa settings\n"
                       "\n"
                       "[Window]\n"
                       "  Left = 10 \n"
                       "; keep me\n"
                       "Top=20\n"
                       "Width=640\n"
                       "\n"
                       "[LastSel]\n"
                       "selindex=7\n"
                       "Other=x\n"
                       "\n"
                       "[lastfile]\n"
                       "LastPathSave=/old/path\n"
                       "NewKey=added\n"
                       "\n"
                       "\n"
                       "[tail]\n"
                       "k=v\n"
                       "\n"
                       "[fresh]\n"
                       "key=value\n"}},
            .readBack = {{"lastsel", "selindex", 7},
                         {"lastfile", "NewKey", "added"},
                         {"window", "Width", "640"},
                         {"fresh", "key", "value"}},
        },
        {
            .name = "second write replaces the first",
            .fileBefore = std::nullopt,
            .readFirst = {},
            .steps = {{{{"s", "k", "one"}, {"S", "K", "two"}, {"s", "n", INT32_MIN}},
                       "[s]\nK=two\nn=-2147483648\n"}},
            .readBack = {{"s", "k", "two"}, {"s", "n", INT32_MIN}},
        },
        {
            .name = "comment line with '=' is not a key",
            .fileBefore = "[s]\n;k=commented\n",
            .readFirst = {{"s", ";k", std::nullopt}},
            .steps = {{{{"s", "k", "v"}}, "[s]\n;k=commented\nk=v\n"}},
            .readBack = {{"s", "k", "v"}},
        },
        {
            .name = "CRLF file stays CRLF",
            .fileBefore = "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n",
            .readFirst = {{"a", "x", 1}},
            .steps = {{{{"a", "x", "9"}, {"b", "z", "3"}, {"c", "w", "4"}},
                       "[a]\r\nx=9\r\n\r\n[b]\r\ny=2\r\nz=3\r\n\r\n[c]\r\nw=4\r\n"}},
            .readBack = {{"a", "x", 9}, {"b", "y", 2}, {"b", "z", "3"}, {"c", "w", "4"}},
        },
        {
            // The second update ends the last line with the file's first break.
            .name = "each line keeps its own line break",
            .fileBefore = "[a]\nx=1\r\n[lastsel]\nselindex=2",
            .readFirst = {},
            .steps = {{{{"lastsel", "selindex", 5}}, "[a]\nx=1\r\n[lastsel]\nselindex=5"},
                      {{{"new", "k", "v"}}, "[a]\nx=1\r\n[lastsel]\nselindex=5\n\n[new]\nk=v\n"}},
            .readBack = {{"a", "x", 1}, {"lastsel", "selindex", 5}, {"new", "k", "v"}},
        },
        {
            .name = "byte-order mark is skipped for reading and written back",
            .fileBefore = "\xEF\xBB\xBF[lastfile]\nLastPathSave=/old\n",
            .readFirst = {{"lastfile", "LastPathSave", "/old"}},
            .steps = {{{{"lastfile", "LastPathSave", "/new"}},
                       "\xEF\xBB\xBF[lastfile]\nLastPathSave=/new\n"}},
            .readBack = {{"lastfile", "LastPathSave", "/new"}},
        },
        {
            .name = "byte-order mark alone",
            .fileBefore = "\xEF\xBB\xBF",
            .readFirst = {},
            .steps = {{{{"s", "k", "v"}}, "\xEF\xBB\xBF[s]\nk=v\n"}},
            .readBack = {{"s", "k", "v"}},
        },
        {
            .name = "CR-only file stays CR-only",
            .fileBefore = "[a]\rx=1\r\r[lastfile]\rLastPathSave=/old\r",
            .readFirst = {{"a", "x", 1}, {"lastfile", "LastPathSave", "/old"}},
            .steps = {{{{"lastfile", "LastPathSave", "/new"}, {"a", "y", 2}, {"c", "w", 4}},
                       "[a]\rx=1\ry=2\r\r[lastfile]\rLastPathSave=/new\r\r[c]\rw=4\r"}},
            .readBack = {{"a", "x", 1}, {"a", "y", 2}, {"lastfile", "LastPathSave", "/new"}},
        },
        {
            // A lone CR before LF, or CR CR LF, are each two line breaks.
            .name = "mixed line breaks after a byte-order mark",
            .fileBefore = "\xEF\xBB\xBF[a]\r\nx=1\r[b]\ny=2\n\rz=3\r\r\nlast=1",
            .readFirst = {{"a", "x", 1}, {"b", "y", 2}, {"b", "z", 3}},
            .steps = {{{{"b", "last", 5}, {"b", "new", 6}},
                       "\xEF\xBB\xBF[a]\r\nx=1\r[b]\ny=2\n\rz=3\r\r\nlast=5\r\nnew=6\r\n"}},
            .readBack = {{"a", "x", 1}, {"b", "z", 3}, {"b", "last", 5}, {"b", "new", 6}},
        },
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path. Without the removal, a case that starts with no file would
        // load what the case before it saved. Removing a file that does not exist is not an error.
        std::filesystem::remove(Path());
        if (c.fileBefore) WriteFile(Path(), *c.fileBefore);
        IniFile ini(Path());
        for (const Lookup& lookup : c.readFirst) ExpectRead(ini, lookup);
        // The same object serves all steps, so it must stay usable after a save, and each expected
        // text includes the edits of the steps before it.
        for (const Step& step : c.steps) {
            for (const Entry& entry : step.writes) Write(ini, entry);
            ini.UpdateFile();
            // Comparing all bytes catches changes to blank lines, comments and line breaks, which
            // no lookup would reveal.
            EXPECT_EQ(ReadFile(Path()), step.fileAfter);
        }
        // The written object could answer from memory. A second object built from the path shows
        // that the saved text parses to the same values.
        const IniFile reopened(Path());
        for (const Lookup& lookup : c.readBack) {
            ExpectRead(ini, lookup);
            ExpectRead(reopened, lookup);
        }
    }
}

TEST_F(IniFileTest, LargeFileRoundTripsByteForByteAndEditsInPlace) {
    // About 4 MB in every kind of line break, after a byte-order mark; the
    // program's section comes last, so each lookup walks the whole file.
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    // The comment line ends in LF, which makes LF the file's first break and so the one that added
    // lines must use.
    std::string bytes = "\xEF\xBB\xBF; generated\n";
    // Whole sections are added until the text reaches 4 << 20 = 4194304 bytes. A section takes
    // roughly a hundred bytes at most, so s1000, looked up below, is sure to exist.
    for (unsigned section = 0; bytes.size() < (4u << 20); ++section) {
        // Sections take turns: s0 uses LF, s1 CRLF, s2 CR, then again from the start. Section
        // s1000 uses CRLF, since 1000 % 3 is 1.
        const char* lineEnd = breaks[section % 3];
        bytes += "[s" + std::to_string(section) + "]" + lineEnd;
        for (unsigned key = 0; key < 6; ++key)
            bytes += " k" + std::to_string(key) + " = v" + std::to_string(section) + lineEnd;
        bytes += lineEnd;
    }
    // Kept apart so that the expected text can be made by cutting exactly this length off the end.
    const std::string tail = "[lastfile]\r\nLastPathSave=/old\r\n";
    bytes += tail;
    WriteFile(Path(), bytes);

    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("s1000", "k5", "-"), "v1000");
    EXPECT_EQ(ini.ReadString("lastfile", "LastPathSave", "-"), "/old");
    // Nothing has been written yet, so this save must give back the very bytes that were loaded.
    ini.UpdateFile();
    // EXPECT_EQ would print both strings of about 4 MB on a mismatch; comparing inside EXPECT_TRUE
    // keeps the message short.
    EXPECT_TRUE(ReadFile(Path()) == bytes) << "the unchanged file is not written back as read";

    ini.WriteString("lastfile", "LastPathSave", "/new/path");
    ini.WriteString("s1", "added", "x");
    ini.UpdateFile();
    // The new path is longer than the old one, so the edit changes the length of the file as well
    // as the line.
    std::string expected =
        bytes.substr(0, bytes.size() - tail.size()) + "[lastfile]\r\nLastPathSave=/new/path\r\n";
    // The CRLF after v1 keeps the search from stopping at v10 or v1000, and s1 does use CRLF.
    const std::string s1Last = " k5 = v1\r\n";
    // The new line lands after k5 and before the section's blank line. It ends in LF, the file's
    // first break, although its neighbours end in CRLF.
    expected.insert(expected.find(s1Last) + s1Last.size(), "added=x\n");
    EXPECT_TRUE(ReadFile(Path()) == expected) << "edits changed other lines";
}

// A pipe would block the open until a writer comes; a device may never end,
// nor may a procfs file, which states 0 bytes.
TEST_F(IniFileTest, OnlyARegularFileIsReadAndTheRestReadsAsEmptyAtOnce) {
    const std::string pipe = dir / "pipe.ini";
    // Fatal on failure, because a pipe that was never made would read as a missing file, and the
    // loop would pass without testing a pipe.
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const std::string folder = dir / "folder.ini";
    std::filesystem::create_directory(folder);
    const std::string procfs = dir / "procfs.ini";
    // The link itself is an ordinary name in the directory, so the kind of file has to be judged
    // by where the link leads.
    std::filesystem::create_symlink("/proc/self/pagemap", procfs);
    for (const std::string& path : {pipe, folder, std::string("/dev/zero"), procfs}) {
        SCOPED_TRACE(path);
        // The read runs on its own thread so that the test can stop waiting for it. Capturing path
        // by reference is fine because get() below ends the read within the same iteration.
        auto reading = std::async(
            std::launch::async, [&path] { return IniFile(path).ReadString("s", "k", "<absent>"); });
        // A read that blocks is recorded as a failure after 10 seconds. With O_NONBLOCK, opening
        // the pipe for writing returns at once even if nobody is reading.
        if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            // Unblocks a reader stuck in open() so that the test can end.
            close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            ADD_FAILURE() << "reading blocked";
        }
        // get() also rethrows whatever the read threw, so an exception fails the test just as a
        // wrong value does.
        EXPECT_EQ(reading.get(), "<absent>");
    }
}

TEST_F(IniFileTest, ValueWithALineBreakIsRefused) {
    WriteFile(Path(), "[lastfile]\nLastPathSave=/old\n");
    IniFile ini(Path());
    // The first value would add a section and a key of its own if it were stored as it is. The
    // second shows that a lone CR at the very end counts as a line break too.
    for (const char* value : {"/tmp/x\n[lastsel]\nselindex=99", "/tmp/x\r"}) {
        try {
            ini.WriteString("lastfile", "LastPathSave", value);
            // Reached only if WriteString did not throw. The failure is not fatal, so the
            // remaining value is still tried.
            ADD_FAILURE() << "a line break was written";
        } catch (const core::Error& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + Path());
        }
    }
    // The refused values must not linger in the object either: this save has to write the old line
    // again.
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[lastfile]\nLastPathSave=/old\n");
}

// Loading and setting a value succeed for both paths; the error comes only from UpdateFile, and
// its message names the path.
TEST_F(IniFileTest, UpdateFileThatCannotBeWrittenThrowsAndLeavesFileAlone) {
    const std::string folderTarget = dir / "folder";
    std::filesystem::create_directory(folderTarget);
    // A file inside shows whether the failed save emptied or replaced the folder that stands where
    // the settings file should go.
    WriteFile(folderTarget + "/inside", "keep");
    const std::string missingFolder = dir / "missing/settings.ini";

    for (const std::string& path : {folderTarget, missingFolder}) {
        SCOPED_TRACE(path);
        IniFile ini(path);
        ini.WriteString("s", "k", "v");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "UpdateFile did not throw";
        } catch (const core::Error& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_EQ(ReadFile(folderTarget + "/inside"), "keep");
    // The save must not create the missing parent folder in order to succeed.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
