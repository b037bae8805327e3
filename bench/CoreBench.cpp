// The document's costs at 1,000, 100,000 and 1,000,000 nodes, each beside
// the floor it stands on (zlib alone on the same bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "BenchTree.h"
#include "core/BranchExport.h"
#include "core/ClassLocator.h"
#include "core/FileBytes.h"
#include "core/IniFile.h"
#include "core/Search.h"
#include "core/Settings.h"

namespace {

// Names built on this add their own leading slash. As a namespace-scope constant it is ready
// before main starts, so the functions below can use it while a benchmark runs.
const std::string kOutFolder = "/tmp";

// Relies on the file's layout: four bytes holding the payload's uncompressed size in the machine's
// byte order, then one zlib stream. The file must hold at least those four bytes. A negative size
// would turn into a huge std::size_t, and the string's constructor would throw.
std::string InflateAlone(const std::string& file) {
    std::int32_t size;
    std::memcpy(&size, file.data(), 4);
    std::string payload(static_cast<std::size_t>(size), '\0');
    // Goes in as the room available and comes back as the number of bytes written.
    uLongf length = payload.size();
    uncompress(reinterpret_cast<Bytef*>(payload.data()), &length,
               reinterpret_cast<const Bytef*>(file.data() + 4), file.size() - 4);
    return payload;
}

// Both amounts are for one iteration; multiplying by the iteration count gives the totals from
// which the library derives its rates. Searches and exports pass 0 bytes.
void SetRates(benchmark::State& state, std::int64_t nodes, std::int64_t bytes) {
    state.SetItemsProcessed(state.iterations() * nodes);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Load(benchmark::State& state) {
    // Fetched before the loop, so making the file is never timed. The library may call this
    // function several times while it settles on an iteration count, and the cache then hands back
    // the same string.
    const std::string& file = bench::TreeFileOf(state.range(0));
    core::NoProgress progress;
    // The decoded tree is a temporary that dies at the end of the statement, so each iteration
    // pays for freeing it as well as for building it.
    for (auto _ : state) benchmark::DoNotOptimize(core::DecodeTreeFile(file, progress));
    // Bytes are counted at a flat 76 a node, not measured: 1,000 nodes count as 76,000 bytes an
    // iteration. Loads, saves and their zlib floors all use the same figure, so their byte rates
    // compare directly.
    SetRates(state, state.range(0), state.range(0) * 76);
}

void BM_LoadWithLocations(benchmark::State& state) {
    const std::string& file = bench::TreeFileWithLocationsOf(state.range(0));
    core::NoProgress progress;
    for (auto _ : state) benchmark::DoNotOptimize(core::DecodeTreeFile(file, progress));
    // The real size of the encoded file, which the flat 76 bytes a node does not show.
    state.counters["file_bytes"] = static_cast<double>(file.size());
    SetRates(state, state.range(0), state.range(0) * 76);
}

void BM_LoadFloor_Inflate(benchmark::State& state) {
    const std::string& file = bench::TreeFileOf(state.range(0));
    // Takes the same cached string as BM_Load, so the gap between the two times is what decoding
    // costs beyond inflating. Allocating and zero-filling the payload is part of this floor.
    for (auto _ : state) benchmark::DoNotOptimize(InflateAlone(file));
    SetRates(state, state.range(0), state.range(0) * 76);
}

void BM_Save(benchmark::State& state) {
    const core::ClassTree tree = bench::MakeTree(state.range(0));
    core::NoProgress progress;
    for (auto _ : state) benchmark::DoNotOptimize(core::EncodeTreeFile(tree, progress));
    SetRates(state, state.range(0), state.range(0) * 76);
}

void BM_SaveWithLocations(benchmark::State& state) {
    const core::ClassTree tree = bench::MakeTreeWithLocations(state.range(0));
    core::NoProgress progress;
    for (auto _ : state) benchmark::DoNotOptimize(core::EncodeTreeFile(tree, progress));
    SetRates(state, state.range(0), state.range(0) * 76);
}

void BM_SaveFloor_Deflate9(benchmark::State& state) {
    // Inflated before timing starts, so the loop compresses the very bytes an encoded tree of this
    // size holds.
    const std::string payload = InflateAlone(bench::TreeFileOf(state.range(0)));
    for (auto _ : state) {
        // compressBound gives the worst-case size, so compress2 cannot run out of room. The length
        // is set afresh in each iteration because compress2 overwrites it with the compressed
        // size.
        uLongf length = compressBound(payload.size());
        std::string out(length, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(payload.data()), payload.size(), 9);
        benchmark::DoNotOptimize(out);
    }
    SetRates(state, state.range(0), state.range(0) * 76);
}

void BM_FindNoHit(benchmark::State& state) {
    const core::ClassTree tree = bench::MakeTree(state.range(0));
    // RandomName makes names of letters only, so a text with spaces matches none of them and no
    // hit can end the search early.
    for (auto _ : state) benchmark::DoNotOptimize(core::FindCaption(tree, "no such class", 0));
    SetRates(state, state.range(0), 0);
}

void BM_FindNextAcrossTree(benchmark::State& state) {
    const core::ClassTree tree = bench::MakeTree(state.range(0));
    std::int64_t hits = 0;
    for (auto _ : state) {
        // Each search resumes one position past the last hit, so no hit is counted twice; a
        // negative position ends the walk.
        for (int pos = core::FindCaption(tree, "tq", 0); pos >= 0;
             pos = core::FindCaption(tree, "tq", pos + 1))
            ++hits;
    }
    // The count runs on over all iterations, so it is divided back to the hits of one walk.
    state.counters["hits"] = static_cast<double>(hits) / state.iterations();
    SetRates(state, state.range(0), 0);
}

// The locator's whole search for one keystroke's text, keeping the few
// hundred best as the window does; the window's own part is gui_bench's.
void BM_LocatorSearch(benchmark::State& state, const char* text) {
    const core::ClassTree tree = bench::MakeTree(state.range(0));
    constexpr std::size_t kKept = 300;
    int hits = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so parsing the query and setting up the search are timed
        // too, as is fetching the best hits below.
        core::LocatorSearch search(tree, core::ParseLocatorQuery(text), kKept);
        search.Continue(std::numeric_limits<int>::max());
        hits = search.HitCount();
        benchmark::DoNotOptimize(search.BestHits());
    }
    // Assigned, not added up, in each iteration, so this is already the count of a single search.
    state.counters["hits"] = hits;
    SetRates(state, state.range(0), 0);
}

void BM_CollectBranch(benchmark::State& state) {
    const core::ClassTree tree = bench::MakeTree(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(core::CollectBranch(tree.FirstNode()));
    SetRates(state, state.range(0), 0);
}

// Exports the root's branch, which is the whole tree.
void RunExport(benchmark::State& state, core::BranchFormat format) {
    const core::ClassTree tree = bench::MakeTree(state.range(0));
    core::TreeNode root = tree.FirstNode();
    core::NoProgress progress;
    const std::string fileName = kOutFolder + "/orvessa-bench-export";
    // Each iteration writes to the same name, so one file is left at most, and it is removed only
    // after the timed loop.
    for (auto _ : state) core::ExportBranch(format, fileName, root, progress);
    unlink(fileName.c_str());
    SetRates(state, state.range(0), 0);
}

void BM_ExportIndentedText(benchmark::State& state) {
    RunExport(state, core::BranchFormat::IndentedText);
}

void BM_ExportPaths(benchmark::State& state) {
    RunExport(state, core::BranchFormat::Paths);
}

void BM_ExportHtml(benchmark::State& state) {
    RunExport(state, core::BranchFormat::Html);
}

// With glibc, uordblks covers blocks in use within the heap and hblkhd those mapped on their own.
// Large arrays usually fall in the second group, so either figure alone would miss part of a big
// tree.
std::size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap memory the loaded tree holds, per node, captions and malloc's own
// overhead included; the load's passing buffers are gone by then. Every
// node is looked up by position and back, so that whatever numbering the tree
// keeps is counted, however lazily it is made.
void MeasureMemoryPerNode(benchmark::State& state, const std::string& file) {
    core::NoProgress progress;
    for (auto _ : state) {
        // Read when the encoded file is already in memory, so its bytes cancel out of the
        // difference.
        const std::size_t before = HeapBytesInUse();
        core::ClassTree tree = core::DecodeTreeFile(file, progress);
        for (int position = 0; position < tree.NodeCount(); ++position)
            benchmark::DoNotOptimize(tree.PositionOf(tree.NodeAt(position)));
        // Must be read while the tree is still in scope. Growth of 150,000,000 bytes at 1,000,000
        // nodes would show as 150.
        state.counters["bytes_per_node"] =
            static_cast<double>(HeapBytesInUse() - before) / state.range(0);
    }
}

void BM_MemoryPerNode(benchmark::State& state) {
    MeasureMemoryPerNode(state, bench::TreeFileOf(state.range(0)));
}

void BM_MemoryPerNodeWithLocations(benchmark::State& state) {
    MeasureMemoryPerNode(state, bench::TreeFileWithLocationsOf(state.range(0)));
}

// A settings file of about 100 MB in short lines: many sections of a few
// keys, the program's two at the very end, so that each lookup walks it all.
const std::string& LargeSettingsFile() {
    // The initializer runs on the first call only. Both settings benchmarks share the file, so
    // neither may change it.
    static const std::string fileName = [] {
        const std::string name = kOutFolder + "/orvessa-bench-settings.ini";
        std::string bytes;
        // The limit is 104,857,600 bytes, tested before each section, so the loop overshoots by
        // less than one section.
        for (unsigned section = 0; bytes.size() < (100u << 20); ++section) {
            bytes += "[s" + std::to_string(section) + "]\n";
            // Keys a to h at four bytes each: with its header and blank line, section 0 takes 5 +
            // 32 + 1 = 38 bytes. The inner parentheses append the key first, then the rest of its
            // line.
            for (char key = 'a'; key < 'i'; ++key) (bytes += key) += "=1\n";
            bytes += '\n';
        }
        bytes += "[lastfile]\nLastPathSave=/home/u/tree.dvcl\n[lastsel]\nselindex=12\n";
        core::WriteFileBytes(name, bytes);
        return name;
    }();
    return fileName;
}

// Reads the whole file to learn its size, so callers do it ahead of their timed loops.
double FileBytes(const std::string& fileName) {
    return static_cast<double>(core::ReadFileBytes(fileName).size());
}

// What the program does at start: read the settings file and its two values;
// the memory the open settings file holds, per byte of the file.
void BM_SettingsStart(benchmark::State& state) {
    const std::string& file = LargeSettingsFile();
    const double fileBytes = FileBytes(file);
    for (auto _ : state) {
        const std::size_t before = HeapBytesInUse();
        core::IniFile ini(file);
        core::FileState fileState;
        core::ReadSettings(ini, fileState);
        // Taken while ini is alive; 1.0 would mean the open file holds as much heap as its size on
        // disk.
        state.counters["bytes_per_file_byte"] =
            static_cast<double>(HeapBytesInUse() - before) / fileBytes;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileBytes));
}

// What it does at exit: the two values written and the whole file saved.
void BM_SettingsExit(benchmark::State& state) {
    const std::string& file = LargeSettingsFile();
    const double fileBytes = FileBytes(file);
    const std::string copy = kOutFolder + "/orvessa-bench-settings-saved.ini";
    for (auto _ : state) {
        // Copying and parsing stay out of the time, leaving the three writes and the save. A fresh
        // copy lets every iteration start from the same values and keeps the shared file as it
        // was.
        state.PauseTiming();
        // Without overwrite_existing the second iteration would throw, as the first one's copy is
        // still there.
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        const std::size_t before = HeapBytesInUse();
        core::IniFile ini(copy);
        state.ResumeTiming();
        ini.WriteString("lastfile", "LastPathSave", "/home/u/other tree.dvcl");
        ini.WriteInteger("lastsel", "selindex", 1234);
        // The generated file has no such section, so this adds one, where the two writes above
        // replace existing values.
        ini.WriteString("added", "key", "value");
        ini.UpdateFile();
        state.counters["bytes_per_file_byte"] =
            static_cast<double>(HeapBytesInUse() - before) / fileBytes;
    }
    unlink(copy.c_str());
}

}  // namespace

// Expands to the tail of a registration chain, so each benchmark using it runs at three sizes,
// read back through state.range(0).
#define SIZES Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Load)->SIZES;
BENCHMARK(BM_LoadWithLocations)->SIZES;
BENCHMARK(BM_LoadFloor_Inflate)->SIZES;
BENCHMARK(BM_Save)->SIZES;
BENCHMARK(BM_SaveWithLocations)->SIZES;
BENCHMARK(BM_SaveFloor_Deflate9)->SIZES;
BENCHMARK(BM_FindNoHit)->SIZES;
BENCHMARK(BM_FindNextAcrossTree)->SIZES;
// A letter, which nearly every name holds; word starts; a name nothing
// matches; a unit's prefix alone.
BENCHMARK_CAPTURE(BM_LocatorSearch, letter, "a")->SIZES;
// The middle argument only labels the run in the results; the last one reaches the function as its
// text.
BENCHMARK_CAPTURE(BM_LocatorSearch, wordStarts, "tsg")->SIZES;
BENCHMARK_CAPTURE(BM_LocatorSearch, noHit, "no such class")->SIZES;
BENCHMARK_CAPTURE(BM_LocatorSearch, unit, "unit:ua")->SIZES;
BENCHMARK(BM_CollectBranch)->SIZES;
BENCHMARK(BM_ExportIndentedText)->SIZES;
BENCHMARK(BM_ExportPaths)->SIZES;
BENCHMARK(BM_ExportHtml)->SIZES;
// A fixed count keeps the library from repeating work on a file this large to find its own. There
// is no Arg, so these two must not read state.range(0).
BENCHMARK(BM_SettingsStart)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsExit)->Iterations(3)->Unit(benchmark::kMillisecond);
// The result is the memory counter, which each iteration overwrites, so one pass is enough.
BENCHMARK(BM_MemoryPerNode)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerNodeWithLocations)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Supplies main, which also reads the library's command-line flags, such as the filter that picks
// benchmarks by name.
BENCHMARK_MAIN();
