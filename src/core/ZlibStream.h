#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whole buffers to and from zlib streams (RFC 1950), through libdeflate.
namespace core {

// Deflate expands no byte of input into more than 1032 bytes of output.
constexpr std::size_t kMaxInflateRatio = 1032;

// The bytes as one zlib stream that every zlib reads.
std::string CompressToZlib(std::string_view bytes);

// Inflates the zlib stream that starts `compressed` into exactly `size`
// bytes at `out`; false when it is damaged or holds another size. Bytes after
// the stream are ignored, as zlib ignores them; `streamLength`, when given,
// gets where the stream ends.
bool InflateZlibExactly(std::string_view compressed, void* out, std::size_t size,
                        std::size_t* streamLength = nullptr);

}  // namespace core
