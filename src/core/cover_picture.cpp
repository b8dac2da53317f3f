#include "core/cover_picture.hpp"

#include <optional>
#include <string>

namespace lumra::cover_picture {
namespace {

using R = Result<Header>;

constexpr std::string_view png_signature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t byte(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]);
}
std::uint32_t big16(std::string_view b, std::size_t at) {
    return byte(b, at) << 8 | byte(b, at + 1);
}
std::uint32_t big32(std::string_view b, std::size_t at) {
    return big16(b, at) << 16 | big16(b, at + 2);
}
std::uint32_t little16(std::string_view b, std::size_t at) {
    return byte(b, at) | byte(b, at + 1) << 8;
}
std::uint32_t little24(std::string_view b, std::size_t at) {
    return little16(b, at) | byte(b, at + 2) << 16;
}

R cut_short() {
    return R::failure("the picture is cut short");
}

// The signature, then the image header as the first chunk (13 bytes, its width and height
// first), then chunks up to the closing one. A decoder shows a picture cut short as if whole.
R png(std::string_view b) {
    if (b.size() < 33)
        return cut_short();
    if (big32(b, 8) != 13 || b.substr(12, 4) != "IHDR")
        return R::failure("the PNG picture does not begin with its header");
    // Each chunk: its length, its type, its data, a checksum.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::size_t length = big32(b, at);
        if (b.substr(at + 4, 4) == "IEND")
            return R::success({Format::png, big32(b, 16), big32(b, 20)});
        if (length > b.size() - at - 12)
            break;
        at += 12 + length;
    }
    return cut_short();
}

// After the first scan's header, the closing marker: inside the scans a marker byte is always
// followed by a zero or a restart marker, so this pair is the end.
bool jpeg_closed(std::string_view b, std::size_t from) {
    return b.find("\xFF\xD9", from) != std::string_view::npos;
}

// The markers up to the first frame header, which holds the size; the picture's data comes
// only after it, and its end after that.
R jpeg(std::string_view b) {
    std::size_t at = 2;
    std::optional<Header> frame;
    while (true) {
        if (at >= b.size())
            return cut_short();
        if (byte(b, at) != 0xFF)
            return R::failure("the JPEG picture's markers are broken");
        while (at < b.size() && byte(b, at) == 0xFF)
            ++at; // fill bytes
        if (at >= b.size())
            return cut_short();
        const std::uint32_t marker = byte(b, at++);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // markers without a length
        if (marker == 0xDA) {
            if (!frame)
                return R::failure("the JPEG picture has no frame header");
            if (!jpeg_closed(b, at))
                return cut_short();
            return R::success(*frame);
        }
        if (marker == 0xD9)
            return R::failure("the JPEG picture has no picture data");
        if (at + 2 > b.size())
            return cut_short();
        const std::uint32_t length = big16(b, at);
        if (length < 2)
            return R::failure("the JPEG picture's markers are broken");
        const bool frame_header =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame_header && !frame) {
            if (length < 8 || at + 7 > b.size())
                return cut_short();
            frame = Header{Format::jpeg, big16(b, at + 5), big16(b, at + 3)};
        }
        at += length;
    }
}

// RIFF and the length of what follows, then the first chunk: a lossy frame, a lossless one, or
// the extended header, each of which says the size in its first bytes.
R webp(std::string_view b) {
    if (b.size() < 30 || b.size() - 8 < little16(b, 4) + (std::size_t{little16(b, 6)} << 16))
        return cut_short();
    const std::string_view chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        if (b.substr(23, 3) != std::string_view("\x9D\x01\x2A", 3))
            return R::failure("the WebP picture's frame is broken");
        return R::success({Format::webp, little16(b, 26) & 0x3FFF, little16(b, 28) & 0x3FFF});
    }
    if (chunk == "VP8L") {
        if (byte(b, 20) != 0x2F)
            return R::failure("the WebP picture's frame is broken");
        const std::uint32_t bits = little16(b, 21) | little16(b, 23) << 16;
        return R::success({Format::webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1});
    }
    if (chunk == "VP8X")
        return R::success({Format::webp, little24(b, 24) + 1, little24(b, 27) + 1});
    return R::failure("the WebP picture begins with no frame");
}

} // namespace

std::string_view decoder_name(Format format) {
    switch (format) {
    case Format::png:
        return "png";
    case Format::jpeg:
        return "jpeg";
    case Format::webp:
        return "webp";
    }
    return {};
}

Result<Header> accept(std::string_view bytes, const Limits& limits) {
    if (bytes.size() > limits.max_bytes)
        return R::failure("the picture is larger than " + std::to_string(limits.max_bytes) +
                          " bytes");
    R header = R::failure("not a PNG, JPEG or WebP picture");
    if (bytes.starts_with(png_signature))
        header = png(bytes);
    else if (bytes.starts_with("\xFF\xD8\xFF"))
        header = jpeg(bytes);
    else if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        header = webp(bytes);
    if (!header)
        return header;
    const Header& h = header.value();
    if (h.width == 0 || h.height == 0)
        return R::failure("the picture has no size");
    if (h.width > limits.max_side || h.height > limits.max_side)
        return R::failure("the picture is " + std::to_string(h.width) + "x" +
                          std::to_string(h.height) + ", larger than " +
                          std::to_string(limits.max_side) + " on a side");
    return header;
}

} // namespace lumra::cover_picture
