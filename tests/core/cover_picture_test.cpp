#include "core/cover_picture.hpp"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace lumra {
namespace {

using cover_picture::Limits;

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string be16(std::uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le16(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
std::string le24(std::uint32_t v) {
    return le16(v) + static_cast<char>(v >> 16);
}

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

std::string png_chunk(std::string type, std::string data) {
    return be32(data.size()) + type + data + be32(0); // nobody here checks the checksum
}
// A PNG's signature, image header, data and end; what the data holds does not matter here.
std::string png_picture(std::uint32_t width, std::uint32_t height, std::string type = "IHDR") {
    return png_signature +
           png_chunk(type, be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5)) +
           png_chunk("IDAT", std::string(40, 'x')) + png_chunk("IEND", "");
}

std::string jpeg_segment(unsigned char marker, std::string body) {
    return std::string("\xFF") + static_cast<char>(marker) + be16(body.size() + 2) + body;
}
std::string jpeg_frame(unsigned char marker, std::uint32_t width, std::uint32_t height) {
    return jpeg_segment(marker, "\x08" + be16(height) + be16(width) +
                                    std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10));
}
// The first scan's header, some data and the closing marker.
const std::string jpeg_scan = jpeg_segment(0xDA, std::string("\x01\x01\0\0\x3F\0", 6)) +
                              std::string("\x12\xFF\0\x34\xFF\xD0\x56", 7);
const std::string jpeg_end("\xFF\xD9", 2);
const std::string jpeg_start =
    std::string("\xFF\xD8", 2) +
    jpeg_segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));

std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string riff(std::string chunk) {
    const std::string rest = "WEBP" + chunk + std::string(16, '\0');
    return "RIFF" + le32(rest.size()) + rest;
}
std::string webp_lossy(std::uint32_t width, std::uint32_t height) {
    return riff("VP8 " + std::string("\x30\0\0\0", 4) + std::string("\x10\x02\0", 3) +
                std::string("\x9D\x01\x2A", 3) + le16(width) + le16(height));
}
std::string webp_lossless(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t bits = (width - 1) | (height - 1) << 14;
    return riff("VP8L" + std::string("\x30\0\0\0", 4) + "\x2F" + le16(bits & 0xFFFF) +
                le16(bits >> 16));
}
std::string webp_extended(std::uint32_t width, std::uint32_t height) {
    return riff("VP8X" + std::string("\x0A\0\0\0", 4) + std::string(4, '\0') + le24(width - 1) +
                le24(height - 1));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string outcome(std::string_view bytes, const Limits& limits = {}) {
    const auto r = cover_picture::accept(bytes, limits);
    if (!r)
        return "ERR " + r.error();
    return std::string(cover_picture::decoder_name(r.value().format)) + " " +
           std::to_string(r.value().width) + "x" + std::to_string(r.value().height);
}

struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
};

const std::string not_a_cover = "ERR not a PNG, JPEG or WebP picture";
const std::string cut_short = "ERR the picture is cut short";

TEST(CoverPicture, TheFormatAndSizeComeFromTheBytes) {
    const std::string emblem = read_file(LUMRA_ICONS_DIR "/png/64.png");
    ASSERT_FALSE(emblem.empty());
    const std::vector<Case> cases{
        {"the station's emblem", emblem, "png 64x64"},
        {"a PNG header", png_picture(640, 480), "png 640x480"},
        {"a PNG at the side bound", png_picture(4096, 4096), "png 4096x4096"},
        {"a PNG one pixel past it", png_picture(4097, 1),
         "ERR the picture is 4097x1, larger than 4096 on a side"},
        {"a PNG of five million pixels a side", png_picture(5000000, 5000000),
         "ERR the picture is 5000000x5000000, larger than 4096 on a side"},
        {"a PNG of no width", png_picture(0, 10), "ERR the picture has no size"},
        {"a PNG cut inside its header", png_picture(64, 64).substr(0, 20), cut_short},
        {"a PNG signature alone", png_signature, cut_short},
        {"a PNG cut before its end", png_picture(64, 64).substr(0, png_picture(64, 64).size() - 12),
         cut_short},
        {"a PNG whose chunk runs past its bytes", png_picture(64, 64).substr(0, 80), cut_short},
        {"a PNG whose first chunk is not its header", png_picture(64, 64, "tEXt"),
         "ERR the PNG picture does not begin with its header"},
        {"a baseline JPEG", jpeg_start + jpeg_frame(0xC0, 300, 200) + jpeg_scan + jpeg_end,
         "jpeg 300x200"},
        {"a progressive JPEG",
         jpeg_start + jpeg_frame(0xC2, 1200, 1200) + jpeg_scan + jpeg_scan + jpeg_end,
         "jpeg 1200x1200"},
        {"a JPEG with bytes after its end",
         jpeg_start + jpeg_frame(0xC0, 30, 20) + jpeg_scan + jpeg_end + "zz", "jpeg 30x20"},
        {"a JPEG past the side bound",
         jpeg_start + jpeg_frame(0xC0, 65535, 65535) + jpeg_scan + jpeg_end,
         "ERR the picture is 65535x65535, larger than 4096 on a side"},
        {"a JPEG cut before its frame header", jpeg_start, cut_short},
        {"a JPEG cut inside its data", jpeg_start + jpeg_frame(0xC0, 300, 200) + jpeg_scan,
         cut_short},
        {"a JPEG whose data starts before any frame header", jpeg_start + jpeg_scan + jpeg_end,
         "ERR the JPEG picture has no frame header"},
        {"a JPEG that ends before any data", jpeg_start + jpeg_frame(0xC0, 8, 8) + jpeg_end,
         "ERR the JPEG picture has no picture data"},
        {"a JPEG with a broken marker", jpeg_start + "xx" + jpeg_frame(0xC0, 8, 8),
         "ERR the JPEG picture's markers are broken"},
        {"a JPEG whose frame's size comes later",
         jpeg_start + jpeg_frame(0xC0, 64, 0) + jpeg_scan + jpeg_end,
         "ERR the picture has no size"},
        {"a lossy WebP", webp_lossy(320, 240), "webp 320x240"},
        {"a lossless WebP", webp_lossless(16, 4096), "webp 16x4096"},
        {"an extended WebP", webp_extended(800, 600), "webp 800x600"},
        {"an extended WebP past the side bound", webp_extended(16777216, 16),
         "ERR the picture is 16777216x16, larger than 4096 on a side"},
        {"a WebP cut inside its header", webp_lossy(320, 240).substr(0, 24), cut_short},
        {"a WebP shorter than its RIFF length says",
         webp_lossy(320, 240).substr(0, webp_lossy(320, 240).size() - 1), cut_short},
        {"a RIFF file of another kind",
         "RIFF" + std::string(4, '\0') + "AVI LIST" + std::string(30, '\0'), not_a_cover},
        {"an SVG drawing",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="5000000" height="5000000"/>)",
         not_a_cover},
        {"an SVG behind an XML declaration", "<?xml version=\"1.0\"?>\n<svg/>", not_a_cover},
        {"an XPM picture", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \". c #000\", \".\"};",
         not_a_cover},
        {"a TGA picture", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0\0\0\0", 21),
         not_a_cover},
        {"a TIFF picture (little end first)",
         std::string("II*\0\x08\0\0\0", 8) + std::string(40, '\0'), not_a_cover},
        {"a TIFF picture (big end first)",
         std::string("MM\0*\0\0\0\x08", 8) + std::string(40, '\0'), not_a_cover},
        {"an ICO icon",
         std::string("\0\0\x01\0\x01\0\x10\x10\0\0\x01\0\x20\0", 14) + std::string(40, '\0'),
         not_a_cover},
        {"a GIF picture", "GIF89a" + std::string(40, '\0'), not_a_cover},
        {"a BMP picture", "BM" + std::string(60, '\0'), not_a_cover},
        {"a PNG signature late in the bytes", " " + png_picture(64, 64), not_a_cover},
        {"nothing", "", not_a_cover},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.bytes), c.expected) << c.name;
}

TEST(CoverPicture, BytesPastTheBoundAreRefusedWhateverTheyHold) {
    Limits small;
    small.max_bytes = 100;
    const std::string picture = png_picture(64, 64);
    ASSERT_LT(picture.size(), 100u);
    EXPECT_EQ(outcome(picture + std::string(100 - picture.size(), '\0'), small), "png 64x64");
    EXPECT_EQ(outcome(picture + std::string(101 - picture.size(), '\0'), small),
              "ERR the picture is larger than 100 bytes");
    EXPECT_EQ(outcome(std::string(4 * 1024 * 1024, '\0') + "x"),
              "ERR the picture is larger than 4194304 bytes");
}

TEST(CoverPicture, TheSideBoundIsTheCallersToSet) {
    Limits tight;
    tight.max_side = 256;
    EXPECT_EQ(outcome(png_picture(256, 256), tight), "png 256x256");
    EXPECT_EQ(outcome(jpeg_start + jpeg_frame(0xC1, 256, 257) + jpeg_scan + jpeg_end, tight),
              "ERR the picture is 256x257, larger than 256 on a side");
}

} // namespace
} // namespace lumra
