// The bytes a station sends as a song's cover, before any decoder sees them. What is accepted
// must be what the rule says a cover is, checked here by other means: the format's signature at
// the start, its closing part somewhere after it, a size within the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/cover_picture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumra::cover_picture::Format;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const lumra::cover_picture::Limits limits;
    const auto r = lumra::cover_picture::accept(bytes, limits);
    if (!r) {
        if (r.error().empty())
            std::abort();
        return 0;
    }
    const auto& header = r.value();
    if (header.width == 0 || header.height == 0 || header.width > limits.max_side ||
        header.height > limits.max_side || bytes.size() > limits.max_bytes)
        std::abort();
    bool whole = false;
    switch (header.format) {
    case Format::png:
        whole = bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)) &&
                bytes.find("IEND", 16) != std::string_view::npos;
        break;
    case Format::jpeg:
        whole = bytes.starts_with("\xFF\xD8\xFF") &&
                bytes.find("\xFF\xD9", 2) != std::string_view::npos;
        break;
    case Format::webp:
        whole = bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
        break;
    }
    if (!whole)
        std::abort();
    return 0;
}
