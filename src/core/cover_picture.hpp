#pragma once
// Which bytes the host lets a picture decoder read as a song's cover. The host decodes covers
// outside the web engine's sandbox, and a decoder picked by the bytes' own claim would read
// whatever the station sends (vector drawings, icons, scans), so the format is decided here from
// the bytes, and the size from the header, before any decoder sees them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace lumra::cover_picture {

// The formats a cover comes in, as the page shows them too.
enum class Format { png, jpeg, webp };

// The name of the format's decoder ("png", "jpeg", "webp").
std::string_view decoder_name(Format format);

struct Header {
    Format format;
    std::uint32_t width;
    std::uint32_t height;
};

struct Limits {
    std::size_t max_bytes = std::size_t{4} * 1024 * 1024;
    // Past this on either side the decoded pixels alone would take tens of megabytes for a
    // picture the notification shows at a few hundred pixels.
    std::uint32_t max_side = 4096;
};

// The format and size of a cover, read from its first bytes; a failure ("not a PNG, JPEG or
// WebP picture", "the picture is cut short", "the picture is 5000x5000, larger than
// 4096 on a side", ...) when the bytes are anything else or too large.
Result<Header> accept(std::string_view bytes, const Limits& limits = {});

} // namespace lumra::cover_picture
