// Fuzz target: the tree file reader on whole-file bytes, through real zlib.
// Whatever the bytes, decoding ends in a tree or in one of the loader's own
// messages, never in a failure of the extension block after the stream; a
// tree it gives is saved and read back as the same tree, whole names and
// locations included, and saving that again gives the same bytes.
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Error.h"
#include "core/TreeFile.h"

namespace {

bool IsLoaderMessage(std::string_view message) {
    return message == "Stream read error" || message == "error" ||
           message == "Value must be between 1 and 2147483647";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);
    core::NoProgress progress;
    // Relative source paths are read and written against one folder.
    const std::string folder = "/sources";
    core::ClassTree tree;
    std::string extensionProblem;
    try {
        tree.Assign(core::DecodeTreeFile(bytes, progress, folder, &extensionProblem));
    } catch (const core::Error& e) {
        FUZZ_CHECK(IsLoaderMessage(e.what()));
        return 0;
    }
    if (!bytes.empty()) {
        std::int32_t claimed;
        std::memcpy(&claimed, bytes.data(), sizeof claimed);
        FUZZ_CHECK(claimed == 76 * tree.NodeCount());
    }
    fuzz::CheckBuiltTree(tree);
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next())
        FUZZ_CHECK(n->Image() == 0 && n->SelectedImage() == 1);

    const std::string saved = core::EncodeTreeFile(tree, progress, folder);
    const core::ClassTree reloaded =
        core::DecodeTreeFile(saved, progress, folder, &extensionProblem);
    FUZZ_CHECK(extensionProblem.empty());
    fuzz::CheckBuiltTree(reloaded);
    fuzz::CheckSameTree(tree, reloaded);
    FUZZ_CHECK(core::EncodeTreeFile(reloaded, progress, folder) == saved);
    return 0;
}

#ifdef ORVESSA_LIBFUZZER
// Mutating the compressed bytes seldom leaves a valid zlib stream, so half the
// mutations work on the inflated records and compress them again, with the
// size field mostly telling the truth.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

bool InflateSome(const std::uint8_t* data, std::size_t size, std::string& payload) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    payload.assign(1 << 16, '\0');
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = reinterpret_cast<Bytef*>(payload.data());
    zs.avail_out = static_cast<uInt>(payload.size());
    const int rc = inflate(&zs, Z_FINISH);
    payload.resize(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

constexpr std::size_t kTrailer = 24;

// The extension block's checksum stops nearly every mutation of its table;
// a third of the mutations of a file that ends with one change the table,
// inflated, and seal it again with a checksum that holds.
std::size_t MutateExtensionTable(std::uint8_t* data, std::size_t size, std::size_t maxSize) {
    std::uint32_t blockLength, version, tableSize;
    std::memcpy(&blockLength, data + size - kTrailer, 4);
    std::memcpy(&version, data + size - kTrailer + 4, 4);
    std::memcpy(&tableSize, data + size - kTrailer + 8, 4);
    std::string payload;
    std::string table;
    if (blockLength < kTrailer || blockLength > size - 4 || tableSize > (1u << 20) ||
        !InflateSome(data + 4, size - 4, payload) ||
        !InflateSome(data + size - blockLength, blockLength - kTrailer, table))
        return 0;
    const std::size_t used = table.size();
    table.resize(used + 64);
    table.resize(
        LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(table.data()), used, table.size()));
    uLongf length = compressBound(table.size());
    std::string stream(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length,
                  reinterpret_cast<const Bytef*>(table.data()), table.size(), 6) != Z_OK)
        return 0;
    stream.resize(length);
    const std::size_t start = size - blockLength;
    if (start + length + kTrailer > maxSize) return 0;
    const std::uint32_t newLength = static_cast<std::uint32_t>(length + kTrailer);
    const std::uint32_t newTableSize = static_cast<std::uint32_t>(table.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(payload.data()), payload.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(table.data()), table.size());
    const std::uint32_t checksum = static_cast<std::uint32_t>(crc);
    std::uint8_t magic[8];
    std::memcpy(magic, data + size - 8, 8);
    std::uint8_t* out = data + start;
    std::memcpy(out, stream.data(), length);
    out += length;
    for (const std::uint32_t number : {newLength, version, newTableSize, checksum}) {
        std::memcpy(out, &number, 4);
        out += 4;
    }
    std::memcpy(out, magic, 8);
    return start + length + kTrailer;
}

bool EndsWithBlock(const std::uint8_t* data, std::size_t size) {
    return size > 4 + kTrailer && std::memcmp(data + size - 8, "ORVESSA\x1a", 8) == 0;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (EndsWithBlock(data, size) && random() % 3 == 0)
        if (const std::size_t mutated = MutateExtensionTable(data, size, maxSize)) return mutated;
    std::string payload;
    if (size > 4 && random() % 2 && InflateSome(data + 4, size - 4, payload)) {
        const std::size_t used = payload.size();
        payload.resize(used + 4 * 76);
        payload.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(payload.data()), used,
                                        payload.size()));
        std::int32_t claimed = static_cast<std::int32_t>(payload.size());
        if (random() % 8 == 0) std::memcpy(&claimed, data, 4);
        uLongf length = compressBound(payload.size());
        std::string stream(length, '\0');
        if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length,
                      reinterpret_cast<const Bytef*>(payload.data()), payload.size(),
                      static_cast<int>(random() % 10)) == Z_OK &&
            4 + length <= maxSize) {
            std::memcpy(data, &claimed, 4);
            std::memcpy(data + 4, stream.data(), length);
            return 4 + length;
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif
