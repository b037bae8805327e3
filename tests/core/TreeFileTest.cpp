#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/BranchExport.h"
#include "core/Error.h"
#include "core/Search.h"
#include "core/TreeFile.h"
#include "core/TreeText.h"

using core::ClassTree;
using core::TreeNode;
using namespace testing_support;

namespace {

using Records = std::vector<std::pair<int, std::string>>;

const Records kWorkedExample = {
    {0, "TObject"}, {1, "TPersistent"}, {2, "TComponent"}, {1, "Exception"}};

std::string LoadMessage(const std::string& bytes) {
    core::NoProgress progress;
    try {
        core::DecodeTreeFile(bytes, progress);
    } catch (const core::Error& e) {
        return e.what();
    }
    return "loaded";
}

// The page's indentation: `count` non-breaking spaces.
std::string Nbsp(int count) {
    std::string spaces;
    for (int i = 0; i < count; ++i) spaces += "&nbsp;";
    return spaces;
}

class TreeFileTest : public ::testing::Test {
  protected:
    TreeFileTest() {
        tree.Assign(BuildTree("A\tUnitA\n   B\tUnitB\n      C\n   D\nE\n"));
        tree.Select(tree.NodeAt(2));
        state.CurrentFile = dir / "previous.dvcl";
        state.SelectedPosition = 1;
    }

    void ExpectUnchanged(const std::string& outline) {
        EXPECT_EQ(outline, TreeOutline(tree));
        EXPECT_EQ(tree.NodeAt(2), tree.Selected());
        EXPECT_EQ(dir / "previous.dvcl", state.CurrentFile);
        EXPECT_EQ(1, state.SelectedPosition);
    }

    TempDir dir;
    ClassTree tree;
    core::FileState state;
    RecordingProgress progress;
};

}  // namespace

TEST(TreeFileDecodeTest, ClimbingRuleRebuildsTheShapeFromStoredLevels) {
    struct Case {
        const char* label;
        Records records;
        std::string outline;
    } cases[] = {
        {"worked example", kWorkedExample,
         "TObject\tUTObject\n   TPersistent\tUTPersistent\n      TComponent\tUTComponent\n"
         "   Exception\tUException\n"},
        {"jump from 0 to 3", {{0, "A"}, {3, "B"}, {1, "C"}}, "A\tUA\n   B\tUB\n   C\tUC\n"},
        {"first record below level 0", {{2, "A"}, {3, "B"}, {0, "C"}}, "A\tUA\n   B\tUB\nC\tUC\n"},
        {"negative level",
         {{0, "A"}, {1, "B"}, {-4, "C"}, {1, "D"}},
         "A\tUA\n   B\tUB\nC\tUC\n   D\tUD\n"},
        {"climbing several levels",
         {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {1, "E"}},
         "A\tUA\n   B\tUB\n      C\tUC\n         D\tUD\n   E\tUE\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outline, OutlineOfTreeFile(TreeFileBytes(Payload(c.records)))) << c.label;
}

TEST(TreeFileDecodeTest, LoadedNodesCopyTheirRecordsAndShowImageOneWhenSelected) {
    core::NodeRecord rec = core::MakeNodeRecord("TList", "Classes", 7, 42);
    rec.Name.Bytes[5] = '\xd6';  // a half character left by some other writer
    rec.Name.Length = 6;
    rec.UnitName.Length = 99;  // reads as the capacity
    core::NoProgress progress;
    const ClassTree tree = core::DecodeTreeFile(TreeFileBytes(RecordBytes(rec)), progress);

    TreeNode node = tree.FirstNode();
    EXPECT_EQ(std::string("TList\xd6"), node->Caption());
    core::NodeRecord placed = rec;
    placed.Level = 0;  // the depth the first record gets, whatever it stored
    EXPECT_EQ(RecordBytes(placed), RecordBytes(node->Record()));
    EXPECT_EQ(16u, node->Record().UnitName.Text().size());
    EXPECT_EQ(0, node->Image());
    EXPECT_EQ(1, node->SelectedImage());
    EXPECT_EQ(0, node->Level());
}

// A zlib stream of `payload` (at most 65,535 bytes) after `emptyBlocks` empty
// stored blocks: valid, and longer than any encoder would write it.
std::string PaddedStream(std::string_view payload, int emptyBlocks) {
    std::string stream("\x78\x01", 2);
    for (int i = 0; i < emptyBlocks; ++i) stream.append("\0\0\0\xff\xff", 5);
    const auto length = static_cast<std::uint16_t>(payload.size());
    const auto inverse = static_cast<std::uint16_t>(~length);
    stream += '\x01';  // the last block, stored
    for (const std::uint16_t half : {length, inverse}) {
        stream += static_cast<char>(half & 0xff);
        stream += static_cast<char>(half >> 8);
    }
    stream += payload;
    const uLong check = adler32(1, reinterpret_cast<const Bytef*>(payload.data()),
                                static_cast<uInt>(payload.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += static_cast<char>((check >> shift) & 0xff);
    return stream;
}

TEST(TreeFileDecodeTest, OddButReadableFiles) {
    const std::string two = Payload({{0, "A"}, {1, "B"}});
    core::NodeRecord overlong = core::MakeNodeRecord(std::string(50, 'n'), std::string(16, 'u'), 0);
    overlong.Name.Length = 255;
    overlong.UnitName.Length = 17;
    struct Case {
        const char* label;
        std::string bytes;
        std::string outline;
    } cases[] = {
        {"zero bytes", "", ""},
        {"size 0, nothing else", Int32Bytes(0), ""},
        {"bytes after the stream", TreeFileBytes(two) + "trailing junk", "A\tUA\n   B\tUB\n"},
        {"size smaller than the stream", Int32Bytes(76) + Compress(two), "A\tUA\n"},
        {"any compression level", Int32Bytes(152) + Compress(two, 1), "A\tUA\n   B\tUB\n"},
        {"length bytes above 50 and 16", TreeFileBytes(RecordBytes(overlong)),
         std::string(50, 'n') + "\t" + std::string(16, 'u') + "\n"},
        {"negative and huge levels",
         TreeFileBytes(Payload(
             {{0, "A"}, {1 << 30, "B"}, {INT_MAX, "C"}, {INT_MIN, "D"}, {-5, "E"}, {2, "F"}})),
         "A\tUA\n   B\tUB\n      C\tUC\nD\tUD\nE\tUE\n   F\tUF\n"},
        // Over a megabyte, so that a file is read in several steps.
        {"a stream far longer than its payload", Int32Bytes(152) + PaddedStream(two, 300000),
         "A\tUA\n   B\tUB\n"},
    };
    const TempDir dir;
    core::NoProgress progress;
    for (const Case& c : cases) {
        EXPECT_EQ(c.outline, OutlineOfTreeFile(c.bytes)) << c.label;
        WriteFile(dir / "odd.dvcl", c.bytes);
        ClassTree loaded;
        core::FileState state;
        core::LoadTreeFile(loaded, state, dir / "odd.dvcl", progress);
        EXPECT_EQ(c.outline, TreeOutline(loaded)) << c.label << ", loaded from a file";
    }
}

// A record's stored level is no depth any tree has, so the node's record takes
// its real depth: otherwise 2^31 - 1 levels would be 6 GB of blanks in form 1
// and six times that in the HTML export.
TEST(TreeFileDecodeTest, LoadedRecordsTakeTheDepthOfTheirNodes) {
    core::NoProgress progress;
    const ClassTree tree = core::DecodeTreeFile(
        TreeFileBytes(Payload({{3, "A"}, {INT_MAX, "B"}, {1 << 30, "C"}, {-7, "D"}, {1, "E"}})),
        progress);
    for (TreeNode n = tree.FirstNode(); n; n = n->Next())
        ASSERT_EQ(n->Level(), n->Record().Level) << n->Caption();  // before exporting gigabytes

    TempDir dir;
    core::ExportIndentedText(dir / "form1.txt", core::CollectBranch(tree.FirstNode()), progress);
    const std::string label(core::kUnitFileLabel);
    EXPECT_EQ("A" + label + "UA\r\n   B" + label + "UB\r\n      C" + label + "UC\r\n\r\n",
              ReadFile(dir / "form1.txt"));
    core::ExportHtml(dir / "page.htm", core::CollectBranch(tree.NodeAt(2)), progress);
    EXPECT_NE(std::string::npos,
              ReadFile(dir / "page.htm").find("<P>\r\n" + Nbsp(7) + "C" + label));
}

TEST_F(TreeFileTest, HostileFilesFailWithTheirMessageAndChangeNothing) {
    const std::string before = TreeOutline(tree);
    const std::string payload = Payload(kWorkedExample);
    const std::string stream = Compress(payload);
    std::string badChecksum = TreeFileBytes(payload);
    badChecksum.back() ^= 0x55;
    const std::string size = Int32Bytes(static_cast<std::int32_t>(payload.size()));
    const std::string ofPayload = " of " + std::to_string(payload.size()) + " bytes";
    const std::string shortFile = "the file is shorter than the 4-byte payload size";
    // The window shows the message alone; the detail says why, for dvcl.
    struct Case {
        const char* label;
        std::string bytes;
        const char* message;
        std::optional<std::string> detail;  // none: how far it reads depends on the compressor
    } cases[] = {
        {"one byte", "\x01", "Stream read error", shortFile},
        {"two bytes", std::string("\x4c\x00", 2), "Stream read error", shortFile},
        {"three bytes", std::string("\x4c\x00\x00", 3), "Stream read error", shortFile},
        {"negative size", Int32Bytes(-76) + stream, "Value must be between 1 and 2147483647",
         "the payload size is -76"},
        {"size 2 GB with a short stream", Int32Bytes(76 * 28256363) + stream, "Stream read error",
         "the stream ends after " + std::to_string(payload.size()) + " of " +
             std::to_string(76 * 28256363) + " bytes"},
        {"payload not a multiple of 76", TreeFileBytes(payload.substr(0, 150)), "Stream read error",
         "the payload size 150 is not a whole number of 76-byte records"},
        {"size larger than the stream", Int32Bytes(payload.size() + 76) + stream,
         "Stream read error",
         "the stream ends after " + std::to_string(payload.size()) + " of " +
             std::to_string(payload.size() + 76) + " bytes"},
        {"size not a multiple of 76", Int32Bytes(payload.size() - 1) + stream, "Stream read error",
         "the payload size " + std::to_string(payload.size() - 1) +
             " is not a whole number of 76-byte records"},
        {"truncated stream", size + stream.substr(0, stream.size() / 2), "Stream read error",
         std::nullopt},
        {"header only", size + stream.substr(0, 2), "Stream read error",
         "the file is cut short after 0" + ofPayload},
        {"checksum cut short", size + stream.substr(0, stream.size() - 2), "Stream read error",
         "the file is cut short before the stream's checksum"},
        {"size only", size, "Stream read error", "the file is cut short after 0" + ofPayload},
        {"not zlib at all", size + std::string(64, 'x'), "error", "incorrect header check"},
        {"corrupted checksum", badChecksum, "error", "incorrect data check"},
        {"preset dictionary", size + std::string("\x78\xbb\x00\x00\x00\x01", 6), "error",
         "the stream needs a preset dictionary"},
    };
    for (const Case& c : cases) {
        const std::string name = dir / "hostile.dvcl";
        WriteFile(name, c.bytes);
        try {
            core::LoadTreeFile(tree, state, name, progress);
            ADD_FAILURE() << c.label << " loaded";
        } catch (const core::Error& e) {
            EXPECT_EQ(c.message, std::string(e.what())) << c.label;
            if (c.detail) {
                EXPECT_EQ(*c.detail, e.Detail()) << c.label;
            }
        }
        ExpectUnchanged(before);
        EXPECT_EQ(c.bytes, ReadFile(name)) << c.label;
        EXPECT_EQ(progress.Starts, progress.Finishes) << "the progress window is hidden again";
    }
}

// Decodes with far less address space than the claim, so that reserving the
// claimed size fails as "Out of memory"; exits 0 when the message is `expected`.
[[noreturn]] void DecodeInSmallAddressSpace(const std::string& bytes, const std::string& expected) {
    const rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    _exit(LoadMessage(bytes) == expected ? 0 : 1);
}

TEST(TreeFileDecodeTest, HugeClaimedSizeFailsWithoutReservingIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the address-space limit";
#endif
    const std::int32_t claimed = 76 * 28256363;  // just under 2 GB
    const std::string bytes = Int32Bytes(claimed) + Compress(Payload(kWorkedExample));
    EXPECT_EXIT(DecodeInSmallAddressSpace(bytes, "Stream read error"), ::testing::ExitedWithCode(0),
                "");
}

std::int64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// Exits 0 when decoding fails with `expected` and the peak resident memory
// grew by less than `maxGrowth` bytes on the way.
[[noreturn]] void DecodeWatchingMemory(const std::string& bytes, const std::string& expected,
                                       std::int64_t maxGrowth) {
    const std::int64_t before = PeakResidentBytes();
    const bool failedAsExpected = LoadMessage(bytes) == expected;
    _exit(failedAsExpected && PeakResidentBytes() - before < maxGrowth ? 0 : 1);
}

// A claim that deflate's ratio would allow (1032:1) but that the stream does
// not fill: the load costs what it inflates, not what the file claims.
TEST(TreeFileDecodeTest, AClaimTheStreamDoesNotFillCostsOnlyWhatItInflates) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator touches what it hands out";
#endif
    std::mt19937 random(20261214);
    std::string noise(2 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::int32_t claimed = 76 * 20000000;  // 1.5 GB, about 730 times the stream
    const std::string bytes = Int32Bytes(claimed) + Compress(noise);
    EXPECT_EXIT(DecodeWatchingMemory(bytes, "Stream read error", 256 << 20),
                ::testing::ExitedWithCode(0), "");
}

// A tree file of `records` empty records, compressed as it is written: a
// few megabytes that claim hundreds.
std::string ZeroRecordsFile(std::int32_t records) {
    const std::int32_t size = records * static_cast<std::int32_t>(core::kNodeRecordSize);
    std::string file = Int32Bytes(size);
    z_stream zs{};
    deflateInit(&zs, 1);
    const std::string zeros(1 << 20, '\0');
    std::string out(1 << 20, '\0');
    for (std::int64_t left = size; left >= 0; left -= static_cast<std::int64_t>(zeros.size())) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(std::min<std::int64_t>(left, zeros.size()));
        const int flush = left <= static_cast<std::int64_t>(zeros.size()) ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, flush);
            file.append(out.data(), out.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return file;
}

// Loads the file over an open tree with far less address space than its
// claim; exits 0 when the load fails with "Out of memory" and leaves the tree
// and the current file as they were.
[[noreturn]] void LoadInSmallAddressSpace(const std::string& name) {
    const rlimit limit{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    ClassTree tree = BuildTree("TObject\tSystem\n   TPersistent\tClasses\n");
    const std::string before = TreeOutline(tree);
    core::FileState state{"/old/current.dvcl", 0, {}};
    core::NoProgress progress;
    std::string message = "loaded";
    try {
        core::LoadTreeFile(tree, state, name, progress);
    } catch (const core::Error& e) {
        message = e.what();
    }
    const bool unchanged = TreeOutline(tree) == before && state.CurrentFile == "/old/current.dvcl";
    _exit(message == "Out of memory" && unchanged ? 0 : 1);
}

// Loads the file with far less address space than its size; exits 0 when the
// load says `outcome`: "N nodes", or the failure's message.
[[noreturn]] void LoadInSmallAddressSpaceGives(const std::string& name,
                                               const std::string& outcome) {
    const rlimit limit{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    ClassTree tree;
    core::FileState state;
    core::NoProgress progress;
    std::string said;
    try {
        core::LoadTreeFile(tree, state, name, progress);
        said = std::to_string(tree.NodeCount()) + " nodes";
    } catch (const core::Error& e) {
        said = e.what();
    }
    if (said != outcome) std::fprintf(stderr, "the load said: %s\n", said.c_str());
    _exit(said == outcome ? 0 : 1);
}

// The header is read first and then no more than the stream needs: what
// follows the stream, here a 3 GB hole, is never read, also when the header
// claims as much as a file can hold.
TEST_F(TreeFileTest, BytesAfterTheStreamAreLeftUnread) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the address-space limit";
#endif
    const std::string stream = TreeFileBytes(Payload(kWorkedExample)).substr(4);
    const struct {
        std::int32_t claimed;
        const char* outcome;
    } cases[] = {
        {4 * 76, "4 nodes"},
        {core::kMaxTreeFileNodes * 76, "Stream read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        const std::string name = dir / "long.dvcl";
        WriteFile(name, Int32Bytes(c.claimed) + stream);
        std::filesystem::resize_file(name, std::uintmax_t(3) << 30);
        EXPECT_EXIT(LoadInSmallAddressSpaceGives(name, c.outcome), ::testing::ExitedWithCode(0),
                    "");
    }
}

// Running out of memory while loading is a failed load like any other: the
// open tree and the current file stay. Run in a child under a small
// address-space limit, so that the failure comes for certain and soon.
TEST_F(TreeFileTest, RunningOutOfMemoryLeavesTheOpenTreeAndCurrentFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the address-space limit";
#endif
    const struct {
        const char* label;
        std::int32_t records;
    } cases[] = {
        {"the payload alone is more than the address space", 3600000},
        {"the payload fits, the nodes built from it do not", 3000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = dir / "bomb.dvcl";
        WriteFile(name, ZeroRecordsFile(c.records));
        EXPECT_EXIT(LoadInSmallAddressSpace(name), ::testing::ExitedWithCode(0), "");
    }
}

TEST(TreeFileEncodeTest, WritesFreshRecordsOfCaptionsAndDepthsAsOneZlibStream) {
    const std::string zhong = "\xd6\xd0";
    ClassTree tree = BuildTree("A\tUnitA\n   B\n");
    TreeNode b = tree.NodeAt(1);
    // C's record claims level 9 and index 77; the file takes both from the tree.
    TreeNode c = tree.AppendChild(b, "C", core::MakeNodeRecord("C", "Unit C  ", 9, 77));
    // A caption longer than a record holds, ending in a character the cut must not split.
    tree.SetCaption(c, std::string(49, 'c') + zhong + "tail");
    tree.MoveTo(b, nullptr);

    std::string payload = RecordBytes(core::MakeNodeRecord("A", "UnitA", 0, 0)) +
                          RecordBytes(core::MakeNodeRecord("B", "", 0, 1)) +
                          RecordBytes(core::MakeNodeRecord(std::string(49, 'c'), "Unit C  ", 1, 2));
    core::NoProgress progress;
    const std::string file = core::EncodeTreeFile(tree, progress);
    EXPECT_EQ(Int32Bytes(static_cast<std::int32_t>(payload.size())), file.substr(0, 4));
    EXPECT_EQ(payload, Inflate(file.substr(4), payload.size())) << "stock zlib reads the stream";
}

TEST(TreeFileEncodeTest, CompressesAtLeastAsWellAsZlibsBestWithinTwoPerCent) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += std::string(3 * (i % 7), ' ') + "TClass" + std::to_string(i * 7919 % 10007) +
                "\tUnit" + std::to_string(i % 13) + "\n";
    const ClassTree tree = BuildTree(text);
    core::NoProgress progress;
    const std::string file = core::EncodeTreeFile(tree, progress);
    const std::string payload =
        Inflate(file.substr(4), static_cast<std::size_t>(tree.NodeCount()) * 76);
    EXPECT_LE(file.size() - 4, Compress(payload, 9).size() * 102 / 100);
}

TEST_F(TreeFileTest, SaveThenLoadGivesTheSameTree) {
    const std::string zh = "\xc0\xe0\xca\xf7";
    ClassTree original =
        BuildTree("TObject\tSystem\n   " + zh + "\t" + zh + "\n      leaf\t  padded  \nRoot2\n");
    core::FileState saved;
    core::SaveTreeFile(original, saved, "  " + (dir / "tree.dvcl") + " \t", progress);
    EXPECT_EQ(dir / "tree.dvcl", saved.CurrentFile) << "the name is trimmed";
    EXPECT_EQ(4, progress.Maximum);

    state.SelectedPosition = 2;
    core::LoadTreeFile(tree, state, dir / "tree.dvcl", progress);
    EXPECT_EQ(TreeOutline(original), TreeOutline(tree));
    EXPECT_EQ("leaf", tree.Selected()->Caption());
    EXPECT_EQ(dir / "tree.dvcl", state.CurrentFile);
    EXPECT_EQ(2, state.SelectedPosition);
    for (TreeNode n = tree.FirstNode(); n; n = n->Next())
        EXPECT_EQ(1, n->SelectedImage()) << n->Caption();
}

// A save asks first when another program changed the file since this one
// loaded or saved it; only the current file can have been changed so.
TEST_F(TreeFileTest, AFileChangedByAnotherProgramIsToldFromOneThisProgramLeftAsItWas) {
    const std::string file = dir / "tree.dvcl";
    const std::string other = dir / "other.dvcl";
    WriteFile(file, TreeFileBytes(Payload(kWorkedExample)));
    WriteFile(other, "");
    struct Case {
        const char* label;
        std::function<void()> meanwhile;
        const char* savedTo;
        bool changed;
    } cases[] = {
        {"left as loaded", [] {}, "tree.dvcl", false},
        // A second later: the clock of file times may not tick within a test.
        {"rewritten in place, same size",
         [&] {
             const auto before = std::filesystem::last_write_time(file);
             WriteFile(file, ReadFile(file));
             std::filesystem::last_write_time(file, before + std::chrono::seconds(1));
         },
         "tree.dvcl", true},
        {"replaced by a rename",
         [&] {
             WriteFile(dir / "new", ReadFile(file));
             std::filesystem::rename(dir / "new", file);
         },
         "tree.dvcl", true},
        {"grown", [&] { WriteFile(file, ReadFile(file) + "x"); }, "tree.dvcl", true},
        {"removed: nothing to overwrite", [&] { std::filesystem::remove(file); }, "tree.dvcl",
         false},
        {"another file", [&] { WriteFile(other, "x"); }, "other.dvcl", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(file, TreeFileBytes(Payload(kWorkedExample)));
        core::LoadTreeFile(tree, state, file, progress);
        c.meanwhile();
        EXPECT_EQ(c.changed, core::ChangedByAnotherProgram(state, dir / c.savedTo));
        EXPECT_EQ(c.changed, core::ChangedByAnotherProgram(state, " " + file + " "));
        core::SaveTreeFile(tree, state, file, progress);
        EXPECT_FALSE(core::ChangedByAnotherProgram(state, file)) << "its own save";
    }
    core::FileState neverLoaded{file, 0, {}};
    EXPECT_FALSE(core::ChangedByAnotherProgram(neverLoaded, file));
}

TEST_F(TreeFileTest, LoadSelectsTheRememberedNodeOrTheFirst) {
    WriteFile(dir / "t.dvcl", TreeFileBytes(Payload(kWorkedExample)));
    struct Case {
        std::int32_t selIndex;
        const char* selected;
        std::int32_t storedAfter;
    } cases[] = {
        {3, "Exception", 3},
        {4, "TObject", 0},
        {-1, "TObject", 0},
        {0, "TObject", 0},
    };
    for (const Case& c : cases) {
        state.SelectedPosition = c.selIndex;
        core::LoadTreeFile(tree, state, dir / "t.dvcl", progress);
        EXPECT_EQ(c.selected, tree.Selected()->Caption()) << c.selIndex;
        EXPECT_EQ(c.storedAfter, state.SelectedPosition) << c.selIndex;
    }
}

TEST_F(TreeFileTest, ZeroByteFileLoadsAsAnEmptyTree) {
    WriteFile(dir / "new.dvcl", "");
    core::LoadTreeFile(tree, state, dir / "new.dvcl", progress);
    EXPECT_EQ(0, tree.NodeCount());
    EXPECT_EQ(nullptr, tree.Selected());
    EXPECT_EQ(dir / "new.dvcl", state.CurrentFile);
}

TEST_F(TreeFileTest, LoadReportsEachRecordToTheProgressWindow) {
    WriteFile(dir / "t.dvcl", TreeFileBytes(Payload(kWorkedExample)));
    core::LoadTreeFile(tree, state, dir / "t.dvcl", progress);
    EXPECT_EQ(4, progress.Maximum);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), progress.Steps);
    EXPECT_EQ((std::vector<std::string>{"TObject", "TPersistent", "TComponent", "Exception"}),
              progress.Texts);
    EXPECT_EQ(1, progress.Finishes);
}

TEST_F(TreeFileTest, NamesWithoutAReadableFileChangeNothing) {
    const std::string before = TreeOutline(tree);
    std::filesystem::create_directory(dir / "folder.dvcl");
    // A device such as /dev/zero would be read for ever, and so would a procfs
    // file that states a size of 0 and holds gigabytes.
    for (const std::string& name :
         {dir / "missing.dvcl", dir / "folder.dvcl", std::string("/dev/zero"),
          std::string("/proc/self/pagemap"), std::string("/proc/self/status")}) {
        try {
            core::LoadTreeFile(tree, state, name, progress);
            ADD_FAILURE() << name << " loaded";
        } catch (const core::Error& e) {
            EXPECT_EQ("Cannot open file " + name, e.what());
        }
        ExpectUnchanged(before);
    }
}

TEST_F(TreeFileTest, FailedSaveKeepsTheOldFileAndCurrentFile) {
    WriteFile(dir / "previous.dvcl", "old bytes");
    std::filesystem::create_directory(dir / "folder.dvcl");
    const std::string names[] = {"", "   ", dir / "folder.dvcl", dir / "no/such/folder/t.dvcl"};
    for (const std::string& name : names) {
        try {
            core::SaveTreeFile(tree, state, name, progress);
            ADD_FAILURE() << name << " saved";
        } catch (const core::Error& e) {
            EXPECT_EQ("Cannot create file " + std::string(core::Trim(name)), e.what());
        }
        EXPECT_EQ(dir / "previous.dvcl", state.CurrentFile);
    }
    EXPECT_EQ("old bytes", ReadFile(dir / "previous.dvcl"));
    EXPECT_EQ(0, progress.Starts) << "a name that cannot be created fails before any work";
}

// The header's size is a signed 32-bit number of bytes, so a file holds at
// most 28,256,363 nodes; a larger tree is refused before anything is written.
// The limit is lowered here to the test tree's size.
TEST_F(TreeFileTest, ATreeTooLargeForTheFileIsRefusedBeforeAnythingIsWritten) {
    EXPECT_EQ(28256363, core::kMaxTreeFileNodes);
    const std::string name = dir / "previous.dvcl";
    WriteFile(name, "old bytes");
    try {
        core::SaveTreeFile(tree, state, name, progress, 4);
        ADD_FAILURE() << "saved";
    } catch (const core::Error& e) {
        EXPECT_STREQ("The tree has 5 nodes, more than a tree file holds (4)", e.what());
    }
    EXPECT_EQ("old bytes", ReadFile(name));
    EXPECT_EQ((std::vector<std::string>{"previous.dvcl"}), FolderNames(dir.Path()));
    EXPECT_EQ(0, progress.Starts);
    core::SaveTreeFile(tree, state, name, progress, 5);
    EXPECT_EQ(TreeOutline(tree), OutlineOfTreeFile(ReadFile(name)));
}

// The progress window stays up from the first record to the end, and the
// compression (with the write, for a save) runs as busy work: here on a thread
// of its own, as the window runs it.
TEST_F(TreeFileTest, ProgressCoversTheWholeSaveOrLoadWithTheCompressionAsBusyWork) {
    const std::string name = dir / "tree.dvcl";
    std::string encoded;
    ClassTree loaded;
    struct Case {
        const char* label;
        std::function<void(RecordingProgress&)> run;
        const char* calls;  // S Start, a Advance, B busy work, F Finish
    } cases[] = {
        {"save", [&](RecordingProgress& p) { core::SaveTreeFile(tree, state, name, p); },
         "SaaaaaBF"},
        {"encode", [&](RecordingProgress& p) { encoded = core::EncodeTreeFile(tree, p); },
         "SaaaaaBF"},
        {"load", [&](RecordingProgress& p) { core::LoadTreeFile(loaded, state, name, p); },
         "SBaaaaaF"},
    };
    for (const Case& c : cases) {
        RecordingProgress threaded;
        threaded.BusyOnThread = true;
        c.run(threaded);
        EXPECT_EQ(c.calls, threaded.Calls) << c.label;
    }
    core::NoProgress direct;
    EXPECT_EQ(core::EncodeTreeFile(tree, direct), ReadFile(name)) << "the bytes saved inline";
    EXPECT_EQ(ReadFile(name), encoded);
    EXPECT_EQ(TreeOutline(tree), TreeOutline(loaded));
}

// Load, save, walks, exports, move and delete on a chain 100,000 deep, on a
// stack far smaller than a recursion over its levels would need.
TEST_F(TreeFileTest, HundredThousandDeepChainNeedsNoRecursion) {
    constexpr int kDepth = 100000;
    std::string payload;
    payload.reserve(std::size_t{kDepth} * core::kNodeRecordSize);
    for (int i = 0; i < kDepth; ++i)
        payload += RecordBytes(core::MakeNodeRecord(i + 1 == kDepth ? "last" : "n", "U", i, i));
    const std::string bytes = TreeFileBytes(payload);
    WriteFile(dir / "chain.dvcl", bytes);
    const std::string label(core::kUnitFileLabel);

    RunWithSmallStack([&] {
        state.SelectedPosition = kDepth - 1;
        core::LoadTreeFile(tree, state, dir / "chain.dvcl", progress);
        ASSERT_EQ(kDepth, tree.NodeCount());
        TreeNode deepest = tree.Selected();
        EXPECT_EQ("last", deepest->Caption());
        EXPECT_EQ(kDepth - 1, deepest->Level());

        core::SaveTreeFile(tree, state, dir / "saved.dvcl", progress);
        const std::string saved = ReadFile(dir / "saved.dvcl");
        EXPECT_EQ(Int32Bytes(kDepth * 76), saved.substr(0, 4));
        EXPECT_TRUE(Inflate(saved.substr(4), payload.size()) == payload);

        EXPECT_EQ(kDepth - 1, core::FindCaption(tree, "LAST", 0));
        tree.FullExpand();
        tree.FullCollapse();
        tree.Expand(tree.FirstNode(), true);
        EXPECT_TRUE(tree.NodeAt(kDepth - 2)->Expanded());
        EXPECT_EQ(std::size_t{kDepth}, core::CollectBranch(tree.FirstNode()).size());

        // The branch of the node three from the bottom: the root's would be
        // 3 × depth²/2 blanks in form 1, 15 GB to write.
        const TreeNode low = tree.NodeAt(kDepth - 3);
        std::string form1, form2, path;
        for (int d = 0; d < kDepth; ++d) {
            const std::string name = d + 1 == kDepth ? "last" : "n";
            path += (d ? "\\" : "") + name;
            if (d < kDepth - 3) continue;
            form1 += std::string(3 * std::size_t(d), ' ') + name + label + "U\r\n";
            form2 += path + " \xcb\xf9\xd4\xda\xb5\xa5\xd4\xaa\xce\xc4\xbc\xfe:U\n\r\n\r";
        }
        core::ExportIndentedText(dir / "form1.txt", core::CollectBranch(low), progress);
        EXPECT_TRUE(ReadFile(dir / "form1.txt") == form1 + "\r\n");
        core::ExportPaths(dir / "form2.txt", low, progress);
        EXPECT_TRUE(ReadFile(dir / "form2.txt") == form2 + "\r\n");
        core::ExportHtml(dir / "page.htm", core::CollectBranch(low), progress);
        EXPECT_NE(std::string::npos,
                  ReadFile(dir / "page.htm")
                      .find("\n" + Nbsp(3 * (kDepth - 1) + 1) + "last" + label + "U<BR>\r\n</P>"));

        tree.MoveTo(tree.NodeAt(kDepth / 2), nullptr);
        EXPECT_EQ(kDepth / 2 - 1, deepest->Level());
        EXPECT_EQ(kDepth / 2 - 1, deepest->Record().Level);
        tree.Delete(tree.FirstNode());
        EXPECT_EQ(kDepth / 2, tree.NodeCount());
        EXPECT_EQ(deepest, tree.Selected());
        tree.Clear();
    });
}
