#pragma once
// A D-Bus interface answered from tables, as the command table answers the page: a row per
// method (name, handler) and per property (name, getter, setter or none), and one dispatcher
// that looks the name up in them. GDBus has already refused a name the introspection data does
// not list, arguments of the wrong type and a write to a read-only property.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace lumra::shell::gtk::bus_table {

template <class Self> struct Method {
    std::string_view name;
    // Answers the invocation (a reply or an error), then does what the method asks.
    void (*call)(Self& self, GVariant* parameters, GDBusMethodInvocation* invocation);
};

template <class Self> struct Property {
    std::string_view name;
    GVariant* (*get)(const Self& self);
    // None for a property that cannot be set; false with `error` set refuses the value.
    bool (*set)(Self& self, GVariant* value, GError** error) = nullptr;
};

template <class Self> struct Interface {
    std::string_view name;
    std::span<const Method<Self>> methods;
    std::span<const Property<Self>> properties;
};

template <class Row> const Row* find(std::span<const Row> rows, std::string_view name) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == name; });
    return row == rows.end() ? nullptr : &*row;
}

// One object's interface at one path: what the dispatcher is handed with every call. It must
// outlive the registration.
template <class Self> struct Binding {
    Self* self = nullptr;
    const Interface<Self>* table = nullptr;
};

template <class Self> struct Dispatcher {
    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) {
        const auto& binding = *static_cast<const Binding<Self>*>(data);
        if (const auto* row = find(binding.table->methods, method)) {
            row->call(*binding.self, parameters, invocation);
            return;
        }
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }

    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError** error, gpointer data) {
        const auto& binding = *static_cast<const Binding<Self>*>(data);
        if (const auto* row = find(binding.table->properties, property))
            return row->get(*binding.self);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return nullptr;
    }

    static gboolean set_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GVariant* value, GError** error,
                                 gpointer data) {
        const auto& binding = *static_cast<const Binding<Self>*>(data);
        const auto* row = find(binding.table->properties, property);
        if (row == nullptr || row->set == nullptr) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be set",
                        property);
            return FALSE;
        }
        return row->set(*binding.self, value, error) ? TRUE : FALSE;
    }

    static constexpr GDBusInterfaceVTable vtable = {method_call, get_property, set_property, {}};
};

// Exports the binding's interface at `path`, the interface's introspection data taken from
// `node` by the table's name. 0, with `error` set, when the node has no such interface or the
// bus refuses.
template <class Self>
guint export_interface(GDBusConnection* bus, const char* path, GDBusNodeInfo* node,
                       const Binding<Self>& binding, GError** error) {
    const std::string name(binding.table->name);
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, name.c_str());
    if (info == nullptr) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE,
                    "no introspection data for %s", name.c_str());
        return 0;
    }
    return g_dbus_connection_register_object(bus, path, info, &Dispatcher<Self>::vtable,
                                             const_cast<Binding<Self>*>(&binding), nullptr, error);
}

} // namespace lumra::shell::gtk::bus_table
