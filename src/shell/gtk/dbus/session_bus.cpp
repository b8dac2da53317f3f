#include "shell/gtk/dbus/session_bus.hpp"

#include <utility>

namespace lumra::shell::gtk::session_bus {
namespace {

enum class Outcome { waiting, acquired, lost };

void on_acquired(GDBusConnection*, const gchar*, gpointer outcome) {
    *static_cast<Outcome*>(outcome) = Outcome::acquired;
}

void on_lost(GDBusConnection*, const gchar*, gpointer outcome) {
    *static_cast<Outcome*>(outcome) = Outcome::lost;
}

} // namespace

std::string take_message(GError*& error, const char* fallback) {
    std::string text = error ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

OwnedName::OwnedName(OwnedName&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)), m_name(std::move(other.m_name)) {}

OwnedName& OwnedName::operator=(OwnedName&& other) noexcept {
    if (this != &other) {
        if (m_id != 0)
            g_bus_unown_name(m_id);
        m_id = std::exchange(other.m_id, 0);
        m_name = std::move(other.m_name);
    }
    return *this;
}

OwnedName::~OwnedName() {
    if (m_id != 0)
        g_bus_unown_name(m_id);
}

Result<OwnedName> OwnedName::own(GDBusConnection* bus, const std::string& name) {
    // GLib answers in the calling thread's default context; a context of our own lets this wait
    // for the answer without running anything else the thread has queued. Later callbacks go
    // to that context too and are never run: a name lost later changes nothing here.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* outcome = new Outcome(Outcome::waiting);
    const guint id = g_bus_own_name_on_connection(
        bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired, on_lost, outcome,
        [](gpointer data) { delete static_cast<Outcome*>(data); });
    while (*outcome == Outcome::waiting)
        g_main_context_iteration(context, TRUE);
    const bool acquired = *outcome == Outcome::acquired;
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context); // the ownership holds its own reference
    OwnedName owned;
    owned.m_id = id;
    if (!acquired) {
        // Unowning frees `outcome` once nothing more can arrive.
        return Result<OwnedName>::failure("own " + name + ": the name is taken");
    }
    owned.m_name = name;
    return Result<OwnedName>::success(std::move(owned));
}

Variant call_bus(GDBusConnection* bus, const char* method, GVariant* parameters,
                 const GVariantType* reply_type) {
    return take_variant(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, reply_type, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr));
}

void emit_properties_changed(GDBusConnection* bus, const char* path, const char* interface,
                             GVariantBuilder* changed) {
    g_dbus_connection_emit_signal(
        bus, nullptr, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}@as)", interface, changed, g_variant_new_strv(nullptr, 0)), nullptr);
}

} // namespace lumra::shell::gtk::session_bus
