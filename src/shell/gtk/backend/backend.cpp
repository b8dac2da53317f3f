// The backend's state (the windows by label, the web profile, the command table) and the
// window operations the core asks for by label.
#include "shell/gtk/backend/backend_private.hpp"

#include "core/fetch_picture.hpp"
#include "core/mini_player.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/web/host_scripts.hpp"

namespace lumra::shell::gtk {
namespace {

// The first entry that matches, as const as the map it is found in.
template <typename Map, typename Match> auto* entry_where(Map& windows, Match match) {
    using Pointer = decltype(&windows.begin()->second);
    for (auto& [label, entry] : windows)
        if (match(entry))
            return static_cast<Pointer>(&entry);
    return static_cast<Pointer>(nullptr);
}

std::string not_found(std::string_view label) {
    return "window not found: " + std::string(label);
}

} // namespace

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
    auto manager = Ref<WebKitWebsiteDataManager>::adopt(
        profile ? webkit_website_data_manager_new("base-data-directory", profile->data_dir.c_str(),
                                                  "base-cache-directory",
                                                  profile->cache_dir.c_str(), nullptr)
                : webkit_website_data_manager_new_ephemeral());
    // The engine lets go of memory only past a share of this limit, which by default is the
    // machine's whole memory, so a page that plays all day never did; the network process
    // keeps the default (docs/performance.md, "The player against the floor", has the soaks).
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 100);
    m_context = Ref<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                     "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    // The network process keeps a copy of each response it may cache, up to an eighth of the
    // cache; with the default gigabyte the never-ending stream's copy grew for hours. This model's
    // smaller cache drops it early and still keeps the station's pictures.
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

    m_settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(m_settings.get(), TRUE);
    // A real GPU keeps the engine's default policy.
    if (!gpu_rendering_available()) {
        webkit_settings_set_hardware_acceleration_policy(m_settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
#ifdef LUMRA_TEST_HOOKS
    if (const char* policy = g_getenv("LUMRA_TEST_ACCELERATION")) {
        if (g_strcmp0(policy, "always") == 0)
            webkit_settings_set_hardware_acceleration_policy(
                m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        else if (g_strcmp0(policy, "never") == 0)
            webkit_settings_set_hardware_acceleration_policy(
                m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
#endif

    refuse_downloads(m_context.get());
    register_page_scheme(m_context.get());
    register_ipc_scheme(m_context.get(), *this);
}

Backend::Native::~Native() = default;

// --- The core's requests, carried out on the state below (UI thread unless noted)

bool Backend::exists(std::string_view label) const {
    bool found = false;
    run_on_ui([&] { found = m_native->find(label) != nullptr; });
    return found;
}

Status Backend::create(const identity::WindowDefinition& definition) {
    Status result = Status::success();
    run_on_ui([&] {
        Native& native = *m_native;
        if (definition.label != mini_player::label) {
            result = native.create(definition);
            return;
        }
        if (!native.m_mini_place_tried) {
            native.m_mini_place_tried = true;
            if (auto folder = app_data_dir()) {
                native.m_mini_place = std::make_unique<MiniPlaceKeeper>(
                    folder.value() / std::string(mini_place::file_name));
            }
        }
        // Where the listener left it; the first time where the window manager places it.
        result = native.create(definition, [&native](GtkWindow* window) {
            if (native.m_mini_place)
                native.m_mini_place->place_and_follow(window);
        });
    });
    return result;
}

Status Backend::show(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (WindowEntry* entry = m_native->entry(label)) {
            m_native->unpark(*entry);
            gtk_widget_show(GTK_WIDGET(entry->window));
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

Status Backend::hide(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (WindowEntry* entry = m_native->entry(label)) {
            if (!gtk_widget_get_visible(GTK_WIDGET(entry->window)))
                return;
            gtk_widget_hide(GTK_WIDGET(entry->window));
            m_native->park(*entry);
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

Status Backend::focus(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        const WindowEntry* entry = m_native->find(label);
        if (entry == nullptr) {
            result = Status::failure(not_found(label));
            return;
        }
        // Presenting a minimized window would restore it; a minimized window stays as it is.
        if (entry->iconified)
            return;
        gtk_window_present_with_time(entry->window, gtk_get_current_event_time());
    });
    return result;
}

Status Backend::show_and_focus(std::string_view label) {
    if (Status shown = show(label); !shown)
        return shown;
    return focus(label);
}

void Backend::on_close_request(std::string_view label, std::function<bool()> handler) {
    run_on_ui([&] {
        if (WindowEntry* entry = m_native->entry(label))
            entry->close_handler = std::move(handler);
    });
}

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

void Backend::Native::fetch_cover(std::string address,
                                  std::function<void(std::string picture)> done) {
    // The cover comes from the network, so it is fetched off the UI thread.
    m_pool.post([address = std::move(address), done = std::move(done)]() mutable {
        auto picture = fetch_picture(address);
        std::string bytes = picture ? std::move(picture.value()) : std::string();
        post_to_ui([done = std::move(done), bytes = std::move(bytes)] { done(bytes); });
    });
}

void Backend::Native::radio_state(const radio::State& state) {
    // Playing, or on its way to: a page reloaded after its process died picks up again.
    m_main_playing = radio::playback(state) == radio::Playback::playing;
}

void Backend::emit(std::string_view event, std::string_view payload_json) {
    m_native->emit(event, payload_json);
}

Status Backend::close(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (const WindowEntry* entry = m_native->find(label)) {
            // Nothing intercepts this close: the window and its page go away.
            gtk_widget_destroy(GTK_WIDGET(entry->window));
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

// --- The windows' state (UI thread)

WindowEntry* Backend::Native::entry(std::string_view label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : &it->second;
}

const WindowEntry* Backend::Native::find(std::string_view label) const {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : &it->second;
}

WindowEntry* Backend::Native::entry_by_view(WebKitWebView* view) {
    return entry_where(m_windows, [view](const WindowEntry& entry) { return entry.view == view; });
}

const WindowEntry* Backend::Native::find_by_view(WebKitWebView* view) const {
    return entry_where(m_windows, [view](const WindowEntry& entry) { return entry.view == view; });
}

WindowEntry* Backend::Native::entry_by_window(GtkWindow* window) {
    return entry_where(m_windows,
                       [window](const WindowEntry& entry) { return entry.window == window; });
}

bool Backend::Native::close_requested(GtkWindow* window) {
    const WindowEntry* entry = entry_by_window(window);
    if (entry == nullptr || !entry->close_handler)
        return false;
    auto handler = entry->close_handler; // the handler may touch the map
    return handler();
}

void Backend::Native::iconified_changed(GtkWindow* window, bool iconified) {
    if (WindowEntry* entry = entry_by_window(window))
        entry->iconified = iconified;
    visibility_changed();
}

void Backend::Native::pointer_pressed(WebKitWebView* view, const PointerPress& press) {
    if (WindowEntry* entry = entry_by_view(view))
        entry->press = press;
}

void Backend::Native::document_committed(WebKitWebView* view) {
    if (WindowEntry* entry = entry_by_view(view)) {
        entry->listening.clear();
        entry->top.committed();
    }
}

void Backend::Native::forget_window(GtkWindow* window) {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second.window == window) {
            // The entry's reference goes with it; destroying drops GTK's own, of the toplevel.
            if (it->second.parking)
                gtk_widget_destroy(it->second.parking.get());
            m_windows.erase(it);
            visibility_changed();
            focus_changed();
            return;
        }
    }
}

commands::WindowVisibility Backend::Native::window_visibility() const {
    commands::WindowVisibility visibility;
    for (const auto& [label, entry] : m_windows) {
        // A hidden window's page lives on in its parking window, which the listener never sees.
        visibility.emplace(label,
                           gtk_widget_get_visible(GTK_WIDGET(entry.window)) && !entry.iconified);
    }
    return visibility;
}

void Backend::Native::visibility_changed() {
    commands::WindowVisibility now = window_visibility();
    if (m_sent_visibility == now)
        return;
    m_sent_visibility = now;
    emit(commands::window_visibility_event, commands::visibility_json(now));
}

commands::WindowFocus Backend::Native::window_focus() const {
    for (const auto& [label, entry] : m_windows) {
        if (gtk_window_is_active(entry.window))
            return label;
    }
    return std::nullopt;
}

void Backend::Native::focus_changed() {
    commands::WindowFocus now = window_focus();
    if (m_sent_focus == now)
        return;
    m_sent_focus = now;
    emit(commands::window_focus_event, commands::focus_json(now));
}

void Backend::Native::emit(std::string_view event, std::string_view payload_json) {
    // One constant function body (renderer/host/emitEvent.ts), the event and its payload as
    // arguments: the engine compiles it once, where a script text per event (the spectrum comes
    // 60 times a second) was compiled and kept each time.
    const std::string_view body = host_scripts::text(host_scripts::emit_event());
    Variant arguments;
    for (auto& [label, entry] : m_windows) {
        if (entry.page_gone || entry.listening.find(event) == entry.listening.end())
            continue;
        if (!arguments) {
            const std::string event_text(event);
            const std::string payload_text(payload_json);
            GVariantDict dict;
            g_variant_dict_init(&dict, nullptr);
            g_variant_dict_insert(&dict, "event", "s", event_text.c_str());
            g_variant_dict_insert(&dict, "payload", "s", payload_text.c_str());
            arguments = take_variant(g_variant_dict_end(&dict));
        }
        webkit_web_view_call_async_javascript_function(
            entry.view, body.data(), static_cast<gssize>(body.size()), arguments.get(), nullptr,
            nullptr, nullptr, nullptr, nullptr);
    }
}

void Backend::Native::listener_added(std::string_view window, std::string_view event) {
    WindowEntry* entry = this->entry(window);
    if (entry == nullptr)
        return;
    ++entry->listening[std::string(event)];
    resume_playback_if_due(*entry, event);
}

void Backend::Native::listener_removed(std::string_view window, std::string_view event) {
    WindowEntry* entry = this->entry(window);
    if (entry == nullptr)
        return;
    auto it = entry->listening.find(event);
    if (it != entry->listening.end() && --it->second <= 0)
        entry->listening.erase(it);
}

} // namespace lumra::shell::gtk
