#pragma once
// Owning handles for GLib and GObject values.
#include <memory>
#include <utility>

#include <glib-object.h>

namespace lumra::shell::gtk {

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
    T* get() const { return m_object.get(); }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit Ref(T* object) : m_object(object) {}
    std::unique_ptr<T, ObjectUnref> m_object;
};

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using CString = std::unique_ptr<char, GFreeDeleter>;

struct ErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr)
            g_error_free(error);
    }
};
using Error = std::unique_ptr<GError, ErrorFree>;

} // namespace lumra::shell::gtk
