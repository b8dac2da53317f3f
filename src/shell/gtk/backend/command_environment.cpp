// What the host commands need of the backend: its store, windows, events and the main page's
// news.
#include "core/fetch_json.hpp"
#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {

// Passes requests straight through to the backend's state and keeps only a reference to it; the
// JSON fetch alone touches none of it, so it can run on a worker thread.
void CommandEnvironment::emit(std::string_view event, std::string_view payload_json) {
    m_backend.emit(event, payload_json);
}

Store* CommandEnvironment::store() {
    // Null until adopt_store() has run; the backend keeps ownership.
    return m_backend.native().m_store.get();
}

mini_player::WindowSteps& CommandEnvironment::window_steps() {
    return m_backend.native().m_steps;
}

Result<std::string> CommandEnvironment::fetch_json(std::string_view url) {
    // Unqualified, the name would find this member and recurse.
    return lumra::fetch_json(url);
}

commands::WindowVisibility CommandEnvironment::window_visibility() const {
    return m_backend.native().window_visibility();
}

void CommandEnvironment::radio_state_seen(const radio::State& state) {
    // Native subscribes to this hub too, and so learns whether a reloaded main page should resume
    // playing.
    m_backend.native().m_news.radio_state(state);
}

commands::WindowFocus CommandEnvironment::window_focus() const {
    return m_backend.native().window_focus();
}

void CommandEnvironment::announce_song(song_notice::Notice notice) {
    m_backend.native().m_news.song_announced(std::move(notice));
}

} // namespace lumra::shell::gtk
