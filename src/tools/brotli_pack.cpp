/*
 * Packs a whole byte string in one encoder call, into a buffer allocated for the worst case and
 * then cut to length.
 */
#include "tools/brotli_pack.hpp"

#include <brotli/encode.h>
#include <cstdint>
#include <stdexcept>

namespace lumra::tools {

std::string brotli_compress(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
    // Capacity going in, bytes written coming out: the resize below depends on the encoder
    // updating it.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

} // namespace lumra::tools
