// Covers decoded in the host: what a station may send as a song's cover and what the
// notification gets from it (nothing means the station's emblem).
#include <cstdint>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "shell/gtk/desktop/cover_decoder.hpp"

namespace gtk = lumra::shell::gtk;

namespace {

// A picture of `width` x `height` with a pattern in it, so the encoded data is not trivial.
gtk::Ref<GdkPixbuf> pattern(int width, int height) {
    auto pixbuf =
        gtk::Ref<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    // Rows may be padded, so each one starts at a multiple of the stride, not of width * 4.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* p = pixels + y * stride + x * 4;
            // The cast keeps the low eight bits, so x = 40, y = 0 gives 280 and is stored as 24.
            p[0] = static_cast<guchar>(x * 7 + y);
            p[1] = static_cast<guchar>(y * 13);
            p[2] = static_cast<guchar>((x ^ y) * 3);
            p[3] = 255;
        }
    }
    return pixbuf;
}

// Returns the picture as a file of the named format. A format that cannot be written fails the
// test here and gives an empty string.
std::string encoded(const gtk::Ref<GdkPixbuf>& pixbuf, const char* type) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved =
        gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, type, &error, nullptr);
    EXPECT_TRUE(saved) << type << ": " << (error ? error->message : "");
    g_clear_error(&error);
    std::string bytes(buffer != nullptr ? buffer : "", size);
    g_free(buffer);
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones, uses the
// reflected polynomial and is complemented at the end.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // Without the cast a byte such as 0x89 could be sign-extended and flip the upper 24 bits
        // too.
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Overwrites four bytes, highest first, as PNG stores its numbers: 100000 is 0x000186A0 and
// becomes 00 01 86 A0. The string must already reach at + 4.
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A real PNG whose header claims another size, its checksum made right for the claim.
std::string png_claiming(std::string png, std::uint32_t width, std::uint32_t height) {
    // After the 8-byte signature and the 4-byte length, the chunk type IHDR stands at 12, the
    // width at 16 and the height at 20.
    put32(png, 16, width);
    put32(png, 20, height);
    // The checksum covers the type and its 13 bytes of data, 17 bytes from offset 12, and follows
    // them at 29. It has to be computed after both sizes are written.
    put32(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

// An uncompressed true-colour TGA picture of 2 x 2.
std::string tga() {
    // The length is given because the literal holds zero bytes, the first of them at its very
    // start.
    std::string bytes("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\x20", 18);
    // 2 x 2 pixels of 3 bytes each make 12.
    return bytes + std::string(12, '\x7F');
}

const char* const svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)"
                        R"(<rect width="64" height="64" fill="red"/></svg>)";
const char* const xpm = "/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n\". c #FF0000\",\n\"..\",\n"
                        "\"..\"};\n";

// Puts a refusal and a decoded size into one string, so a single table can expect either.
std::string outcome(std::string_view bytes) {
    const auto pixbuf = gtk::decode_cover(bytes);
    if (!pixbuf)
        return "emblem";
    return "cover " + std::to_string(gdk_pixbuf_get_width(pixbuf.get())) + "x" +
           std::to_string(gdk_pixbuf_get_height(pixbuf.get()));
}

} // namespace

TEST(CoverDecoder, OnlyPngAndJpegCoversWithinTheBoundsAreDecoded) {
    const auto small = pattern(64, 48);
    const auto wide = pattern(1000, 500);
    const std::string png = encoded(small, "png");
    const std::string wide_png = encoded(wide, "png");
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // The TIFF and BMP cases hold the same picture as the accepted small PNG and JPEG, so only the
    // format sets them apart. The large covers keep their proportions: 1000 x 500 times 0.256 is
    // 256 x 128.
    const std::vector<Case> cases{
        {"a PNG", png, "cover 64x48"},
        {"a JPEG", encoded(small, "jpeg"), "cover 64x48"},
        {"a large PNG, scaled down", wide_png, "cover 256x128"},
        {"a large JPEG, scaled down", encoded(wide, "jpeg"), "cover 256x128"},
        {"an SVG drawing", svg, "emblem"},
        {"an XPM picture", xpm, "emblem"},
        {"a TGA picture", tga(), "emblem"},
        {"a TIFF picture", encoded(small, "tiff"), "emblem"},
        {"an ICO icon", encoded(pattern(16, 16), "ico"), "emblem"},
        {"a BMP picture", encoded(small, "bmp"), "emblem"},
        {"a PNG whose header claims 100000 x 100000", png_claiming(png, 100000, 100000), "emblem"},
        {"a PNG whose header claims another size within the bounds", png_claiming(png, 32, 24),
         "emblem"},
        {"a PNG cut in half", wide_png.substr(0, wide_png.size() / 2), "emblem"},
        {"nothing", "", "emblem"},
    };
    // The cases stand for something only where this system has their decoders.
    for (const char* type : {"tiff", "ico", "bmp"}) {
        GError* error = nullptr;
        auto loader =
            gtk::Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type, &error));
        ASSERT_TRUE(loader) << type << " decoder missing: " << (error ? error->message : "");
        // A loader has to be closed before its last reference goes, or gdk-pixbuf warns. It was
        // given no data, so the error from closing is of no interest.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.bytes), c.expected) << c.name;
}
