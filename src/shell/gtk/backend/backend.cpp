// The backend's state (the windows by label, the web profile, the command table), made once on
// the UI thread, and the core's requests that are not about one window.
#include "shell/gtk/backend/backend_private.hpp"

#include "core/mini_player.hpp"

namespace lumra::shell::gtk {

Backend::Backend(GtkApplication* app, const std::optional<WebProfile>& profile)
    : m_native(std::make_unique<Native>(*this, app, profile)) {}

Backend::~Backend() = default;

Backend::Native::Native(Backend& owner, GtkApplication* app,
                        const std::optional<WebProfile>& profile)
    : m_app(app), m_environment(owner), m_steps(owner) {
    claim_ui_thread();
    // Both sets are fixed lists: a clash is a programming error caught by any start.
    if (Status added = commands::add_host_commands(m_table, m_environment); !added)
        g_error("%s", added.error().c_str());
    if (Status added = add_facility_operations(m_table, owner); !added)
        g_error("%s", added.error().c_str());
    m_context = make_web_context(profile);
    m_settings = make_web_settings();
    refuse_downloads(m_context.get());
    register_page_scheme(m_context.get());
    register_ipc_scheme(m_context.get(), *this);
}

Backend::Native::~Native() = default;

void Backend::adopt_store(std::unique_ptr<Store> store) {
    m_native->m_store = std::move(store);
}

void Backend::open_mini_player_task() {
    post_to_ui([this] { (void)mini_player::open(m_native->m_steps); });
}

void Backend::quit(int code) {
    m_native->m_exit_code = code;
    g_application_quit(G_APPLICATION(m_native->m_app));
}

int Backend::exit_code() const {
    return m_native->m_exit_code;
}

void Backend::send_radio_command(std::string_view word) {
    emit(radio::command_event, commands::quote(word));
}

void Backend::retry_stream_now(std::string_view cause) {
    emit(radio::network_restored_event, commands::quote(cause));
}

news::Hub& Backend::news() {
    return m_native->m_news;
}

void Backend::Native::radio_state(const radio::State& state) {
    // Playing, or on its way to: a page reloaded after its process died picks up again.
    m_main_playing = radio::playback(state) == radio::Playback::playing;
}

} // namespace lumra::shell::gtk
