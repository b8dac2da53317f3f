#pragma once
// Owning handles for GLib and GObject values: every reference the backend holds is one of
// these, so none is let go by hand and none is forgotten on an early return.
#include <memory>
#include <utility>

#include <gio/gio.h>

namespace lumra::shell::gtk {

// How an owned value of a GLib type lets go. A type of another library (GDK, WebKit)
// specializes it beside the header that declares the type (backend_private.hpp, tray_xembed.cpp).
template <class T> struct Release;

template <> struct Release<char> {
    static void release(char* text) { g_free(text); }
};
template <> struct Release<GError> {
    static void release(GError* error) { g_error_free(error); }
};
template <> struct Release<GBytes> {
    static void release(GBytes* bytes) { g_bytes_unref(bytes); }
};
template <> struct Release<GVariant> {
    static void release(GVariant* value) { g_variant_unref(value); }
};
template <> struct Release<GKeyFile> {
    static void release(GKeyFile* file) { g_key_file_free(file); }
};
template <> struct Release<GUri> {
    static void release(GUri* uri) { g_uri_unref(uri); }
};
template <> struct Release<GDBusNodeInfo> {
    static void release(GDBusNodeInfo* info) { g_dbus_node_info_unref(info); }
};

template <class T> struct Releaser {
    void operator()(T* value) const {
        if (value != nullptr)
            Release<T>::release(value);
    }
};

// Owns a value a GLib call handed over ("transfer full").
template <class T> using Owned = std::unique_ptr<T, Releaser<T>>;

using CString = Owned<char>;
using Error = Owned<GError>;
using Bytes = Owned<GBytes>;
using KeyFile = Owned<GKeyFile>;
using Uri = Owned<GUri>;
using NodeInfo = Owned<GDBusNodeInfo>;

// A GVariant is either floating (just built: the first one to sink it owns it, which is how
// a call's parameters or a builder take a new value) or a plain reference.
using Variant = Owned<GVariant>;
// Ours alone: a floating value is sunk, a "transfer full" reference (a call's reply, a child
// value) is taken as it is.
inline Variant take_variant(GVariant* value) {
    return Variant(value != nullptr ? g_variant_take_ref(value) : nullptr);
}

struct ObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr)
            g_object_unref(object);
    }
};

// Owns one reference of a GObject.
template <class T> class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static Ref adopt(T* object) { return Ref(object); }
    // Adds a reference of its own.
    static Ref share(T* object) {
        if (object != nullptr)
            g_object_ref(object);
        return Ref(object);
    }
    // Owns a new widget whatever its kind: a floating one is sunk, and a toplevel (which GTK
    // keeps for itself until it is destroyed) gets a reference of ours beside GTK's.
    static Ref sink(T* object) {
        if (object != nullptr)
            g_object_ref_sink(object);
        return Ref(object);
    }
    T* get() const { return m_object.get(); }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() { m_object.reset(); }

private:
    explicit Ref(T* object) : m_object(object) {}
    std::unique_ptr<T, ObjectUnref> m_object;
};

} // namespace lumra::shell::gtk
