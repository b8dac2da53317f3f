#include "shell/gtk/backend.hpp"

#include <condition_variable>
#include <mutex>

#include "core/fetch_json.hpp"
#include "core/mini_player.hpp"
#include "core/navigation.hpp"
#include "shell/window_icon.hpp"

namespace lumra::shell::gtk {
namespace {

GThread* ui_thread = nullptr;

gboolean run_job(gpointer data) {
    auto* job = static_cast<std::function<void()>*>(data);
    (*job)();
    delete job;
    return G_SOURCE_REMOVE;
}

std::string not_found(std::string_view label) {
    return "window not found: " + std::string(label);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* backend = static_cast<Backend*>(data);
    for (const auto& [label, entry] : backend->windows()) {
        if (GTK_WIDGET(entry.window) == widget && entry.close_handler) {
            auto handler = entry.close_handler; // the handler may touch the map
            return handler() ? TRUE : FALSE;
        }
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    auto* backend = static_cast<Backend*>(data);
    for (const auto& [label, entry] : backend->windows()) {
        if (GTK_WIDGET(entry.window) == widget) {
            const_cast<WindowEntry&>(entry).iconified =
                (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        }
    }
    backend->visibility_changed();
    return FALSE;
}

// Shown or hidden by anyone (the close handler, the page, the mini player procedures).
// A window being destroyed is hidden first; its removal from the map reports it once.
void on_visible_changed(GObject* window, GParamSpec*, gpointer data) {
    if (!gtk_widget_in_destruction(GTK_WIDGET(window)))
        static_cast<Backend*>(data)->visibility_changed();
}

// The page is never zoomed: the keyboard shortcuts and Ctrl+wheel are swallowed.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
    if ((event->state & GDK_CONTROL_MASK) == 0)
        return FALSE;
    switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* backend = static_cast<Backend*>(data);
    if (WindowEntry* entry = backend->find_by_view(WEBKIT_WEB_VIEW(widget));
        entry != nullptr && event->type == GDK_BUTTON_PRESS) {
        entry->press_button = event->button;
        entry->press_root_x = event->x_root;
        entry->press_root_y = event->y_root;
        entry->press_time = event->time;
    }
    return FALSE;
}

// The page never gets a second web view, and the engine's new-window requests open nothing:
// they do not say which frame asks, and a frame of another site (the station's schedule)
// may ask. The page's own window.open and target=_blank links reach the opener through the
// host's script instead.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && navigation::frame_may_load(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

// Second line of the navigation lock: a top-frame load that is not the page (one that got
// past the policy decision as a frame address) is stopped and the page is loaded again.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* backend = static_cast<Backend*>(data);
    // A new document starts with no listeners; the old one's went with it.
    if (event == WEBKIT_LOAD_COMMITTED)
        if (WindowEntry* entry = backend->find_by_view(view))
            entry->listening.clear();
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || navigation::is_page_address(uri))
        return;
    if (WindowEntry* entry = backend->find_by_view(view)) {
        webkit_web_view_stop_loading(view);
        webkit_web_view_load_uri(view, entry->url.c_str());
    }
}

void set_window_icon(GtkWindow* window) {
    auto png = window_icon_png();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
            gtk_window_set_icon(window, icon);
        }
    }
    g_object_unref(loader);
}

void on_destroy(GtkWidget* widget, gpointer data) {
    static_cast<Backend*>(data)->forget_window(GTK_WINDOW(widget));
}

} // namespace

void run_on_ui(std::function<void()> job) {
    if (ui_thread == nullptr || g_thread_self() == ui_thread) {
        job();
        return;
    }
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    post_to_ui([&] {
        job();
        std::lock_guard lock(mutex);
        done = true;
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    done_cv.wait(lock, [&] { return done; });
}

void post_to_ui(std::function<void()> job) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job,
                               new std::function<void()>(std::move(job)), nullptr);
}

Backend::Backend(GtkApplication* app, const std::optional<WebProfile>& profile) : m_app(app) {
    ui_thread = g_thread_self();
    // Both sets are fixed lists: a clash is a programming error caught by any start.
    if (Status added = commands::add_host_commands(m_table, *this); !added)
        g_error("%s", added.error().c_str());
    if (Status added = add_facility_operations(m_table, *this); !added)
        g_error("%s", added.error().c_str());
    auto manager = Ref<WebKitWebsiteDataManager>::adopt(
        profile ? webkit_website_data_manager_new("base-data-directory", profile->data_dir.c_str(),
                                                  "base-cache-directory",
                                                  profile->cache_dir.c_str(), nullptr)
                : webkit_website_data_manager_new_ephemeral());
    m_context = Ref<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));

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

    register_page_scheme(m_context.get());
    register_ipc_scheme(m_context.get(), *this);
}

Backend::~Backend() = default;

WindowEntry* Backend::find(std::string_view label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : &it->second;
}

WindowEntry* Backend::find_by_view(WebKitWebView* view) {
    for (auto& [label, entry] : m_windows)
        if (entry.view == view)
            return &entry;
    return nullptr;
}

void Backend::forget_window(GtkWindow* window) {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second.window == window) {
            if (it->second.parking != nullptr) {
                gtk_widget_destroy(it->second.parking);
                g_object_unref(it->second.parking);
            }
            m_windows.erase(it);
            visibility_changed();
            return;
        }
    }
}

commands::WindowVisibility Backend::window_visibility() const {
    commands::WindowVisibility visibility;
    for (const auto& [label, entry] : m_windows) {
        // A hidden window's page lives on in its parking window, which the listener never sees.
        visibility.emplace(label,
                           gtk_widget_get_visible(GTK_WIDGET(entry.window)) && !entry.iconified);
    }
    return visibility;
}

void Backend::visibility_changed() {
    commands::WindowVisibility now = window_visibility();
    if (m_sent_visibility == now)
        return;
    m_sent_visibility = now;
    emit(commands::window_visibility_event, commands::visibility_json(now));
}

bool Backend::exists(std::string_view label) const {
    bool found = false;
    run_on_ui([&] { found = m_windows.find(label) != m_windows.end(); });
    return found;
}

Status Backend::create(const identity::WindowDefinition& definition) {
    Status result = Status::success();
    run_on_ui([&] {
        if (find(definition.label) != nullptr) {
            result = Status::failure("a window with label `" + std::string(definition.label) +
                                     "` already exists");
            return;
        }
        auto* content = webkit_user_content_manager_new();
        auto script_text = injected_script(definition.label);
        auto* script =
            webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        attach_post_channel(*this, content, definition.label);
        // Both windows show the same page, and the main one is hidden while the mini one
        // shows: a view related to an existing one shares its web process (one engine, one
        // copy of the fonts and scripts) and keeps its own scripts and message channel.
        WebKitWebView* related = m_windows.empty() ? nullptr : m_windows.begin()->second.view;
        auto* view = WEBKIT_WEB_VIEW(
            related != nullptr
                ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                               m_settings.get(), "user-content-manager", content, nullptr)
                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings",
                               m_settings.get(), "user-content-manager", content, nullptr));
        g_object_unref(content);

        auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        std::string title(definition.title);
        gtk_window_set_title(window, title.c_str());
        gtk_window_set_role(window, std::string(definition.label).c_str());
        set_window_icon(window);
        gtk_window_set_decorated(window, definition.decorations);
        gtk_window_set_default_size(window, definition.width, definition.height);
        if (definition.min_width > 0 || definition.min_height > 0) {
            GdkGeometry hints{};
            hints.min_width = definition.min_width;
            hints.min_height = definition.min_height;
            gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        if (!definition.resizable) {
            // A fixed-size window takes its content's requested size.
            gtk_widget_set_size_request(GTK_WIDGET(view), definition.width, definition.height);
        }
        gtk_window_set_resizable(window, definition.resizable);
        // Natively on Wayland the compositor ignores keep-above, the taskbar and pager hints and
        // the centring below (display.cpp says so once).
        gtk_window_set_keep_above(window, definition.always_on_top);
        gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
        gtk_window_set_skip_pager_hint(window, definition.skip_taskbar);
        gtk_window_set_accept_focus(window, TRUE);
        if (definition.centered)
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        if (definition.transparent) {
            GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
                gtk_widget_set_visual(GTK_WIDGET(window), visual);
            }
            gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }

        // Files dropped on the window never reach the page or navigate it.
        gtk_drag_dest_unset(GTK_WIDGET(view));

        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_window_set_application(window, m_app);

        WindowEntry entry;
        entry.label = std::string(definition.label);
        entry.url = std::string(definition.url);
        entry.window = window;
        entry.view = view;
        entry.fixed_size = !definition.resizable;
        m_windows.emplace(entry.label, std::move(entry));

        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
        g_signal_connect(window, "notify::visible", G_CALLBACK(on_visible_changed), this);
        g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
        g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), this);
        g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view, "create", G_CALLBACK(on_create), this);
        watch_web_process(*this, view);

        webkit_web_view_load_uri(view, std::string(definition.url).c_str());
        gtk_widget_show(GTK_WIDGET(view));
        if (definition.visible) {
            gtk_widget_show(GTK_WIDGET(window));
            if (definition.focus)
                gtk_window_present(window);
        }
        visibility_changed();
    });
    return result;
}

// A hidden window's page must keep running at full speed: the main page plays, polls and
// feeds the mini player's spectrum on every animation frame while hidden. WebKit stops the
// animation frames and throttles the timers of a page whose view is unmapped, so a hidden
// window's view is parked, at its last size, in a mapped override-redirect window far outside
// the screen until it is shown. (Not a GtkOffscreenWindow: WebKit treats a view there as out
// of any window and holds back starting media.) Natively on Wayland the parking window, a popup
// with no parent, gets no shell role, so the compositor never shows it either.
void Backend::park(WindowEntry& entry) {
    if (entry.page_gone)
        return;
    if (entry.parking != nullptr && gtk_widget_get_parent(GTK_WIDGET(entry.view)) == entry.parking)
        return;
    GtkWidget* view = GTK_WIDGET(entry.view);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(view, &allocation);
    if (entry.parking == nullptr) {
        entry.parking = gtk_window_new(GTK_WINDOW_POPUP);
        g_object_ref_sink(entry.parking);
        gtk_window_set_accept_focus(GTK_WINDOW(entry.parking), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(entry.parking), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(entry.parking), TRUE);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(entry.parking), TRUE);
        gtk_window_move(GTK_WINDOW(entry.parking), -30000, -30000);
    }
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(entry.window), view);
    if (!entry.fixed_size && allocation.width > 1 && allocation.height > 1) {
        gtk_widget_set_size_request(view, allocation.width, allocation.height);
    }
    gtk_container_add(GTK_CONTAINER(entry.parking), view);
    g_object_unref(view);
    gtk_widget_show(entry.parking);
}

void Backend::unpark(WindowEntry& entry) {
    if (entry.page_gone)
        return;
    GtkWidget* view = GTK_WIDGET(entry.view);
    if (entry.parking == nullptr || gtk_widget_get_parent(view) != entry.parking)
        return;
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(entry.parking), view);
    if (!entry.fixed_size)
        gtk_widget_set_size_request(view, -1, -1);
    gtk_container_add(GTK_CONTAINER(entry.window), view);
    g_object_unref(view);
    gtk_widget_hide(entry.parking);
}

Status Backend::show(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (WindowEntry* entry = find(label)) {
            unpark(*entry);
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
        if (WindowEntry* entry = find(label)) {
            if (!gtk_widget_get_visible(GTK_WIDGET(entry->window)))
                return;
            gtk_widget_hide(GTK_WIDGET(entry->window));
            park(*entry);
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

Status Backend::focus(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        WindowEntry* entry = find(label);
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
        if (WindowEntry* entry = find(label))
            entry->close_handler = std::move(handler);
    });
}

void Backend::adopt_store(std::unique_ptr<Store> store) {
    m_store = std::move(store);
}

void Backend::open_mini_player_task() {
    m_pool.post([this] { (void)mini_player::open(*this); });
}

void Backend::quit(int code) {
    m_exit_code = code;
    g_application_quit(G_APPLICATION(m_app));
}

void Backend::on_radio_state(std::function<void(const radio::State&)> listener) {
    m_radio_listener = std::move(listener);
}

void Backend::send_radio_command(std::string_view word) {
    emit("radio-execute", commands::quote(word));
}

void Backend::radio_state_seen(const radio::State& state) {
    // Playing, or on its way to: a page reloaded after its process died picks up again.
    m_main_playing = radio::playback(state) == radio::Playback::playing;
    if (m_radio_listener)
        m_radio_listener(state);
}

void Backend::emit(std::string_view event, std::string_view payload_json) {
    std::string script = "window.__lumraHost_dispatch&&window.__lumraHost_dispatch(";
    script += commands::quote(event);
    script += ",";
    script += payload_json;
    script += ")";
    for (auto& [label, entry] : m_windows) {
        if (entry.page_gone || entry.listening.find(event) == entry.listening.end())
            continue;
        webkit_web_view_evaluate_javascript(entry.view, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

void Backend::listener_added(std::string_view window, std::string_view event) {
    if (WindowEntry* entry = find(window))
        ++entry->listening[std::string(event)];
    resume_playback_if_due(window, event);
}

void Backend::listener_removed(std::string_view window, std::string_view event) {
    WindowEntry* entry = find(window);
    if (entry == nullptr)
        return;
    auto it = entry->listening.find(event);
    // A page that lets go of more than it took is only ever at zero.
    if (it != entry->listening.end() && --it->second <= 0)
        entry->listening.erase(it);
}

Status Backend::broadcast(std::string_view event, std::string_view payload_json) {
    run_on_ui([&] { emit(event, payload_json); });
    return Status::success();
}

Result<std::string> Backend::fetch_json(std::string_view url) {
    return lumra::fetch_json(url);
}

Status Backend::create_mini() {
    return create(identity::mini_window);
}

Status Backend::close(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (WindowEntry* entry = find(label)) {
            // Nothing intercepts this close: the window and its page go away.
            gtk_widget_destroy(GTK_WIDGET(entry->window));
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

} // namespace lumra::shell::gtk
