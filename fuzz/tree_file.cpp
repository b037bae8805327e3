// Fuzz target: the tree file reader on whole-file bytes, through real zlib.
// Whatever the bytes, decoding ends in a tree or in one of the loader's own
// messages; a tree it gives is saved and read back as the same tree, and
// saving that again gives the same bytes.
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
    core::ClassTree tree;
    try {
        tree.Assign(core::DecodeTreeFile(bytes, progress));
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

    const std::string saved = core::EncodeTreeFile(tree, progress);
    const core::ClassTree reloaded = core::DecodeTreeFile(saved, progress);
    fuzz::CheckBuiltTree(reloaded);
    fuzz::CheckSameTree(tree, reloaded);
    FUZZ_CHECK(core::EncodeTreeFile(reloaded, progress) == saved);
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

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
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
