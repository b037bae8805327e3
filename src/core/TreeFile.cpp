#include "TreeFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "Cp936.h"
#include "Error.h"
#include "FileBytes.h"
#include "TreeFileExtension.h"
#include "ZlibStream.h"

namespace core {

namespace {

constexpr std::size_t kSizeBytes = 4;

std::int32_t ReadPayloadSize(std::string_view bytes) {
    std::int32_t size;
    std::memcpy(&size, bytes.data(), kSizeBytes);
    return size;
}

// The next bytes of a stream's input; empty once there are none.
using MoreInput = std::function<std::string_view()>;

std::string_view NoMoreInput() {
    return {};
}

// Inflates exactly `size` bytes from `compressed` and then whatever `more`
// gives, asking for it only when the stream needs it. The buffer grows with
// the bytes actually inflated, so a small file claiming a huge size costs no
// more than it holds. `streamLength` gets how many bytes of input it read.
std::string InflateStreaming(std::string_view compressed, const MoreInput& more, std::size_t size,
                             std::size_t& streamLength) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw OutOfMemory();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    // Whether input is left, after asking for more when none is.
    const auto refill = [&] {
        if (zs.avail_in == 0) {
            const std::string_view next = more();
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next.data()));
            zs.avail_in = static_cast<uInt>(next.size());
        }
        return zs.avail_in > 0;
    };

    std::string payload;
    int rc = Z_OK;
    try {
        // Not sized from the input, which may be a file's worth of bytes after the stream.
        payload.resize(std::min<std::size_t>(size, std::size_t(1) << 20));
        while (zs.total_out < size) {
            if (zs.total_out == payload.size())
                payload.resize(std::min<std::size_t>(size, payload.size() * 2));
            zs.next_out = reinterpret_cast<Bytef*>(payload.data() + zs.total_out);
            zs.avail_out = static_cast<uInt>(payload.size() - zs.total_out);
            refill();
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK) break;
        }
        // With the payload complete, the stream's checksum still proves it
        // intact. A stream that holds more than the stored size is read no
        // further; one whose input ends before its checksum is cut short.
        if (rc == Z_OK && zs.total_out == size) {
            zs.avail_out = 0;
            bool input = true;
            do {
                input = refill();
                rc = inflate(&zs, Z_FINISH);
            } while (rc == Z_BUF_ERROR && input && zs.avail_in == 0);
            if (rc == Z_BUF_ERROR && zs.avail_in > 0) rc = Z_STREAM_END;
        }
    } catch (const std::bad_alloc&) {
        inflateEnd(&zs);
        throw OutOfMemory();
    }
    const uLong inflated = zs.total_out;
    streamLength = zs.total_in;
    const std::string reason = zs.msg ? zs.msg : "";
    inflateEnd(&zs);

    if (rc == Z_STREAM_END && inflated == size) return payload;
    const std::string part = std::to_string(inflated) + " of " + std::to_string(size) + " bytes";
    switch (rc) {
        case Z_STREAM_END:
            throw StreamReadError("the stream ends after " + part);
        case Z_MEM_ERROR:
            throw OutOfMemory();
        case Z_BUF_ERROR:  // the input ran out first
            throw StreamReadError(inflated < size
                                      ? "the file is cut short after " + part
                                      : "the file is cut short before the stream's checksum");
        case Z_NEED_DICT:
            throw Error("error", "the stream needs a preset dictionary");
        default:
            throw Error("error", reason.empty() ? "not a zlib stream" : reason);
    }
}

// The inflated records: libdeflate's buffer, or zlib's copied. Raw bytes, so
// that no page is touched before the data fills it.
using Payload = std::unique_ptr<std::byte[]>;

Payload NewPayload(std::size_t size) {
    return std::make_unique_for_overwrite<std::byte[]>(size);
}

Payload CopyOf(const std::string& bytes) {
    Payload payload = NewPayload(bytes.size());
    std::memcpy(payload.get(), bytes.data(), bytes.size());
    return payload;
}

// libdeflate inflates a whole buffer about three times as fast as zlib's
// streaming inflate, but needs the whole buffer first: it gets one only for a
// size the stream could hold, left unwritten so that only the pages it fills
// cost memory. Whatever it cannot inflate to exactly `size` bytes, zlib
// inflates again, to fail with zlib's message for the damage, to read a stream
// longer than the size, or one that goes on past `compressed` into `more`.
// `streamLength` gets how many bytes of input the stream took.
Payload InflatePayload(std::string_view compressed, const MoreInput& more, std::size_t size,
                       std::size_t& streamLength) {
    if (size <= compressed.size() * kMaxInflateRatio) {
        Payload payload;
        try {
            payload = NewPayload(size);
        } catch (const std::bad_alloc&) {
            // zlib grows its buffer as the data comes, and fails as the data says.
        }
        if (payload && InflateZlibExactly(compressed, payload.get(), size, &streamLength))
            return payload;
    }
    return CopyOf(InflateStreaming(compressed, more, size, streamLength));
}

// The records of every node in pre-order, each step reported.
std::string TreePayload(const ClassTree& tree, ProgressScope& scope) {
    std::string payload;
    payload.reserve(static_cast<std::size_t>(tree.NodeCount()) * kNodeRecordSize);
    std::int32_t position = 0;
    for (TreeNode node = tree.FirstNode(); node; node = node->Next()) {
        const NodeRecord rec = MakeNodeRecord(node->Caption(), node->Record().UnitName.Text(),
                                              node->Level(), position++);
        payload.append(reinterpret_cast<const char*>(&rec), kNodeRecordSize);
        scope.Advance(1, node->Caption());
    }
    return payload;
}

// Refuses a tree whose payload size the file's header cannot hold.
void RequireFits(const ClassTree& tree, std::int32_t maxNodes) {
    if (tree.NodeCount() > maxNodes)
        throw Error("The tree has " + std::to_string(tree.NodeCount()) +
                    " nodes, more than a tree file holds (" + std::to_string(maxNodes) + ")");
}

// The file's bytes: the payload's size, then the payload compressed, then
// the extension block when a node needs one.
std::string TreeFileOfPayload(const ClassTree& tree, std::string_view payload,
                              const std::string& folder) {
    const std::int32_t size = static_cast<std::int32_t>(payload.size());
    std::string file(kSizeBytes, '\0');
    std::memcpy(file.data(), &size, kSizeBytes);
    file += CompressToZlib(payload);
    file += ExtensionBlock(tree, payload, folder);
    return file;
}

}  // namespace

ClassTree TreeOfRecords(const std::vector<NodeRecord>& records) {
    const std::size_t size = records.size() * kNodeRecordSize;
    std::unique_ptr<std::byte[]> block = std::make_unique_for_overwrite<std::byte[]>(size);
    // An empty list may have no storage at all, which memcpy may not be given.
    std::copy_n(reinterpret_cast<const std::byte*>(records.data()), size, block.get());
    return ClassTree::FromRecords(std::move(block), static_cast<int>(records.size()),
                                  [](const NodeRecord&) {});
}

namespace {

// How many records the file's header claims; throws for a header no file has.
int ClaimedRecordCount(std::string_view bytes) {
    if (bytes.size() < kSizeBytes)
        throw StreamReadError("the file is shorter than the " + std::to_string(kSizeBytes) +
                              "-byte payload size");
    const std::int32_t size = ReadPayloadSize(bytes);
    if (size < 0)
        throw Error("Value must be between 1 and 2147483647",
                    "the payload size is " + std::to_string(size));
    if (size % kNodeRecordSize != 0)
        throw StreamReadError("the payload size " + std::to_string(size) +
                              " is not a whole number of " + std::to_string(kNodeRecordSize) +
                              "-byte records");
    return size / static_cast<int>(kNodeRecordSize);
}

// The folder whose files a tree file names relative to it.
std::string FolderOf(const std::string& fileName) {
    return std::filesystem::absolute(fileName).parent_path().lexically_normal().string();
}

// Where a file's extension block is: its last bytes, when they end one.
struct BlockSource {
    std::string Block;
    std::string Problem;  // why it could not be read
};

// The extension block at the end of a file of `size` bytes, whose bytes from
// `offset` on `readFrom` gives; none when the file ends with no block.
template <typename ReadFrom>
std::optional<BlockSource> FindBlock(std::size_t size, const ReadFrom& readFrom) {
    if (size < kSizeBytes + kExtensionTrailerSize) return std::nullopt;
    try {
        const std::optional<std::size_t> length =
            ExtensionBlockLength(readFrom(size - kExtensionTrailerSize));
        if (!length) return std::nullopt;
        return BlockSource{readFrom(size - std::min(*length, size - kSizeBytes)), {}};
    } catch (const Error& error) {
        return BlockSource{{}, error.Detail().empty() ? error.what() : error.Detail()};
    } catch (const std::bad_alloc&) {
        return BlockSource{{}, "the block does not fit in memory"};
    }
}

// The tree of `records` records inflated from `compressed`, then `more`, with
// what the extension block adds when there is one and it can be read.
// `fileBytes`, when given, holds `compressed` and is emptied once they are
// inflated. `afterHeader` is how many bytes follow the header in the file.
// Says in `extensionProblem` why a block could not be read.
ClassTree Decode(int records, std::string_view compressed, const MoreInput& more,
                 std::string* fileBytes, std::size_t afterHeader, std::optional<BlockSource> block,
                 const std::string& folder, std::string* extensionProblem, ProgressSink& progress) {
    ProgressScope scope(progress, records);
    if (records == 0) return ClassTree();
    Payload payload;
    std::size_t streamLength = 0;
    scope.RunBusy([&] {
        payload = InflatePayload(compressed, more,
                                 static_cast<std::size_t>(records) * kNodeRecordSize, streamLength);
    });
    if (fileBytes) std::string().swap(*fileBytes);
    // A block that lost its end leaves bytes after the stream without a trailer.
    if (!block && streamLength < afterHeader)
        block = BlockSource{{},
                            "the bytes after the records' stream end without the block's "
                            "trailer: the file may be cut short"};
    if (block && block->Problem.empty() && streamLength + block->Block.size() != afterHeader)
        block->Problem = "the block does not start where the records' stream ends";
    // Checked against the records as the file holds them, before placing
    // them gives them the depths their nodes get.
    ExtensionTableBytes table;
    if (block && block->Problem.empty()) {
        try {
            table = ExtensionTable(
                block->Block,
                std::string_view(reinterpret_cast<const char*>(payload.get()),
                                 static_cast<std::size_t>(records) * kNodeRecordSize));
        } catch (const Error& error) {
            block->Problem = error.Detail();
        } catch (const std::bad_alloc&) {
            block->Problem = "its table does not fit in memory";
        }
    }
    if (extensionProblem) *extensionProblem = block ? block->Problem : std::string();
    ClassTree tree =
        ClassTree::FromRecords(std::move(payload), records,
                               [&](const NodeRecord& rec) { scope.Advance(1, rec.Name.Text()); });
    if (table.Bytes) ApplyExtensionTable(table.View(), tree, folder);
    // Nodes loaded from a file show image 1 while selected.
    tree.SetEverySelectedImage(1);
    return tree;
}

ClassTree DecodeBytes(std::string_view bytes, std::string* fileBytes, const std::string& folder,
                      std::string* extensionProblem, ProgressSink& progress) {
    if (bytes.empty()) return ClassTree();
    // Checked before the stream is cut from it: the header may be short.
    const int records = ClaimedRecordCount(bytes);
    std::optional<BlockSource> block = FindBlock(
        bytes.size(), [&](std::size_t offset) { return std::string(bytes.substr(offset)); });
    return Decode(records, bytes.substr(kSizeBytes), NoMoreInput, fileBytes,
                  bytes.size() - kSizeBytes, std::move(block), folder, extensionProblem, progress);
}

// How much of a file is read at a time once the first read has not held the
// whole stream.
constexpr std::size_t kReadStep = std::size_t(1) << 20;
// The most the first read takes: the stream of a tree of millions of nodes.
// A header may claim far more than its stream holds, and a file may be as
// long as the claim with nothing of the stream in it; a longer stream is
// read on step by step, inflated as it comes.
constexpr std::size_t kFirstReadLimit = std::size_t(64) << 20;

// The file's tree, reading its header first and then no further than its
// stream goes: bytes after the stream are never looked at. The first read
// takes as much as a stream of the claimed size may need, up to
// kFirstReadLimit, for the fast whole-buffer inflate; a longer stream is read
// on step by step.
ClassTree ReadTreeFile(const std::string& fileName, ProgressSink& progress, FileStamp& stamp,
                       std::string& extensionProblem) {
    // A tree file is replaced whole, never grown in place.
    FileReader file(fileName, 0);
    stamp = file.Stamp();
    std::string compressed = file.Read(kSizeBytes);
    if (compressed.empty()) return ClassTree();
    const int records = ClaimedRecordCount(compressed);
    std::optional<BlockSource> block =
        FindBlock(file.StatedSize(), [&](std::size_t offset) { return file.ReadFrom(offset); });
    compressed = file.Read(std::min<std::size_t>(
        compressBound(static_cast<uLong>(records) * kNodeRecordSize), kFirstReadLimit));
    std::string step;
    const MoreInput more = [&] {
        step = file.Read(kReadStep);
        return std::string_view(step);
    };
    return Decode(records, compressed, more, &compressed, file.StatedSize() - kSizeBytes,
                  std::move(block), FolderOf(fileName), &extensionProblem, progress);
}

}  // namespace

ClassTree DecodeTreeFile(std::string_view bytes, ProgressSink& progress, const std::string& folder,
                         std::string* extensionProblem) {
    return DecodeBytes(bytes, nullptr, folder, extensionProblem, progress);
}

ClassTree DecodeTreeFile(std::string&& bytes, ProgressSink& progress, const std::string& folder,
                         std::string* extensionProblem) {
    return DecodeBytes(bytes, &bytes, folder, extensionProblem, progress);
}

std::string EncodeTreeFile(const ClassTree& tree, ProgressSink& progress,
                           const std::string& folder) {
    RequireFits(tree, kMaxTreeFileNodes);
    ProgressScope scope(progress, tree.NodeCount());
    const std::string payload = TreePayload(tree, scope);
    std::string file;
    scope.RunBusy([&] { file = TreeFileOfPayload(tree, payload, folder); });
    return file;
}

std::string LoadTreeFile(ClassTree& tree, FileState& state, const std::string& fileName,
                         ProgressSink& progress) {
    const std::string name(Trim(fileName));
    ClassTree loaded;
    FileStamp stamp;
    std::string extensionProblem;
    try {
        loaded.Assign(ReadTreeFile(name, progress, stamp, extensionProblem));
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
    if (loaded.NodeCount() > 0) {
        std::int32_t position = state.SelectedPosition;
        if (position < 0 || position >= loaded.NodeCount()) position = 0;
        loaded.Select(loaded.NodeAt(position));
        state.SelectedPosition = position;
    }
    tree.Assign(std::move(loaded));
    state.CurrentFile = name;
    state.CurrentFileStamp = stamp;
    return extensionProblem;
}

void SaveTreeFile(const ClassTree& tree, FileState& state, const std::string& fileName,
                  ProgressSink& progress, std::int32_t maxNodes) {
    RequireFits(tree, maxNodes);
    const std::string name(Trim(fileName));
    AtomicFile file(name);
    {
        // One scope for the whole save: the window stays up until the file is on disk.
        ProgressScope scope(progress, tree.NodeCount());
        const std::string payload = TreePayload(tree, scope);
        // Syncing the file to disk may take as long as compressing it.
        scope.RunBusy([&] {
            file.Write(TreeFileOfPayload(tree, payload, FolderOf(name)));
            file.Commit();
        });
    }
    state.CurrentFile = name;
    state.CurrentFileStamp = StampOf(name);
}

bool ChangedByAnotherProgram(const FileState& state, const std::string& fileName) {
    if (!state.CurrentFileStamp || !SameFile(std::string(Trim(fileName)), state.CurrentFile))
        return false;
    const std::optional<FileStamp> now = StampOf(state.CurrentFile);
    return now && *now != *state.CurrentFileStamp;
}

}  // namespace core
