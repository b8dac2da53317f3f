/*
 * Reads the bytes from left to right: a shared decoder either accepts one whole sequence or says
 * how many bytes the fault covers. The check stops at the first fault, while the repair puts in a
 * replacement, skips those bytes and goes on.
 */
#include "core/utf8.hpp"

namespace lumra::utf8 {
namespace {

// Length of the well-formed sequence at `i`, or 0 with `bad` set to the number of bytes
// that form the maximal ill-formed prefix (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    bad = 1;
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could only begin overlong forms, so they end in the ill-formed case with stray
    // continuation bytes and F5 to FF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // The lead narrows only the second byte: E0 80 would be overlong, ED A0 a surrogate.
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            // Cut short: E2 82 at the end gives 2, so both bytes become one replacement.
            bad = k;
            return 0;
        }
        const unsigned char b = byte(i + k);
        const unsigned char l = k == 1 ? lo : 0x80;
        const unsigned char h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            // The offending byte is left out, as it may start a sequence: after E2 41 the next
            // read begins at 41.
            bad = k;
            return 0;
        }
    }
    return len;
}

} // namespace

bool valid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t bad = 0;
        const std::size_t n = sequence_at(text, i, bad);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string repair(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = sequence_at(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace lumra::utf8
