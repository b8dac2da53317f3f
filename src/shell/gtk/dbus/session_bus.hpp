#pragma once
// What the tray's StatusNotifierItem and the media controls both do on the session bus: hold a
// well-known name, ask the bus itself a question, announce changed properties.
#include <string>

#include <gio/gio.h>

#include "core/result.hpp"
#include "shell/gtk/app/gobject.hpp"

namespace lumra::shell::gtk::session_bus {

// A bus call either side waits for: long enough for a busy bus, short enough not to hang start.
constexpr int call_timeout_ms = 5000;

// The error's message (or `fallback`), clearing the error.
std::string take_message(GError*& error, const char* fallback = "unknown error");

// A well-known name owned on a connection, without queueing behind another owner, and released
// when this is destroyed (the name goes with the connection anyway).
class OwnedName {
public:
    OwnedName() = default;
    OwnedName(const OwnedName&) = delete;
    OwnedName& operator=(const OwnedName&) = delete;
    OwnedName(OwnedName&& other) noexcept;
    OwnedName& operator=(OwnedName&& other) noexcept;
    ~OwnedName();

    // Waits until the bus has answered, so the caller knows whether the name is its own.
    static Result<OwnedName> own(GDBusConnection* bus, const std::string& name);

    const std::string& name() const { return m_name; }

private:
    guint m_id = 0;
    std::string m_name;
};

// A method of org.freedesktop.DBus (NameHasOwner, GetNameOwner, ...); null on failure.
Variant call_bus(GDBusConnection* bus, const char* method, GVariant* parameters,
                 const GVariantType* reply_type);

// org.freedesktop.DBus.Properties.PropertiesChanged for `interface` at `path`, with the values
// in `changed` (an a{sv} builder, ended here) and nothing invalidated.
void emit_properties_changed(GDBusConnection* bus, const char* path, const char* interface,
                             GVariantBuilder* changed);

} // namespace lumra::shell::gtk::session_bus
