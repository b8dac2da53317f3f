/*
 * Checks how the page's texts for a song become a Notice: make runs over a table of titles,
 * artists, albums and cover addresses, and clean_text over texts at and past the length bound. The
 * first table shows what falls back, is joined or is dropped, the second where a text is cut.
 * Checks do not stop at a failing row, and each row's name goes into the message.
 */
#include "core/song_notice.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lumra::song_notice {
namespace {

// U+2026 in UTF-8, three bytes long; those bytes count towards max_text_bytes.
const std::string ellipsis = "\xE2\x80\xA6";

TEST(SongNotice, SummaryBodyAndCoverFromThePagesTexts) {
    struct Case {
        std::string name, title, artist, album, cover;
        Notice expected;
    };
    // Each control character turns into one space and the ends are trimmed, so "A\r\nB" keeps two
    // spaces between A and B while "C\x7F" gives "C". The body has a line break just when artist
    // and album are both left non-empty.
    const std::vector<Case> cases{
        {"all four",
         "Song",
         "Artist",
         "Album",
         "https://x.org/a.png",
         {"Song", "Artist\nAlbum", "https://x.org/a.png"}},
        {"no album",
         "Song",
         "Artist",
         "",
         "http://127.0.0.1:8780/art/a.png",
         {"Song", "Artist", "http://127.0.0.1:8780/art/a.png"}},
        {"no artist", "Song", "", "Album", "", {"Song", "Album", ""}},
        {"no title", "", "Artist", "", "", {"Lumra FM", "Artist", ""}},
        {"only blanks", " \t\n ", "  ", " ", "", {"Lumra FM", "", ""}},
        {"markup stays text",
         "<b>Song</b> & co",
         "<i>A</i>",
         "",
         "",
         {"<b>Song</b> & co", "<i>A</i>", ""}},
        {"control characters",
         "Line\nbreak\tand\x01more",
         "A\r\nB",
         "C\x7F",
         "",
         {"Line break and more", "A  B\nC", ""}},
        {"upper-case scheme",
         "S",
         "A",
         "",
         "HTTPS://x.org/a.png",
         {"S", "A", "HTTPS://x.org/a.png"}},
        {"file address dropped", "S", "A", "", "file:///etc/passwd", {"S", "A", ""}},
        {"data address dropped", "S", "A", "", "data:image/png;base64,AAAA", {"S", "A", ""}},
        {"relative address dropped", "S", "A", "", "/art/a.png", {"S", "A", ""}},
        {"address with a blank dropped", "S", "A", "", "https://x.org/a b.png", {"S", "A", ""}},
        {"address with a line break dropped", "S", "A", "", "https://x.org/\n", {"S", "A", ""}},
        {"very long address dropped",
         "S",
         "A",
         "",
         "https://x.org/" + std::string(5000, 'a'),
         {"S", "A", ""}},
    };
    for (const Case& c : cases) {
        const Notice notice = make(c.title, c.artist, c.album, c.cover, "Lumra FM");
        EXPECT_EQ(notice.summary, c.expected.summary) << c.name;
        EXPECT_EQ(notice.body, c.expected.body) << c.name;
        EXPECT_EQ(notice.cover, c.expected.cover) << c.name;
    }
}

TEST(SongNotice, LongTextsAreCutAtACharacterBoundary) {
    struct Case {
        std::string name, text, expected;
    };
    const std::string sinhala = "\xE0\xB7\x83"; // U+0DC3, three bytes
    // In the "blank before the cut" row the cut falls three bytes below the bound, two spaces past
    // the last a, and those spaces must not stay ahead of the ellipsis.
    const std::vector<Case> cases{
        {"at the bound", std::string(max_text_bytes, 'a'), std::string(max_text_bytes, 'a')},
        {"one past", std::string(max_text_bytes + 1, 'a'),
         std::string(max_text_bytes - ellipsis.size(), 'a') + ellipsis},
        {"three-byte characters",
         [&] {
             std::string s;
             // Stops at the first length above the bound, so the text has to be cut.
             while (s.size() <= max_text_bytes)
                 s += sinhala;
             return s;
         }(),
         [&] {
             std::string s;
             // Adds whole characters while they fit ahead of the ellipsis, so the result may end
             // up to two bytes short of the bound.
             while (s.size() + sinhala.size() <= max_text_bytes - ellipsis.size())
                 s += sinhala;
             return s + ellipsis;
         }()},
        {"blank before the cut", std::string(max_text_bytes - 5, 'a') + "      bbbbbb",
         std::string(max_text_bytes - 5, 'a') + ellipsis},
        {"ill-formed bytes repaired",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        const std::string cleaned = clean_text(c.text);
        EXPECT_EQ(cleaned, c.expected) << c.name;
        EXPECT_LE(cleaned.size(), max_text_bytes) << c.name;
    }
}

} // namespace
} // namespace lumra::song_notice
