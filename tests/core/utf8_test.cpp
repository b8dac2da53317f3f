/*
 * Runs a table of byte strings through utf8::valid and utf8::repair and compares both with
 * hand-written results. Each row becomes its own named test, covering valid text as well as
 * truncated, overlong, surrogate and out-of-range sequences.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace lumra {
namespace {

// U+FFFD, the replacement character, in its three-byte UTF-8 form.
const std::string fffd = "\xEF\xBF\xBD";

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string repaired;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of its bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

// A cut-off but possible start is replaced as a whole: E2 82 gives one U+FFFD. C0 can start no
// sequence and AF cannot stand alone, so C0 AF gives two.
TEST_P(Utf8, ChecksAndRepairsByMaximalSubparts) {
    const auto& c = GetParam();
    EXPECT_EQ(utf8::valid(c.bytes), c.valid);
    EXPECT_EQ(utf8::repair(c.bytes), c.repaired);
    EXPECT_TRUE(utf8::valid(utf8::repair(c.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8,
    ::testing::Values(
        Utf8Case{"empty", "", true, ""}, Utf8Case{"ascii", "abc/def", true, "abc/def"},
        Utf8Case{"nul", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        Utf8Case{"two_three_four_bytes", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\xB5", true,
                 "\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\xB5"},
        Utf8Case{"largest_code_point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        Utf8Case{"lone_continuation", "a\x80z", false, "a" + fffd + "z"},
        Utf8Case{"invalid_byte", "\xFF", false, fffd},
        Utf8Case{"truncated_three_byte", "\xE2\x82", false, fffd},
        Utf8Case{"truncated_then_ascii",
                 "\xE2\x82"
                 "A",
                 false, fffd + "A"},
        Utf8Case{"overlong_two_byte", "\xC0\xAF", false, fffd + fffd},
        Utf8Case{"overlong_four_byte", "\xF0\x80\x80\x80", false, fffd + fffd + fffd + fffd},
        Utf8Case{"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
        Utf8Case{"above_10ffff", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
        Utf8Case{"valid_after_invalid", "\xFF\xC3\xA9", false, fffd + "\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumra
