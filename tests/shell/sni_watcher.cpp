/*
 * Plays the desktop's tray watcher on a bus, so that a tray icon can register without a real
 * panel. export_watcher() puts the object on the bus and then claims the well-known name. Item
 * registrations go from on_method() into the caller's WatcherRecord, and on_get_property() lists
 * them from there. The record is passed as a bare pointer, so it must outlive the exported object;
 * its list is guarded by a mutex.
 */
#include "sni_watcher.hpp"

namespace lumra::test {
namespace {

// GDBus checks calls against this description before the handlers run, so on_method() can rely on
// a single string argument.
constexpr const char* watcher_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

void on_method(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
               gpointer data) {
    auto* record = static_cast<WatcherRecord*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const char* service = nullptr;
        g_variant_get(params, "(&s)", &service);
        // The sender can be null on a connection without a message bus, hence the empty fallback.
        Registration r{service, sender ? sender : ""};
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(bus, nullptr, path, iface, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", service), nullptr);
        // The callback runs before the item is stored, so all() does not list it yet; the move has
        // to come last.
        if (record->on_register)
            record->on_register(r);
        record->add(std::move(r));
        return;
    }
    // Host registrations are accepted but not recorded. They still need an answer, or the caller
    // would wait until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError** error, gpointer data) {
    auto* record = static_cast<WatcherRecord*>(data);
    if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_STRING_ARRAY);
        for (const auto& r : record->all())
            g_variant_builder_add(&b, "s", r.service.c_str());
        return g_variant_builder_end(&b);
    }
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
        // Reports a host at all times, so items see a tray that is ready to show them.
        return g_variant_new_boolean(TRUE);
    }
    if (g_strcmp0(property, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    // GDBus requires the error to be set when a getter returns null.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", property);
    return nullptr;
}

} // namespace

void WatcherRecord::add(Registration r) {
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(r));
}

// Returns a copy made under the lock, so callers can loop over it while new items arrive.
std::vector<Registration> WatcherRecord::all() const {
    std::lock_guard lock(m_mutex);
    return m_items;
}

// Returns the object's registration id, or 0 with the error set. The object is exported before the
// name is requested, so a client that sees the name appear can call it at once.
guint export_watcher(GDBusConnection* bus, WatcherRecord* record, GError** error) {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    const guint id = g_dbus_connection_register_object(
        bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, record, nullptr, error);
    if (id == 0)
        return 0;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
    if (reply == nullptr) {
        // Failure after the export takes the object down again, here and below.
        g_dbus_connection_unregister_object(bus, id);
        return 0;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // 1 means this connection now owns the name. Flag 4 in the request rules out waiting in a
    // queue, so a name held by another connection is a failure.
    if (result != 1) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_EXISTS, "watcher name is taken");
        g_dbus_connection_unregister_object(bus, id);
        return 0;
    }
    return id;
}

} // namespace lumra::test
