#include "ZlibStream.h"

#include <libdeflate.h>

#include <memory>

#include "Error.h"

namespace core {

namespace {

// libdeflate at its level 9 writes a standard zlib stream, which every zlib
// reads, within half a per cent of zlib's own level 9 and in a sixth of its
// time (see the benchmarks); its level 10, 1.6 % smaller, takes three times
// as long, and was a scan's longest step after the reading.
constexpr int kCompressionLevel = 9;

}  // namespace

std::string CompressToZlib(std::string_view bytes) {
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kCompressionLevel), libdeflate_free_compressor);
    if (!compressor) throw OutOfMemory();
    std::string compressed(libdeflate_zlib_compress_bound(compressor.get(), bytes.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(),
                                                      compressed.data(), compressed.size());
    if (size == 0) throw OutOfMemory();
    compressed.resize(size);
    return compressed;
}

bool InflateZlibExactly(std::string_view compressed, void* out, std::size_t size,
                        std::size_t* streamLength) {
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::size_t length = 0;
    const bool inflated =
        decompressor &&
        libdeflate_zlib_decompress_ex(decompressor.get(), compressed.data(), compressed.size(), out,
                                      size, &length, nullptr) == LIBDEFLATE_SUCCESS;
    if (inflated && streamLength) *streamLength = length;
    return inflated;
}

}  // namespace core
