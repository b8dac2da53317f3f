/*
 * Builds a notification's summary, body and cover from texts of any quality. make passes the
 * title, artist, album and fallback through clean_text, which repairs the encoding first so that
 * the later steps can rely on whole characters. The cover is never altered, only taken as it
 * stands or left out.
 */
#include "core/song_notice.hpp"

#include "core/utf8.hpp"

namespace lumra::song_notice {
namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6"; // U+2026
constexpr std::size_t max_address_bytes = 4096;

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Folds ASCII letters of the text only, so the prefix must be in lower case.
bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Whether the byte at `i` begins a character (is not a UTF-8 continuation byte).
bool starts_character(std::string_view text, std::size_t i) {
    return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}

} // namespace

std::string clean_text(std::string_view raw) {
    std::string text = utf8::repair(raw);
    // Going byte by byte cannot damage a longer character: in UTF-8 all its bytes are 0x80 or
    // above.
    for (char& c : text) {
        if (is_control(static_cast<unsigned char>(c)))
            c = ' ';
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.size() <= max_text_bytes)
        return text;
    // The ellipsis takes three of the 300 bytes, so the cut starts at 297 and moves back if that
    // byte is inside a character.
    std::size_t cut = max_text_bytes - ellipsis.size();
    while (cut > 0 && !starts_character(text, cut))
        --cut;
    text.resize(cut);
    // The cut may fall just after a blank, which would otherwise stand before the ellipsis.
    text.erase(text.find_last_not_of(' ') + 1);
    text += ellipsis;
    return text;
}

Notice make(std::string_view title, std::string_view artist, std::string_view album,
            std::string_view cover, std::string_view fallback_title) {
    Notice notice;
    notice.summary = clean_text(title);
    if (notice.summary.empty())
        notice.summary = clean_text(fallback_title);
    notice.body = clean_text(artist);
    if (std::string line = clean_text(album); !line.empty()) {
        // The break goes in only after an artist, so an album alone starts on the first line.
        if (!notice.body.empty())
            notice.body += '\n';
        notice.body += line;
    }
    const bool web =
        starts_with_no_case(cover, "http://") || starts_with_no_case(cover, "https://");
    // An address is one line of printable text; anything else is not worth a request.
    bool printable = true;
    for (unsigned char c : cover)
        printable = printable && !is_control(c) && c != ' ';
    // The address skips clean_text, so its length and encoding are checked here.
    if (web && printable && cover.size() <= max_address_bytes && utf8::valid(cover))
        notice.cover = std::string(cover);
    return notice;
}

} // namespace lumra::song_notice
