#pragma once
// What the host knows of the player: the main window's radio state snapshots read into a small
// record, and the command words the host may send back. The desktop's media controls are drawn
// from this record; nothing here knows how they are published.
#include <optional>
#include <string>
#include <string_view>

namespace lumra::radio {

struct Track {
    std::string title;
    std::string artist;
    std::string album;
    std::string art_url; // empty unless an http or https address
    bool operator==(const Track&) const = default;
};

struct State {
    bool playing = false;
    bool loading = false; // a start is on its way: the next toggle would start anew
    bool buffering = false;
    double volume = 0.7; // the slider's value, 0 to 1
    bool muted = false;
    std::optional<Track> track;
    bool operator==(const State&) const = default;
};

// The snapshot text as the page sends it. Nothing for text that is not JSON or is the JSON
// null (the page drops those too); a member that is absent or of another type takes its
// default, as the mini window reads it. Texts are valid UTF-8 without NUL and of bounded
// length, so they can go anywhere a C string goes.
std::optional<State> parse_state(std::string_view json);

enum class Playback { stopped, playing };

// A start on its way counts as playing: the listener asked for sound and it is coming.
Playback playback(const State& state);
// What the listener hears: nothing while muted.
double audible_volume(const State& state);

// What a desktop shows that differs between two states.
struct Changes {
    bool track = false;
    bool playback = false;
    bool volume = false;
    bool any() const { return track || playback || volume; }
};
Changes changes(const State& before, const State& after);

inline constexpr std::string_view toggle_play_word = "togglePlay";
// The event that carries such words to the main window's player.
inline constexpr std::string_view command_event = "radio-execute";
// The event that tells the main window's player a waiting reconnect should try now; its payload
// names the sign, "network" or "wake".
inline constexpr std::string_view network_restored_event = "network-restored";

enum class Request { play_pause, play, pause, stop };

// The word that carries out `request` in the player as it is now, if anything needs doing.
// The page only knows "togglePlay", which during a start would start again rather than stop,
// so nothing is sent while a start is on its way (the mini player's button is disabled then).
std::optional<std::string> word_for(Request request, const State& state);

// The word that sets the volume to `requested`, clamped to 0..1 and rounded to four places.
// Nothing for NaN: it names no volume at all.
std::optional<std::string> volume_word(double requested);

} // namespace lumra::radio
