// The windows by label (UI thread): finding an entry, and keeping each true to what the toolkit
// reports of its window.
#include "shell/gtk/backend/backend_private.hpp"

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

} // namespace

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

} // namespace lumra::shell::gtk
