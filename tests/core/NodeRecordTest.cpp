/*
 * Checks the byte layout of a node record and its two fixed-size strings, each a length byte
 * followed by a zero-padded text area of 50 or 16 bytes. Records are built with MakeNodeRecord and
 * then compared either as raw bytes or through Text().
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/NodeRecord.h"

using core::MakeNodeRecord;
using core::NodeRecord;
using testing_support::RecordBytes;

// The expected bytes add up to 1 + 50 + 1 + 16 + 4 + 4 = 76. Both integers are little-endian, so
// 0x01020304 is stored as 04 03 02 01.
TEST(NodeRecordTest, LaysOutFieldsAtTheirOffsetsWithZeroedSlack) {
    const std::string bytes = RecordBytes(MakeNodeRecord("TObject", "System", 2, 0x01020304));

    std::string expected;
    expected += '\x07';
    expected += "TObject" + std::string(43, '\0');
    expected += '\x06';
    expected += "System" + std::string(10, '\0');
    expected += std::string("\x02\x00\x00\x00", 4);
    expected += std::string("\x04\x03\x02\x01", 4);
    EXPECT_EQ(expected, bytes);
}

TEST(NodeRecordTest, AssigningShorterTextClearsTheOldBytes) {
    // Both strings start full, so after "ab" is assigned the other 48 bytes of Name must be zero
    // again to equal a fresh record.
    NodeRecord rec = MakeNodeRecord(std::string(50, 'x'), "LongUnitName1234", 0);
    rec.Name.Assign("ab");
    rec.UnitName.Assign("u");
    EXPECT_EQ(RecordBytes(MakeNodeRecord("ab", "u", 0)), RecordBytes(rec));
}

TEST(NodeRecordTest, LengthByteAboveCapacityReadsAsCapacity) {
    NodeRecord rec = MakeNodeRecord(std::string(50, 'n'), std::string(16, 'u'), 0);
    // The length byte can state up to 255, so Text() has to cap it or it would read past the text
    // area.
    rec.Name.Length = 200;
    rec.UnitName.Length = 17;
    EXPECT_EQ(std::string(50, 'n'), rec.Name.Text());
    EXPECT_EQ(std::string(16, 'u'), rec.UnitName.Text());
}

// A cut never splits a double-byte character: 49 + 2 bytes exceed 50, so 49 remain, while 30 pairs
// are cut to 25, exactly 50 bytes.
TEST(NodeRecordTest, ShortStringsKeepWholeCharactersOnly) {
    const std::string zhong = "\xd6\xd0";  // one double-byte character
    struct Case {
        const char* label;
        std::string name, keptName, unit, keptUnit;
    } cases[] = {
        {"fits exactly", std::string(50, 'a'), std::string(50, 'a'), std::string(16, 'b'),
         std::string(16, 'b')},
        {"one byte over", std::string(51, 'a'), std::string(50, 'a'), std::string(17, 'b'),
         std::string(16, 'b')},
        {"double-byte at the edge", std::string(49, 'a') + zhong, std::string(49, 'a'),
         std::string(15, 'b') + zhong, std::string(15, 'b')},
        {"all double-byte",
         [&] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += zhong;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 25; ++i) s += zhong;
             return s;
         }(),
         zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong,
         zhong + zhong + zhong + zhong + zhong + zhong + zhong + zhong},
    };
    for (const Case& c : cases) {
        const NodeRecord rec = MakeNodeRecord(c.name, c.unit, 0);
        EXPECT_EQ(c.keptName, rec.Name.Text()) << c.label;
        EXPECT_EQ(c.keptUnit, rec.UnitName.Text()) << c.label;
    }
}
