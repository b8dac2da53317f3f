// A window as the page needs it: one web view in a frameless GTK window, and the signal
// handlers that keep the view on the page, unzoomed, and its window's state known.
#include "core/navigation.hpp"
#include "shell/gtk/backend/backend_private.hpp"
#include "shell/window_icon.hpp"

namespace lumra::shell::gtk {
namespace {

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    return static_cast<Backend::Native*>(data)->close_requested(GTK_WINDOW(widget)) ? TRUE : FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    static_cast<Backend::Native*>(data)->iconified_changed(
        GTK_WINDOW(widget), (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    return FALSE;
}

// Shown or hidden by anyone (the close handler, the page, the mini player procedures).
// A window being destroyed is hidden first; its removal from the map reports it once.
void on_visible_changed(GObject* window, GParamSpec*, gpointer data) {
    if (!gtk_widget_in_destruction(GTK_WIDGET(window)))
        static_cast<Backend::Native*>(data)->visibility_changed();
}

// The desktop's focus moved to or from the window (a click, Alt+Tab, a hide or a minimize).
void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
    if (!gtk_widget_in_destruction(GTK_WIDGET(window)))
        static_cast<Backend::Native*>(data)->focus_changed();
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
    if (event->type == GDK_BUTTON_PRESS) {
        static_cast<Backend::Native*>(data)->pointer_pressed(
            WEBKIT_WEB_VIEW(widget), {event->button, event->x_root, event->y_root, event->time});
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

// The Content-Disposition of a response, empty without one.
std::string_view disposition_of(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* value =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return value != nullptr ? std::string_view(value) : std::string_view();
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const WindowEntry* entry = static_cast<Backend::Native*>(data)->find_by_view(view);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool reload =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
        if (uri != nullptr && entry != nullptr && entry->top.admits(uri, reload)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // Left to the engine, an attachment or a type it cannot show became a download.
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(response_decision);
        const char* uri = webkit_uri_response_get_uri(response);
        const bool shown =
            uri != nullptr &&
            (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)
                 ? navigation::TopDocument::may_show(uri)
                 : navigation::frame_may_show(
                       disposition_of(response),
                       webkit_response_policy_decision_is_mime_type_supported(response_decision)));
        if (shown) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// A top-frame load that fails (a station address that does not answer) leaves the page as it
// is: left to the engine, its error page took the page's place and playback stopped.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
    return TRUE;
}

// Second line of the navigation lock: a top-frame document that is not the page (one that
// got past the decisions above, such as an about: address) is replaced by the page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* native = static_cast<Backend::Native*>(data);
    native->document_committed(view);
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || navigation::is_page_address(uri))
        return;
    native->restore_page(view);
}

// A frame that sets top.location to the page with another fragment moves the top document
// within itself, past every navigation decision: the address the window was loaded with is
// put back, without a navigation (the page reads its route once, at load).
void on_uri_changed(GObject* object, GParamSpec*, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(object);
    const WindowEntry* entry = static_cast<Backend::Native*>(data)->find_by_view(view);
    const char* uri = webkit_web_view_get_uri(view);
    if (entry == nullptr || uri == nullptr || !navigation::strayed(uri, entry->url))
        return;
    static constexpr std::string_view body = "history.replaceState(history.state, '', url);";
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "url", "s", entry->url.c_str());
    Variant arguments = take_variant(g_variant_dict_end(&dict));
    webkit_web_view_call_async_javascript_function(
        view, body.data(), static_cast<gssize>(body.size()), arguments.get(), nullptr, nullptr,
        nullptr, nullptr, nullptr);
}

void set_window_icon(GtkWindow* window) {
    auto png = window_icon_png();
    auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
            gtk_window_set_icon(window, icon);
        }
    }
}

// The document's own background (the page's --bg-main, #0E0A14): until the page draws its first
// frame, the window and its view show this instead of the toolkit's grey or the engine's white.
constexpr GdkRGBA kPageBackground{0x0E / 255.0, 0x0A / 255.0, 0x14 / 255.0, 1.0};
constexpr const char* kPageBackgroundStyle = "window { background-color: #0E0A14; }";

void start_in_page_background(GtkWindow* window, WebKitWebView* view) {
    webkit_web_view_set_background_color(view, &kPageBackground);
    auto style = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(style.get(), kPageBackgroundStyle, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(style.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void on_destroy(GtkWidget* widget, gpointer data) {
    static_cast<Backend::Native*>(data)->forget_window(GTK_WINDOW(widget));
}

} // namespace

void Backend::Native::load_page(WindowEntry& entry) {
    entry.top.host_loads(entry.url);
    webkit_web_view_load_uri(entry.view, entry.url.c_str());
}

void Backend::Native::restore_page(WebKitWebView* view) {
    if (WindowEntry* entry = entry_by_view(view))
        load_page(*entry);
}

Status Backend::Native::create(const identity::WindowDefinition& definition,
                               const std::function<void(GtkWindow*)>& before_shown) {
    if (find(definition.label) != nullptr) {
        return Status::failure("a window with label `" + std::string(definition.label) +
                               "` already exists");
    }
    auto content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto script_text = injected_script(definition.label);
    Owned<WebKitUserScript> script(
        webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    attach_post_channel(*this, content.get(), definition.label);
    // Both windows show the same page, and the main one is hidden while the mini one
    // shows: a view related to an existing one shares its web process (one engine, one
    // copy of the fonts and scripts) and keeps its own scripts and message channel.
    WebKitWebView* related = m_windows.empty() ? nullptr : m_windows.begin()->second.view;
    // The view is born floating and the window's container takes it below; the view keeps
    // its own reference of the content manager.
    auto* view = WEBKIT_WEB_VIEW(
        related != nullptr
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                           m_settings.get(), "user-content-manager", content.get(), nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings",
                           m_settings.get(), "user-content-manager", content.get(), nullptr));

    // GTK keeps every toplevel until it is destroyed (Backend::close).
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    std::string title(definition.title);
    gtk_window_set_title(window, title.c_str());
    gtk_window_set_role(window, std::string(definition.label).c_str());
    set_window_icon(window);
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_default_size(window, definition.width, definition.height);
    if (!definition.resizable) {
        // A fixed-size window takes its content's requested size.
        gtk_widget_set_size_request(GTK_WIDGET(view), definition.width, definition.height);
    } else if (definition.min_width > 0 || definition.min_height > 0) {
        // The minimum is the page's, asked of the view: GTK adds the shadow's margins to it in
        // the window manager's hints, where a minimum set on the window would count them.
        gtk_widget_set_size_request(GTK_WIDGET(view), definition.min_width, definition.min_height);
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
    } else {
        start_in_page_background(window, view);
    }

    if (definition.shadow && !definition.decorations)
        add_window_shadow(window);

    // Files dropped on the window never reach the page or navigate it.
    gtk_drag_dest_unset(GTK_WIDGET(view));

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_window_set_application(window, m_app);

    WindowEntry entry;
    entry.kind = definition.kind;
    entry.label = std::string(definition.label);
    entry.url = std::string(definition.url);
    entry.window = window;
    entry.view = view;
    entry.fixed_size = !definition.resizable;
    gtk_widget_get_size_request(GTK_WIDGET(view), &entry.min_width, &entry.min_height);
    m_windows.emplace(entry.label, std::move(entry));

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window, "notify::visible", G_CALLBACK(on_visible_changed), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    hold_engine_defaults(view);
    watch_web_process(*this, view);

    load_page(m_windows.find(definition.label)->second);
    gtk_widget_show(GTK_WIDGET(view));
    if (before_shown)
        before_shown(window);
    if (definition.visible) {
        gtk_widget_show(GTK_WIDGET(window));
        if (definition.focus)
            gtk_window_present(window);
    }
    visibility_changed();
    return Status::success();
}

} // namespace lumra::shell::gtk
