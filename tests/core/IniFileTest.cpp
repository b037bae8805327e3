#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Error.h"
#include "IniFile.h"
#include "TestSupport.h"

namespace {

using core::IniFile;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;  // none: not a number
};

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
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        std::int32_t value = 12345;
        const bool ok = core::ParseIniInteger(c.text, value);
        EXPECT_EQ(ok, c.value.has_value());
        if (ok && c.value) {
            EXPECT_EQ(value, *c.value);
        }
    }
}

class IniFileTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir / "settings.ini"; }
    TempDir dir;
};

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
    EXPECT_EQ(ini.ReadString("other", "LastPathSave", "def"), "wrong section");
    EXPECT_EQ(ini.ReadString("lastfile", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("missing", "LastPathSave", "def"), "def");
}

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

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsCreatedOnUpdate) {
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
    ini.WriteInteger("lastsel", "selindex", 12);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[lastsel]\nselindex=12\n");
}

// Everything the writes do not touch must come back byte for byte.
TEST_F(IniFileTest, WritingKeepsEveryOtherLineAsItWas) {
    WriteFile(Path(),
              "; Orvessa settings\n"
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
              "k=v\n");
    IniFile ini(Path());
    ini.WriteInteger("lastsel", "selindex", 7);      // replaced in place
    ini.WriteString("LASTFILE", "NewKey", "added");  // added after the last key
    ini.WriteString("window", "Width", "640");       // added before the blank line
    ini.WriteString("fresh", "key", "value");        // new section at the end
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()),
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
              "key=value\n");
}

TEST_F(IniFileTest, WriteIsReadBackAndSecondWriteReplacesTheFirst) {
    IniFile ini(Path());
    ini.WriteString("s", "k", "one");
    ini.WriteString("S", "K", "two");
    ini.WriteInteger("s", "n", -2147483647 - 1);
    EXPECT_EQ(ini.ReadString("s", "k", ""), "two");
    EXPECT_EQ(ini.ReadInteger("s", "n", 0), INT32_MIN);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[s]\nK=two\nn=-2147483648\n");
    const IniFile reread(Path());
    EXPECT_EQ(reread.ReadString("s", "k", ""), "two");
}

TEST_F(IniFileTest, CommentLineWithEqualsIsNotAKey) {
    WriteFile(Path(), "[s]\n;k=commented\n");
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("s", ";k", "def"), "def");
    ini.WriteString("s", "k", "v");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[s]\n;k=commented\nk=v\n");
}

TEST_F(IniFileTest, CrLfFileStaysCrLf) {
    WriteFile(Path(), "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger("a", "x", 0), 1);
    ini.WriteString("a", "x", "9");
    ini.WriteString("b", "z", "3");
    ini.WriteString("c", "w", "4");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[a]\r\nx=9\r\n\r\n[b]\r\ny=2\r\nz=3\r\n\r\n[c]\r\nw=4\r\n");
}

TEST_F(IniFileTest, EachLineKeepsItsOwnLineBreak) {
    WriteFile(Path(), "[a]\nx=1\r\n[lastsel]\nselindex=2");
    IniFile ini(Path());
    ini.WriteInteger("lastsel", "selindex", 5);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[a]\nx=1\r\n[lastsel]\nselindex=5");

    ini.WriteString("new", "k", "v");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[a]\nx=1\r\n[lastsel]\nselindex=5\n\n[new]\nk=v\n");
}

TEST_F(IniFileTest, ValueWithALineBreakIsRefused) {
    WriteFile(Path(), "[lastfile]\nLastPathSave=/old\n");
    IniFile ini(Path());
    for (const char* value : {"/tmp/x\n[lastsel]\nselindex=99", "/tmp/x\r"}) {
        try {
            ini.WriteString("lastfile", "LastPathSave", value);
            ADD_FAILURE() << "a line break was written";
        } catch (const core::Error& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + Path());
        }
    }
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), "[lastfile]\nLastPathSave=/old\n");
}

TEST_F(IniFileTest, UpdateFileThatCannotBeWrittenThrowsAndLeavesFileAlone) {
    const std::string folderTarget = dir / "folder";
    std::filesystem::create_directory(folderTarget);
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
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
