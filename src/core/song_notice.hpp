#pragma once
// What the desktop's notification says about a new song, made from the texts the main window's
// page sends. The station's texts are the listener's to read, not the desktop's to interpret:
// everything here is plain text, and the notification layer escapes it where its service
// would read markup.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumra::song_notice {

// Longer texts are cut (at a character boundary, ending in "…"): a notification shows a line
// or two, and a station's text can be any length.
inline constexpr std::size_t max_text_bytes = 300;

struct Notice {
    std::string summary; // the title, or the fallback when the station gave none
    std::string body;    // the artist, then the album on a line of its own when there is one
    std::string cover;   // an http or https address of the picture; empty: none
};

// Control characters (line breaks included) in a text become blanks, so a title cannot push
// lines of its own into the body; a cover address of any other scheme is dropped.
Notice make(std::string_view title, std::string_view artist, std::string_view album,
            std::string_view cover, std::string_view fallback_title);

// One text as the notice holds it: control characters as blanks, surrounding blanks trimmed,
// cut to `max_text_bytes`.
std::string clean_text(std::string_view raw);

} // namespace lumra::song_notice
