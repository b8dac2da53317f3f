// The tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu, served over GDBus.
// All D-Bus callbacks run on the UI thread's main context (the one current when the objects are
// registered), so the handlers of TraySpec are called there too.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include "shell/gtk/dbus/session_bus.hpp"
#include "shell/gtk/display/x11_display.hpp"
#include "shell/gtk/tray/tray_backends.hpp"
#include "shell/gtk/tray/tray_model.hpp"
#include "shell/gtk/tray/tray_popup.hpp"

namespace lumra::shell::gtk {
namespace {

namespace tm = tray_model;

using session_bus::call_timeout_ms;
using session_bus::take_message;

// The handlers outlive no tray: deferred calls hold a weak reference and are dropped once the
// tray is gone.
struct Handlers {
    std::function<void(std::size_t)> on_menu_item;
    std::function<void()> on_double_click;
};

struct Deferred {
    std::weak_ptr<Handlers> handlers;
    std::optional<std::size_t> menu_item; // nothing: a double click
};

gboolean run_deferred(gpointer data) {
    std::unique_ptr<Deferred> d(static_cast<Deferred*>(data));
    if (auto h = d->handlers.lock()) {
        if (d->menu_item) {
            if (h->on_menu_item)
                h->on_menu_item(*d->menu_item);
        } else if (h->on_double_click) {
            h->on_double_click();
        }
    }
    return G_SOURCE_REMOVE;
}

// Menu handlers run after the D-Bus reply has gone out, so "quit" never leaves the caller
// without an answer and the panel closes its menu at once.
void defer(const std::shared_ptr<Handlers>& handlers, std::optional<std::size_t> menu_item) {
    g_idle_add(run_deferred, new Deferred{handlers, menu_item});
}

std::vector<std::string> strings_of(GVariant* as) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, as);
    const char* s = nullptr;
    while (g_variant_iter_next(&iter, "&s", &s))
        out.emplace_back(s);
    return out;
}

guint double_click_ms() {
    gint ms = 400;
    GtkSettings* settings =
        gdk_screen_get_default() != nullptr ? gtk_settings_get_default() : nullptr;
    if (settings != nullptr) {
        g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
    }
    return static_cast<guint>(ms);
}

// Whether a list of dbusmenu ids names the root, the menu as a whole.
bool names_root(GVariant* ids) {
    gsize n = 0;
    const auto* raw =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
    for (gsize i = 0; i < n; ++i) {
        if (raw[i] == 0)
            return true;
    }
    return false;
}

class SniTray;
struct MenuMethod;
const std::array<MenuMethod, 7>& menu_methods();

class SniTray final : public Tray {
    // The menu's table holds the handlers of its methods.
    friend const std::array<MenuMethod, 7>& menu_methods();

public:
    // Registered with the watcher while it runs; the panel serving it shows the item. Known from
    // the watch on the watcher's name: asked on the UI thread (a close of the main window), so
    // it must not wait on the bus.
    bool shown() const override { return m_watcher_present; }

    SniTray(GDBusConnection* bus, const TraySpec& spec)
        : m_bus(Ref<GDBusConnection>::share(bus)), m_items(spec.items),
          m_handlers(std::make_shared<Handlers>(Handlers{spec.on_menu_item, spec.on_double_click})),
          m_double_click_ms(double_click_ms()),
          m_activations(static_cast<std::int64_t>(m_double_click_ms) * 1000) {
        // The menu of our own for a host that opens none at a left click. Placed at the host's
        // point on the screen, which only an X11 display lets a program do.
        if (gdk_screen_get_default() != nullptr && on_x11_display()) {
            m_popup = std::make_unique<TrayPopup>(
                m_items, [handlers = m_handlers](std::size_t index) { defer(handlers, index); });
        }
        m_state.id = spec.id;
        m_state.title = spec.tooltip;
        m_state.tooltip = spec.tooltip;
        m_state.icon = spec.icon;
        // Name the themed icon only when the theme can find it; otherwise panels that prefer
        // names would show a blank, and the pixmap is the picture to use.
        GtkIconTheme* theme =
            gdk_screen_get_default() != nullptr ? gtk_icon_theme_get_default() : nullptr;
        if (!spec.icon.icon_name.empty() && theme != nullptr &&
            gtk_icon_theme_has_icon(theme, spec.icon.icon_name.c_str())) {
            m_state.icon_name = spec.icon.icon_name;
        }
    }

    ~SniTray() override {
        cancel_popup();
        if (m_watch_id != 0)
            g_bus_unwatch_name(m_watch_id);
        if (m_item_reg != 0)
            g_dbus_connection_unregister_object(m_bus.get(), m_item_reg);
        if (m_menu_reg != 0)
            g_dbus_connection_unregister_object(m_bus.get(), m_menu_reg);
    }

    Status start() {
        if (auto s = export_objects(); !s)
            return s;
        if (auto s = own_name(); !s)
            return s;
        if (auto s = register_with_watcher(); !s)
            return s;
        // A watcher that restarts (a panel crash, a shell restart) forgets us; tell the new one.
        m_watcher_present = true;
        m_watch_id = g_bus_watch_name_on_connection(
            m_bus.get(), std::string(tm::watcher_name).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            on_watcher_appeared, on_watcher_vanished, this, nullptr);
        return Status::success();
    }

private:
    Status export_objects() {
        GError* error = nullptr;
        m_item_info.reset(g_dbus_node_info_new_for_xml(tm::item_introspection_xml(), &error));
        if (!m_item_info)
            return Status::failure("item interface: " + take_message(error, "?"));
        m_menu_info.reset(g_dbus_node_info_new_for_xml(tm::menu_introspection_xml(), &error));
        if (!m_menu_info)
            return Status::failure("menu interface: " + take_message(error, "?"));

        static const GDBusInterfaceVTable item_vtable = {
            item_method, item_get_property, nullptr, {}};
        static const GDBusInterfaceVTable menu_vtable = {
            menu_method, menu_get_property, nullptr, {}};
        m_item_reg = g_dbus_connection_register_object(
            m_bus.get(), std::string(tm::item_path).c_str(), m_item_info->interfaces[0],
            &item_vtable, this, nullptr, &error);
        if (m_item_reg == 0)
            return Status::failure("export item: " + take_message(error, "?"));
        m_menu_reg = g_dbus_connection_register_object(
            m_bus.get(), std::string(tm::menu_path).c_str(), m_menu_info->interfaces[0],
            &menu_vtable, this, nullptr, &error);
        if (m_menu_reg == 0)
            return Status::failure("export menu: " + take_message(error, "?"));
        return Status::success();
    }

    Status own_name() {
        static int instance = 0;
        const std::string name = tm::item_bus_name(static_cast<long>(getpid()), ++instance);
        auto owned = session_bus::OwnedName::own(m_bus.get(), name);
        if (!owned)
            return Status::failure(owned.error());
        m_name = std::move(owned.value());
        return Status::success();
    }

    Status register_with_watcher() {
        GError* error = nullptr;
        Variant reply = take_variant(g_dbus_connection_call_sync(
            m_bus.get(), std::string(tm::watcher_name).c_str(),
            std::string(tm::watcher_path).c_str(), std::string(tm::watcher_interface).c_str(),
            "RegisterStatusNotifierItem", g_variant_new("(s)", m_name.name().c_str()), nullptr,
            G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &error));
        if (!reply)
            return Status::failure("register: " + take_message(error, "?"));
        if (const char* owner = watcher_owner())
            m_watcher_owner = owner;
        return Status::success();
    }

    // Returns the unique name of the watcher's owner or nullptr; valid until the next call.
    const char* watcher_owner() {
        Variant reply = session_bus::call_bus(
            m_bus.get(), "GetNameOwner",
            g_variant_new("(s)", std::string(tm::watcher_name).c_str()), G_VARIANT_TYPE("(s)"));
        if (!reply)
            return nullptr;
        const char* owner = nullptr;
        g_variant_get(reply.get(), "(&s)", &owner);
        m_owner_scratch = owner;
        return m_owner_scratch.c_str();
    }

    static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                                    gpointer self_ptr) {
        (void)name;
        auto* self = static_cast<SniTray*>(self_ptr);
        self->m_watcher_present = true;
        if (owner != nullptr && self->m_watcher_owner == owner)
            return;
        self->m_watcher_owner = owner ? owner : "";
        g_dbus_connection_call(
            bus, std::string(tm::watcher_name).c_str(), std::string(tm::watcher_path).c_str(),
            std::string(tm::watcher_interface).c_str(), "RegisterStatusNotifierItem",
            g_variant_new("(s)", self->m_name.name().c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            call_timeout_ms, nullptr, nullptr, nullptr);
    }

    // The panel went away (a crash, a shell restart, the session ending): nothing shows the icon
    // until a watcher comes back, so closing the main window ends the player meanwhile.
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self_ptr) {
        static_cast<SniTray*>(self_ptr)->m_watcher_present = false;
    }

    // --- org.kde.StatusNotifierItem -----------------------------------------------------------

    static void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* params,
                            GDBusMethodInvocation* invocation, gpointer self_ptr) {
        auto* self = static_cast<SniTray*>(self_ptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // ContextMenu, SecondaryActivate and Scroll: nothing to do (a host opens the menu on a
        // right click itself).
        if (g_strcmp0(method, "Activate") != 0)
            return;
        if (self->m_activations.activate(g_get_monotonic_time()) == tm::Activation::double_click) {
            self->cancel_popup();
            defer(self->m_handlers, std::nullopt);
            return;
        }
        // A first click: the menu once the double-click time has passed without a second.
        // Opened at once, its grab of the pointer would swallow the second click.
        if (!self->m_popup)
            return;
        self->cancel_popup();
        g_variant_get(params, "(ii)", &self->m_popup_x, &self->m_popup_y);
        self->m_popup_timer = g_timeout_add(self->m_double_click_ms, on_popup_due, self);
    }

    static gboolean on_popup_due(gpointer self_ptr) {
        auto* self = static_cast<SniTray*>(self_ptr);
        self->m_popup_timer = 0;
        self->m_popup->popup_at(self->m_popup_x, self->m_popup_y, 0, GDK_CURRENT_TIME);
        return G_SOURCE_REMOVE;
    }

    void cancel_popup() {
        if (m_popup_timer != 0)
            g_source_remove(m_popup_timer);
        m_popup_timer = 0;
    }

    // The host shows the menu itself: ours would be a second one, and an Activate that follows
    // at once is the second click of a double click (GNOME's AppIndicator extension).
    void host_menu_opened() {
        cancel_popup();
        m_activations.menu_opened(g_get_monotonic_time());
    }

    static GVariant* item_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* property, GError** error, gpointer self_ptr) {
        auto* self = static_cast<SniTray*>(self_ptr);
        GVariant* value = tm::item_property(self->m_state, property);
        if (value == nullptr) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s",
                        property);
        }
        return value;
    }

    // --- com.canonical.dbusmenu ---------------------------------------------------------------

    // Unknown ids and separators are not clickable; returns whether the id names a menu entry.
    bool known_id(std::int32_t id) const { return id == 0 || tm::item_index(id, m_items.size()); }

    void menu_event(std::int32_t id, const char* event_id) {
        if (id == 0 && g_strcmp0(event_id, "opened") == 0)
            host_menu_opened();
        if (g_strcmp0(event_id, "clicked") != 0)
            return; // opened, closed, hovered
        const auto index = tm::item_index(id, m_items.size());
        if (!index || m_items[*index].id.empty())
            return;
        defer(m_handlers, *index);
    }

    // --- com.canonical.dbusmenu: one row per method and property (menu_methods,
    // menu_properties below), one dispatcher for each

    static void menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* params,
                            GDBusMethodInvocation* invocation, gpointer self_ptr);
    static GVariant* menu_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* property, GError** error, gpointer);

    // An answer naming an id the menu does not have.
    static void unknown_id(GDBusMethodInvocation* invocation, std::int32_t id) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "unknown menu id %d", id);
    }

    static void get_layout(SniTray& tray, GVariant* params, GDBusMethodInvocation* invocation) {
        gint32 parent = 0;
        gint32 depth = 0;
        GVariant* names = nullptr;
        g_variant_get(params, "(ii@as)", &parent, &depth, &names);
        const auto wanted = strings_of(take_variant(names).get());
        GVariant* layout = tm::menu_layout(tray.m_items, parent, depth, wanted);
        if (layout == nullptr)
            return unknown_id(invocation, parent);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u@(ia{sv}av))", 1u, layout));
    }

    static void get_group_properties(SniTray& tray, GVariant* params,
                                     GDBusMethodInvocation* invocation) {
        GVariant* raw_ids = nullptr;
        GVariant* raw_names = nullptr;
        g_variant_get(params, "(@ai@as)", &raw_ids, &raw_names);
        Variant ids = take_variant(raw_ids);
        const auto wanted = strings_of(take_variant(raw_names).get());
        std::vector<std::int32_t> id_list;
        gsize n = 0;
        const auto* raw =
            static_cast<const gint32*>(g_variant_get_fixed_array(ids.get(), &n, sizeof(gint32)));
        id_list.assign(raw, raw + n);
        if (id_list.empty()) { // empty asks for every entry
            for (std::size_t i = 0; i <= tray.m_items.size(); ++i) {
                id_list.push_back(static_cast<std::int32_t>(i));
            }
        }
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        for (std::int32_t id : id_list) {
            GVariant* props = tm::menu_item_properties(tray.m_items, id, wanted);
            if (props != nullptr)
                g_variant_builder_add(&out, "(i@a{sv})", id, props);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    }

    static void get_property(SniTray& tray, GVariant* params, GDBusMethodInvocation* invocation) {
        gint32 id = 0;
        const char* name = nullptr;
        g_variant_get(params, "(i&s)", &id, &name);
        Variant props = take_variant(tm::menu_item_properties(tray.m_items, id, {name}));
        if (!props)
            return unknown_id(invocation, id);
        Variant value = take_variant(g_variant_lookup_value(props.get(), name, nullptr));
        if (!value) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS,
                                                  "menu id %d has no property %s", id, name);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
    }

    static void event(SniTray& tray, GVariant* params, GDBusMethodInvocation* invocation) {
        gint32 id = 0;
        const char* event_id = nullptr;
        g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
        if (!tray.known_id(id))
            return unknown_id(invocation, id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        tray.menu_event(id, event_id);
    }

    static void event_group(SniTray& tray, GVariant* params, GDBusMethodInvocation* invocation) {
        Variant events = take_variant(g_variant_get_child_value(params, 0));
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::vector<std::pair<std::int32_t, std::string>> accepted;
        const gsize count = g_variant_n_children(events.get());
        gsize failed = 0;
        for (gsize i = 0; i < count; ++i) {
            gint32 id = 0;
            const char* event_id = nullptr;
            g_variant_get_child(events.get(), i, "(i&svu)", &id, &event_id, nullptr, nullptr);
            if (tray.known_id(id)) {
                accepted.emplace_back(id, event_id);
            } else {
                g_variant_builder_add(&errors, "i", id);
                ++failed;
            }
        }
        if (count > 0 && failed == count) {
            g_variant_builder_clear(&errors);
            g_dbus_method_invocation_return_error(
                invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "none of the menu ids exist");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        for (const auto& [id, event_id] : accepted)
            tray.menu_event(id, event_id.c_str());
    }

    static void about_to_show(SniTray& tray, GVariant* params, GDBusMethodInvocation* invocation) {
        gint32 id = 0;
        g_variant_get(params, "(i)", &id);
        if (!tray.known_id(id))
            return unknown_id(invocation, id);
        // The menu never changes, so a panel's copy is always current.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        if (id == 0)
            tray.host_menu_opened();
    }

    static void about_to_show_group(SniTray& tray, GVariant* params,
                                    GDBusMethodInvocation* invocation) {
        Variant ids = take_variant(g_variant_get_child_value(params, 0));
        GVariantBuilder updates;
        GVariantBuilder errors;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gsize n = 0;
        const auto* raw =
            static_cast<const gint32*>(g_variant_get_fixed_array(ids.get(), &n, sizeof(gint32)));
        for (gsize i = 0; i < n; ++i) {
            if (!tray.known_id(raw[i]))
                g_variant_builder_add(&errors, "i", raw[i]);
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(aiai)", &updates, &errors));
        if (names_root(ids.get()))
            tray.host_menu_opened();
    }

    Ref<GDBusConnection> m_bus;
    std::vector<TrayMenuItem> m_items;
    std::shared_ptr<Handlers> m_handlers;
    tm::ItemState m_state;
    guint m_double_click_ms;
    tm::Activations m_activations;
    std::unique_ptr<TrayPopup> m_popup;
    guint m_popup_timer = 0;
    gint32 m_popup_x = 0;
    gint32 m_popup_y = 0;
    NodeInfo m_item_info;
    NodeInfo m_menu_info;
    guint m_item_reg = 0;
    guint m_menu_reg = 0;
    guint m_watch_id = 0;
    session_bus::OwnedName m_name;
    std::string m_watcher_owner;
    std::string m_owner_scratch;
    bool m_watcher_present = false;
};

// The menu's methods and properties, by the names a host asks for; the introspection text
// (tray_model) declares exactly these.
struct MenuMethod {
    std::string_view name;
    void (*answer)(SniTray&, GVariant* params, GDBusMethodInvocation*);
};
struct MenuProperty {
    std::string_view name;
    GVariant* (*value)();
};

const std::array<MenuMethod, 7>& menu_methods() {
    static const std::array<MenuMethod, 7> rows{{
        {"GetLayout", SniTray::get_layout},
        {"GetGroupProperties", SniTray::get_group_properties},
        {"GetProperty", SniTray::get_property},
        {"Event", SniTray::event},
        {"EventGroup", SniTray::event_group},
        {"AboutToShow", SniTray::about_to_show},
        {"AboutToShowGroup", SniTray::about_to_show_group},
    }};
    return rows;
}

const std::array<MenuProperty, 4>& menu_properties() {
    static const std::array<MenuProperty, 4> rows{{
        {"Version", [] { return g_variant_new_uint32(tray_model::menu_protocol_version); }},
        {"TextDirection", [] { return g_variant_new_string("ltr"); }},
        {"Status", [] { return g_variant_new_string("normal"); }},
        {"IconThemePath", [] { return g_variant_new_strv(nullptr, 0); }},
    }};
    return rows;
}

// GDBus checks the arguments against the introspection text before this is called.
void SniTray::menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                          gpointer self_ptr) {
    for (const MenuMethod& row : menu_methods()) {
        if (row.name == method) {
            row.answer(*static_cast<SniTray*>(self_ptr), params, invocation);
            return;
        }
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
}

GVariant* SniTray::menu_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError** error, gpointer) {
    for (const MenuProperty& row : menu_properties()) {
        if (row.name == property)
            return row.value();
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

} // namespace

std::vector<std::string_view> dbusmenu_method_names() {
    std::vector<std::string_view> names;
    for (const MenuMethod& row : menu_methods())
        names.push_back(row.name);
    return names;
}

std::vector<std::string_view> dbusmenu_property_names() {
    std::vector<std::string_view> names;
    for (const MenuProperty& row : menu_properties())
        names.push_back(row.name);
    return names;
}

bool status_notifier_watcher_present(GDBusConnection* bus) {
    Variant reply = session_bus::call_bus(
        bus, "NameHasOwner", g_variant_new("(s)", std::string(tray_model::watcher_name).c_str()),
        G_VARIANT_TYPE("(b)"));
    if (!reply)
        return false;
    gboolean has_owner = FALSE;
    g_variant_get(reply.get(), "(b)", &has_owner);
    return has_owner;
}

Result<std::unique_ptr<Tray>> create_sni_tray(GDBusConnection* bus, const TraySpec& spec) {
    using R = Result<std::unique_ptr<Tray>>;
    if (auto argb = tray_model::argb32_from_rgba(spec.icon); !argb)
        return R::failure(argb.error());
    auto tray = std::make_unique<SniTray>(bus, spec);
    if (auto s = tray->start(); !s)
        return R::failure(s.error());
    return R::success(std::move(tray));
}

} // namespace lumra::shell::gtk
