// Whole names and source locations beside the records: the block after the
// tree file's stream, and what carries them through edits, undo and merges.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/BranchExport.h"
#include "core/Cp936.h"
#include "core/SourceMerge.h"
#include "core/TreeFile.h"
#include "core/TreeFileExtension.h"
#include "core/UndoHistory.h"
#include "core/ZlibStream.h"

using core::ClassTree;
using core::TreeNode;
using namespace testing_support;

namespace {

// Exercises names too long for a fixed-size record, and source locations, through saving, loading,
// editing, exporting and merging, while the records keep the cut forms. The save, edit and export
// tests start from LongTree, whose three nodes differ in what a record cannot hold, and outlines
// with locations let one string comparison cover caption, unit and place. Save and Decode run the
// encoder and decoder in memory with a folder given by the caller; the test of moved folders
// writes real files instead. SealedBlock builds a block by hand, so a table with a single fault
// can still carry a matching checksum. Each test builds its own tree and shares only constants.
const std::string kLabel(core::kUnitFileLabel);

// 49 ASCII bytes and a double-byte character: a record keeps the 49.
const std::string kLongName =
    "TDictionary<TPair<string,TList<Integer>>>.TEnumer"
    "\xd6\xd0";
// A record has 16 bytes for the unit, so these 27 bytes are cut to "System.Generics.", final dot
// included.
const std::string kLongUnit = "System.Generics.Collections";

// What a reader of the record format alone makes of a tree file: exactly the
// payload's size inflated from byte 4, then (level, name, unit) per record.
std::vector<std::string> RecordsAloneOf(const std::string& bytes) {
    // The first four bytes give the size of the inflated payload. Everything after them is handed
    // to Inflate, any block behind the stream included, so the size alone decides how much is
    // taken. The memcpy reads the number without needing the string's data to be aligned.
    std::int32_t size;
    std::memcpy(&size, bytes.data(), 4);
    const std::string payload = Inflate(std::string_view(bytes).substr(4), size);
    std::vector<std::string> records;
    // The bound is checked for a whole record, so an incomplete one at the end would be dropped
    // rather than read past the payload.
    for (std::size_t at = 0; at + core::kNodeRecordSize <= payload.size();
         at += core::kNodeRecordSize) {
        core::NodeRecord rec;
        std::memcpy(&rec, payload.data() + at, sizeof rec);
        records.push_back(std::to_string(rec.Level) + " " + std::string(rec.Name.Text()) + " " +
                          std::string(rec.UnitName.Text()));
    }
    return records;
}

// The outline with each node's location: "caption\tunit\tpath:line".
std::string OutlineWithLocations(const ClassTree& tree) {
    std::string text;
    // Each line arrives with its newline as the last byte. It is taken off so that the location
    // can go on the same line, then put back.
    core::WriteTreeOutline(tree, [&](TreeNode node, std::string_view line) {
        text += line.substr(0, line.size() - 1);
        // A location converts to false when the node has none, and such a line gets no third
        // column.
        if (const core::SourceLocation at = node->Location())
            text += "\t" + std::string(at.File) + ":" + std::to_string(at.Line);
        text += "\n";
    });
    return text;
}

// A tree whose first node has a long name, a long unit and a location in
// `sources`, its second a location elsewhere, its third nothing of these.
ClassTree LongTree(const std::string& sources) {
    // In the outline three spaces make one level and a tab parts caption from unit, so Y and Z are
    // both children of X. X gets its unit only below.
    ClassTree tree = BuildTree("X\n   Y\tSysUtils\n   Z\tZ\n");
    TreeNode x = tree.FirstNode();
    tree.Rename(x, kLongName);
    tree.SetUnitName(x, kLongUnit);
    // The caller's choice of `sources` decides whether this path lies beneath the folder the tree
    // is saved in. The second node's path lies outside it in these tests.
    tree.SetLocation(x, {sources + "/Generics/Collections.pas", 120});
    tree.SetLocation(tree.NodeAt(1), {"/usr/share/System.SysUtils.pas", 7});
    return tree;
}

struct SavedFile {
    std::string bytes;
    std::string payload;  // the records as the file holds them
};

// Encodes the tree as if saved in `folder`, against which location paths are written. The payload
// is inflated again from the result because a hand-made block needs exactly these bytes for its
// checksum.
SavedFile Save(const ClassTree& tree, const std::string& folder) {
    core::NoProgress progress;
    SavedFile saved{core::EncodeTreeFile(tree, progress, folder), {}};
    std::int32_t size;
    std::memcpy(&size, saved.bytes.data(), 4);
    saved.payload = Inflate(std::string_view(saved.bytes).substr(4), size);
    return saved;
}

struct Decoded {
    std::string outline;
    std::string problem;
};

// Decodes without failing on a bad block: the outline shows what was recovered, and `problem`
// stays empty when there was nothing to report. The decoded tree is a temporary that lives just
// long enough to be printed.
Decoded Decode(const std::string& bytes, const std::string& folder) {
    core::NoProgress progress;
    Decoded decoded;
    decoded.outline =
        OutlineWithLocations(core::DecodeTreeFile(bytes, progress, folder, &decoded.problem));
    return decoded;
}

// Takes unsigned values so that a checksum with its top bit set passes through with its bits
// unchanged.
std::string LE(std::uint32_t value) {
    return Int32Bytes(static_cast<std::int32_t>(value));
}

// A block sealed as the writer seals one, around any table.
std::string SealedBlock(const std::string& payload, const std::string& table,
                        std::uint32_t version = 1) {
    // The checksum runs over the records' payload first and continues over the table before
    // compression. This ties a block to its records: if either changes, or the order is swapped,
    // the value no longer matches.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(payload.data()), payload.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(table.data()), table.size());
    const std::string stream = Compress(table);
    // The length counts the whole block, the stream plus 24 bytes behind it: four numbers of 4
    // bytes and an 8-byte mark. A 40-byte stream thus gives 64. As these fields stand last, a
    // reader can find the block from the end of the file.
    return stream + LE(static_cast<std::uint32_t>(stream.size() + 24)) + LE(version) +
           LE(static_cast<std::uint32_t>(table.size())) + LE(static_cast<std::uint32_t>(crc)) +
           std::string("ORVESSA\x1a", 8);
}

// A string in the table is its length in four bytes, then its bytes with no terminator.
std::string Text(const std::string& text) {
    return LE(static_cast<std::uint32_t>(text.size())) + text;
}

}  // namespace

// Two results are checked on the same bytes: the decoder gives back the full names and places, and
// a reader that stops at the records still gets usable short names. The 51-byte caption is cut to
// 49 there, not 50, since the 50th byte is half a character.
TEST(TreeFileExtension, WholeNamesAndLocationsComeBackAndRecordsStayCut) {
    TempDir dir;
    const ClassTree tree = LongTree(dir.Path().string());
    const SavedFile saved = Save(tree, dir.Path().string());
    const Decoded back = Decode(saved.bytes, dir.Path().string());
    EXPECT_EQ("", back.problem);
    EXPECT_EQ(OutlineWithLocations(tree), back.outline);
    EXPECT_EQ(kLongName + "\t" + kLongUnit + "\t" + dir.Path().string() +
                  "/Generics/Collections.pas:120\n"
                  "   Y\tSysUtils\t/usr/share/System.SysUtils.pas:7\n   Z\tZ\n",
              back.outline);
    // A reader of records alone sees names cut at whole characters.
    EXPECT_EQ((std::vector<std::string>{"0 " + kLongName.substr(0, 49) + " System.Generics.",
                                        "1 Y SysUtils", "1 Z Z"}),
              RecordsAloneOf(saved.bytes));
}

// Guards the boundary: a name that exactly fills its field is not a cut one. The file is compared
// byte for byte with size and stream, so even an empty block behind them would fail the test.
TEST(TreeFileExtension, ATreeThatNeedsNoBlockIsWrittenAsRecordsAlone) {
    // Names of exactly 50 and 16 bytes fit their records.
    const ClassTree tree =
        BuildTree(std::string(50, 'n') + "\t" + std::string(16, 'u') + "\n   B\tU\n");
    const SavedFile saved = Save(tree, "/");
    const std::string payload =
        RecordBytes(core::MakeNodeRecord(std::string(50, 'n'), std::string(16, 'u'), 0, 0)) +
        RecordBytes(core::MakeNodeRecord("B", "U", 1, 1));
    EXPECT_EQ(Int32Bytes(static_cast<std::int32_t>(payload.size())) + core::CompressToZlib(payload),
              saved.bytes);
}

TEST(TreeFileExtension, ABlockThatCannotBeReadLeavesTheRecordsNames) {
    TempDir dir;
    const std::string folder = dir.Path().string();
    const SavedFile saved = Save(LongTree(folder), folder);
    // The length is read from the saved file itself and used to split it into records and block. A
    // file without a block would make value() throw, which fails the test.
    const std::size_t blockLength = core::ExtensionBlockLength(saved.bytes).value();
    const std::string recordsOnly = saved.bytes.substr(0, saved.bytes.size() - blockLength);
    const std::string block = saved.bytes.substr(recordsOnly.size());
    ASSERT_EQ(Inflate(recordsOnly.substr(4), saved.payload.size()), saved.payload)
        << "the block follows the stream";
    const std::string cutOutline =
        kLongName.substr(0, 49) + "\tSystem.Generics.\n   Y\tSysUtils\n   Z\tZ\n";

    // Byte 3 lies in the compressed table, because the fields fill only the last 24 bytes of the
    // block. Length, mark and checksum therefore stay as written.
    std::string flipped = saved.bytes;
    flipped[recordsOnly.size() + 3] ^= 0x20;
    // Other records under the same block: a file another program rewrote.
    std::string otherPayload = saved.payload;
    // One byte of the second record changes and the payload keeps its size, so the checksum is
    // what shows that the block belongs to other records.
    otherPayload[core::kNodeRecordSize + 1] = 'W';
    const std::string otherRecords =
        Int32Bytes(static_cast<std::int32_t>(otherPayload.size())) + Compress(otherPayload);
    // The tables built below start with two counts, files and then entries. An entry is a record
    // number, a kind byte (1 for a name, 4 for a location) and its content.
    const std::string entryHead = LE(1) + std::string(1, '\x01');
    // The first five cases damage the block that was saved. The size case overwrites the four
    // bytes that start 16 from the end, before checksum and mark, with 1u << 30, a claim of 1 GiB
    // that must be refused. Cases about the table's content are sealed anew, since otherwise the
    // checksum would fail before the intended check is reached. The location case lists no files
    // at all, so its file number cannot be found.
    const struct {
        const char* what;
        std::string bytes;
        std::string problem;  // a piece of it
    } cases[] = {
        {"a byte of the table's stream flipped", flipped, "stream is damaged"},
        {"the block's start lost", recordsOnly + block.substr(10), "does not start"},
        {"bytes between the stream and the block", recordsOnly + "xx" + block, "does not start"},
        {"a table larger than its records can need",
         recordsOnly + block.substr(0, block.size() - 16) + LE(1u << 30) +
             block.substr(block.size() - 12),
         "larger than"},
        {"the block's end lost", recordsOnly + block.substr(0, block.size() - 5), "cut short"},
        {"a newer version", recordsOnly + SealedBlock(saved.payload, LE(0) + LE(0), 2),
         "version 2 is newer"},
        {"other records", otherRecords + block, "checksum does not match"},
        {"a name that its record does not start",
         recordsOnly +
             SealedBlock(saved.payload, LE(0) + LE(1) + entryHead + Text("T" + kLongName)),
         "do not agree"},
        {"a name no longer than its record's",
         recordsOnly + SealedBlock(saved.payload, LE(0) + LE(1) + LE(2) + "\x01" + Text("Y")),
         "do not agree"},
        {"an entry past the last record",
         recordsOnly + SealedBlock(saved.payload, LE(0) + LE(1) + LE(9) + "\x01" + Text(kLongName)),
         "records lack"},
        {"an unknown kind of entry",
         recordsOnly + SealedBlock(saved.payload, LE(0) + LE(1) + LE(1) + "\x08"), "unknown kind"},
        {"a location in a file the table lacks",
         recordsOnly + SealedBlock(saved.payload, LE(0) + LE(1) + LE(1) + "\x04" + LE(0) + LE(3)),
         "file the table lacks"},
        {"bytes after the last entry",
         recordsOnly + SealedBlock(saved.payload, LE(0) + LE(0) + "x"), "after the table"},
    };
    for (const auto& c : cases) {
        const Decoded back = Decode(c.bytes, folder);
        // The rewritten file has different records, so its expected outline comes from decoding
        // those records alone. The other cases must fall back to the cut names.
        const bool rewritten = c.bytes.starts_with(otherRecords);
        EXPECT_EQ(rewritten ? Decode(otherRecords, folder).outline : cutOutline, back.outline)
            << c.what;
        EXPECT_NE(std::string::npos, back.problem.find(c.problem))
            << c.what << ": " << back.problem;
    }
    // A file of plain records must load silently, or each tree without long names would be
    // reported as damaged.
    EXPECT_EQ("", Decode(recordsOnly, folder).problem) << "no block is no problem";
}

TEST(TreeFileExtension, PathsBeneathTheTreesFolderMoveWithIt) {
    TempDir dir;
    const std::string project = dir / "project";
    std::filesystem::create_directories(project);
    // The sources lie inside the project folder, so the first save can store the path relative to
    // the tree file, while "elsewhere" is not above them and needs the full path.
    const ClassTree tree = LongTree(project + "/src");
    core::FileState state;
    core::NoProgress progress;
    core::SaveTreeFile(tree, state, project + "/tree.dvcl", progress);
    // Save As elsewhere writes the path absolute.
    std::filesystem::create_directories(dir / "elsewhere");
    core::SaveTreeFile(tree, state, dir / "elsewhere/tree.dvcl", progress);
    // Both folders are renamed after saving, so a path that follows the tree file and one that
    // does not give different results on loading.
    std::filesystem::rename(project, dir / "moved");
    std::filesystem::rename(dir / "elsewhere", dir / "copied");

    ClassTree moved;
    EXPECT_EQ("", core::LoadTreeFile(moved, state, dir / "moved/tree.dvcl", progress));
    EXPECT_EQ(dir / "moved/src/Generics/Collections.pas", moved.FirstNode()->Location().File);
    EXPECT_EQ("/usr/share/System.SysUtils.pas", moved.NodeAt(1)->Location().File);
    ClassTree copied;
    EXPECT_EQ("", core::LoadTreeFile(copied, state, dir / "copied/tree.dvcl", progress));
    // The absolute path still names the old project folder, although that folder has been renamed
    // by now.
    EXPECT_EQ(project + "/src/Generics/Collections.pas", copied.FirstNode()->Location().File);
}

TEST(TreeFileExtension, EditsAndUndoCarryWholeNamesAndLocations) {
    ClassTree tree = LongTree("/src");
    core::UndoHistory history(tree);
    const std::string before = OutlineWithLocations(tree);
    TreeNode x = tree.FirstNode();

    // Y goes beneath Z and drops to level 2, and its location must go with it. The comparison
    // skips the first line, X's, which the move does not touch.
    history.MoveTo(tree.NodeAt(1), tree.NodeAt(2), "move");
    EXPECT_EQ("   Z\tZ\n      Y\tSysUtils\t/usr/share/System.SysUtils.pas:7\n",
              OutlineWithLocations(tree).substr(OutlineWithLocations(tree).find('\n') + 1));
    // X is the only root, so deleting it takes the whole tree. The two undos then bring back the
    // deletion first and the move second.
    history.Delete(x, "delete");
    EXPECT_EQ(0, tree.NodeCount());
    history.Undo();
    history.Undo();
    EXPECT_EQ(before, OutlineWithLocations(tree));

    // The node is fetched again because X was deleted and restored in between.
    x = tree.FirstNode();
    history.SetUnitName(x, "Spring.Persistence.Core.Base", "unit");
    EXPECT_EQ("Spring.Persistence.Core.Base", x->UnitName());
    // The record must be cut along with the edit: 16 of the 28 bytes remain. If it kept the former
    // unit, whole name and record would disagree.
    EXPECT_EQ("Spring.Persisten", x->Record().UnitName.Text());
    history.Rename(x, "TShort", "rename");
    EXPECT_EQ("TShort", x->Record().Name.Text());
    history.Undo();
    history.Undo();
    EXPECT_EQ(before, OutlineWithLocations(tree));
    // Redo starts with the edit undone last, which is the change of unit and not the rename.
    history.Redo();
    EXPECT_EQ("Spring.Persistence.Core.Base", tree.FirstNode()->UnitName());
}

// Whole names and locations are kept beside the records, so deleting a node must clear them too.
// Otherwise a new node given the same number would show the old long unit in place of "U".
TEST(TreeFileExtension, ANodeNumberUsedAgainStartsWithoutTheOldNodesNamesAndPlace) {
    ClassTree tree = LongTree("/src");
    tree.Delete(tree.FirstNode());
    TreeNode fresh = tree.AppendRoot("A", core::MakeNodeRecord("A", "U", 0));
    EXPECT_EQ("U", fresh->UnitName());
    EXPECT_FALSE(fresh->Location());
}

TEST(TreeFileExtension, ExportsPrintWholeNames) {
    ClassTree tree = LongTree("/src");
    core::NoProgress progress;
    std::string form1;
    core::WriteBranch(
        core::BranchFormat::IndentedText, tree.FirstNode(),
        [&](std::string_view bytes) { form1 += bytes; }, progress);
    EXPECT_EQ(kLongName + kLabel + kLongUnit + "\r\n   Y" + kLabel + "SysUtils\r\n   Z" + kLabel +
                  "Z\r\n\r\n",
              form1);
    std::string paths;
    core::WriteBranch(
        core::BranchFormat::Paths, tree.FirstNode(),
        [&](std::string_view bytes) { paths += bytes; }, progress);
    // A path joins captions with a backslash, so the ancestor's name must be whole as well as the
    // node's own.
    EXPECT_NE(std::string::npos, paths.find(kLongName + "\\Y "));
    EXPECT_NE(std::string::npos, paths.find(kLongUnit + "\n\r\n\r"));
    std::string html;
    core::WriteBranch(
        core::BranchFormat::Html, tree.FirstNode(), [&](std::string_view bytes) { html += bytes; },
        progress);
    // Angle brackets are escaped, and the double-byte character passes through unchanged. The six
    // brackets in this name add 18 bytes, which the size computed below has to include.
    EXPECT_NE(
        std::string::npos,
        html.find("TDictionary&lt;TPair&lt;string,TList&lt;Integer&gt;&gt;&gt;.TEnumer\xd6\xd0" +
                  kLabel + kLongUnit + "<BR>"));
    // The size is computed separately from the writing and must agree to the byte. Counting cut
    // names would come out 13 short here: 2 bytes for the caption and 11 for the unit.
    EXPECT_EQ(form1.size(),
              core::BranchExportSize(core::BranchFormat::IndentedText, tree.FirstNode()));
    EXPECT_EQ(html.size(), core::BranchExportSize(core::BranchFormat::Html, tree.FirstNode()));
}

TEST(TreeFileExtension, AMergeIntoATreeOfCutNamesKeepsItsNodesAndMakesThemWhole) {
    // A tree saved before whole names were kept: names cut at 50, units at 16.
    const std::string genericName = "TObjectDictionary<TKey,TValue>.TValueCollection.TEnumerator";
    const std::string unit = "Spring.Collections.Dictionaries";
    // This unit and the one above are both cut to "Spring.Collectio", so the records alone cannot
    // tell them apart.
    const std::string base = "Spring.Collections.Base";
    // Building from records alone leaves the nodes with cut names: the 59-byte caption ends in
    // ".TE".
    ClassTree tree = core::TreeOfRecords(
        {core::MakeNodeRecord("TEnumerable", base, 0), core::MakeNodeRecord(genericName, unit, 1)});
    ASSERT_EQ(genericName.substr(0, 50), tree.NodeAt(1)->Caption());
    ASSERT_EQ("Spring.Collectio", tree.NodeAt(1)->UnitName());

    core::SourceScan scan;
    // The third field is the index of the parent within this list, or -1 for none, so the second
    // class descends from the first.
    scan.Classes = {{"TEnumerable", base, -1, "/src/Base.pas", 10, {}},
                    {genericName, unit, 0, "/src/Dictionaries.pas", 200, {}}};
    scan.DeclaredCount = 2;
    core::UndoHistory history(tree);
    core::MergeResult merge;
    // The merge runs inside Grow, which receives the growth as the step to undo. The result is
    // also kept outside for the checks below.
    history.Grow("import", [&](ClassTree& t) {
        merge = core::MergeSourceClasses(t, scan);
        return merge.Growth;
    });
    EXPECT_EQ(0, merge.Added);
    EXPECT_EQ(2, merge.Kept);
    EXPECT_TRUE(merge.Conflicts.empty());
    EXPECT_EQ("TEnumerable\t" + base + "\t/src/Base.pas:10\n   " + genericName + "\t" + unit +
                  "\t/src/Dictionaries.pas:200\n",
              OutlineWithLocations(tree));
    history.Undo();
    EXPECT_EQ(
        "TEnumerable\tSpring.Collectio\n   " + genericName.substr(0, 50) + "\tSpring.Collectio\n",
        OutlineWithLocations(tree));
    history.Redo();

    // Scanning again changes nothing; a class that moved in its file moves its location.
    const core::MergeResult again = core::MergeSourceClasses(tree, scan);
    EXPECT_TRUE(again.Growth.ReplacedContents.empty());
    // Only the line differs from the last scan, so exactly one node's contents are replaced, with
    // no conflict reported.
    scan.Classes[1].Line = 210;
    const core::MergeResult moved = core::MergeSourceClasses(tree, scan);
    EXPECT_EQ(1u, moved.Growth.ReplacedContents.size());
    EXPECT_TRUE(moved.Conflicts.empty());
    EXPECT_EQ(210, tree.NodeAt(1)->Location().Line);
}

// A record's cut name is no proof: a name of 49 or 50 bytes may be whole, and
// in another unit it is another class's.
TEST(TreeFileExtension, ACutNameFindsItsNodeOnlyInItsUnitAndAfterWholeNames) {
    // Exactly 50 bytes, so the name fills its record and looks the same as the cut form of any
    // longer name that starts with it.
    const std::string whole50 = "T" + std::string(49, 'a');
    const struct {
        const char* what;
        std::string tree;
        std::vector<core::SourceClass> classes;
        // Classes from this index on are known only as someone's parent. They have no unit, file
        // or line of their own.
        int declared;
        std::string outline;  // after the merge
        int conflicts;
    } cases[] = {
        {"a longer class scanned first leaves the whole name its node",
         whole50 + "\tU\n",
         {{whole50 + ".TEnumerator", "U", -1, "/s/u.pas", 9, {}},
          {whole50, "U", -1, "/s/u.pas", 3, {}}},
         2,
         whole50 + "\tU\n" + whole50 + ".TEnumerator\tU\n",
         0},
        {"a longer class of another unit is a class of its own",
         whole50 + "\tUnitA\n",
         {{whole50 + "Ex", "UnitB", -1, "/s/b.pas", 9, {}}},
         1,
         whole50 + "\tUnitA\n" + whole50 + "Ex\tUnitB\n",
         0},
        {"a longer parent the sources do not declare is not the whole name's node",
         whole50 + "\tUnitA\n",
         {{"TChild", "UnitB", 1, "/s/b.pas", 9, {}}, {whole50 + "Ex", "", -1, "", 0, {"unitb"}}},
         1,
         whole50 + "\tUnitA\n" + whole50 + "Ex\t\n   TChild\tUnitB\n",
         0},
        {"a node without a unit, as an import adds an undeclared parent, is found by its cut",
         whole50 + "\n",
         {{"TChild", "UnitB", 1, "/s/b.pas", 9, {}}, {whole50 + "Ex", "", -1, "", 0, {"unitb"}}},
         1,
         whole50 + "\t\n   TChild\tUnitB\n",
         0},
    };
    // Each case gets a fresh tree. In the last one the node keeps its 50-byte caption: it is found
    // as the parent, and TChild goes beneath it instead of beneath a second node.
    for (const auto& c : cases) {
        ClassTree tree = BuildTree(c.tree);
        core::SourceScan scan;
        scan.Classes = c.classes;
        scan.DeclaredCount = c.declared;
        const core::MergeResult merge = core::MergeSourceClasses(tree, scan);
        EXPECT_EQ(c.outline, TreeOutline(tree)) << c.what;
        EXPECT_EQ(c.conflicts, static_cast<int>(merge.Conflicts.size())) << c.what;
    }
}
