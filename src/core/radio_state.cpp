/*
 * Turns the page's JSON snapshot into a State, compares two states, and makes the command words
 * sent back. parse_state repairs the raw text before parsing it, then reads the members
 * independently, so one of a wrong type costs only its own default. changes compares playback and
 * volume through playback() and audible_volume(), so a difference those two hide is not reported.
 * The functions keep nothing between calls; the caller holds the states.
 */
#include "core/radio_state.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"

namespace lumra::radio {
namespace {

// Titles longer than this are cut: desktops show a line or two, and a page that sent a huge
// text should not make every PropertiesChanged as large.
constexpr std::size_t text_limit = 1024;

bool flag(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    std::string value = utf8::repair(it->get_ref<const std::string&>());
    std::erase(value, '\0');
    if (value.size() > text_limit) {
        // value[cut] is the first byte dropped, so the cut is good once that byte starts a
        // character. A three-byte character at 1023 has a continuation byte at 1024, and the cut
        // moves back to 1023.
        std::size_t cut = text_limit;
        // Back to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    return value;
}

bool web_address(std::string_view address) {
    auto starts = [&](std::string_view prefix) {
        return address.size() > prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(b)) == a;
               });
    };
    return starts("http://") || starts("https://");
}

// Reads exactly four hex digits, or gives -1. That value lies outside both surrogate ranges, so
// the caller leaves a malformed escape as it is for the JSON parser to refuse.
int hex_value(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The page's JSON.stringify writes a lone surrogate of a title (a broken feed) as its escape,
// which the JSON parser refuses; the whole snapshot would be lost for one character. Such an
// escape becomes U+FFFD, as ill-formed bytes do elsewhere.
std::string repair_surrogate_escapes(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    std::size_t i = 0;
    while (i < json.size()) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        if (json[i + 1] != 'u') {
            out.append(json.substr(i, 2)); // any other escape, \\ included
            i += 2;
            continue;
        }
        const int unit = hex_value(json, i + 2);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 12 <= json.size() &&
            json.substr(i + 6, 2) == "\\u") {
            const int low = hex_value(json, i + 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(json.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\ufffd";
            i += 6;
            continue;
        }
        // The four digits are copied by the following turns as ordinary characters.
        out.append(json.substr(i, 2));
        i += 2;
    }
    return out;
}

} // namespace

std::optional<State> parse_state(std::string_view json) {
    const std::string repaired = repair_surrogate_escapes(json);
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    nlohmann::json parsed = nlohmann::json::parse(repaired, nullptr, false);
    if (parsed.is_discarded() || parsed.is_null())
        return std::nullopt;
    State state;
    // Valid JSON of another kind, such as a number or an array, gives a state of defaults rather
    // than nothing.
    if (!parsed.is_object())
        return state;
    state.playing = flag(parsed, "isPlaying");
    state.loading = flag(parsed, "isLoading");
    state.buffering = flag(parsed, "isBuffering");
    state.muted = flag(parsed, "isMuted");
    if (auto it = parsed.find("volume"); it != parsed.end() && it->is_number()) {
        const double volume = it->get<double>();
        if (std::isfinite(volume))
            state.volume = std::clamp(volume, 0.0, 1.0);
    }
    if (auto it = parsed.find("nowPlaying"); it != parsed.end() && it->is_object()) {
        Track track{text(*it, "title"), text(*it, "artist"), text(*it, "album"),
                    text(*it, "artUrl")};
        // A refused address costs only the picture; the track keeps its texts.
        if (!web_address(track.art_url))
            track.art_url.clear();
        state.track = std::move(track);
    }
    return state;
}

Playback playback(const State& state) {
    return state.playing || state.loading ? Playback::playing : Playback::stopped;
}

double audible_volume(const State& state) {
    return state.muted ? 0.0 : state.volume;
}

Changes changes(const State& before, const State& after) {
    // Moving the slider from 0.4 to 0.6 while muted is no volume change, as both states are heard
    // as 0.
    return {before.track != after.track, playback(before) != playback(after),
            audible_volume(before) != audible_volume(after)};
}

std::optional<std::string> word_for(Request request, const State& state) {
    if (state.loading)
        return std::nullopt;
    bool wanted_playing = false;
    switch (request) {
    case Request::play_pause:
        return std::string(toggle_play_word);
    case Request::play:
        wanted_playing = true;
        break;
    case Request::pause:
    case Request::stop:
        wanted_playing = false;
        break;
    }
    // The only word is a toggle, so sending it to a player already in the wanted state would do
    // the opposite.
    if (state.playing == wanted_playing)
        return std::nullopt;
    return std::string(toggle_play_word);
}

std::optional<std::string> volume_word(double requested) {
    if (std::isnan(requested))
        return std::nullopt;
    // Adding 0.0 turns a negative zero into the zero the page reads.
    const double volume = std::round(std::clamp(requested, 0.0, 1.0) * 10000.0) / 10000.0 + 0.0;
    char digits[32];
    // The fixed format rules out exponents, and without a precision it writes the shortest digits
    // that read back the same: 0.33333 is sent as "setVolume:0.3333" and 1.0 as "setVolume:1".
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, volume, std::chars_format::fixed);
    if (error != std::errc())
        return std::nullopt;
    return "setVolume:" + std::string(digits, end);
}

} // namespace lumra::radio
