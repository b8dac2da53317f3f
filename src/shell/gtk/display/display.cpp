// Which display server the toolkit talks to. The mini player is a small window kept above the
// others and off the taskbar, and the main window is centred: a Wayland compositor lets no
// client ask for any of that, an X server (XWayland on a Wayland session) does. So X11 comes
// first wherever one is reachable, and Wayland only when none is.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/backend/backend_private.hpp"
#include "shell/gtk/display/child_display.hpp"

// After the host headers: Xlib defines a macro named Status.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#undef Status
#endif

namespace lumra::shell::gtk {
namespace {

// What a window definition asks of the window manager that only X11 grants.
std::vector<std::string> x11_only_properties(const identity::WindowDefinition& definition) {
    std::vector<std::string> asks;
    if (definition.always_on_top)
        asks.emplace_back("kept above other windows");
    if (definition.skip_taskbar)
        asks.emplace_back("kept off the taskbar");
    if (definition.centered)
        asks.emplace_back("centred");
    return asks;
}

// The kinds of display GDK would try, in its order: GDK_BACKEND's where the user set it ("*" for
// the rest), X11 first otherwise.
std::vector<std::string> display_order() {
    std::vector<std::string> order;
    const auto add = [&order](const std::string& kind) {
        if ((kind == "x11" || kind == "wayland") &&
            std::find(order.begin(), order.end(), kind) == order.end())
            order.push_back(kind);
    };
    const char* given = g_getenv("GDK_BACKEND");
    gchar** kinds = g_strsplit(given != nullptr && given[0] != '\0' ? given : "*", ",", -1);
    for (gchar** kind = kinds; *kind != nullptr; ++kind) {
        if (g_strcmp0(*kind, "*") == 0) {
            add("x11");
            add("wayland");
        } else {
            add(*kind);
        }
    }
    g_strfreev(kinds);
    return order;
}

#ifdef LUMRA_TEST_HOOKS
// The names of the process's other threads.
std::vector<std::string> other_threads() {
    std::vector<std::string> names;
    const std::string self = std::to_string(gettid());
    if (GDir* dir = g_dir_open("/proc/self/task", 0, nullptr)) {
        while (const char* task = g_dir_read_name(dir)) {
            if (self == task)
                continue;
            gchar* comm = nullptr;
            const std::string file = std::string("/proc/self/task/") + task + "/comm";
            if (g_file_get_contents(file.c_str(), &comm, nullptr, nullptr)) {
                names.emplace_back(g_strstrip(comm));
                g_free(comm);
            }
        }
        g_dir_close(dir);
    }
    return names;
}
#endif

} // namespace

#ifdef LUMRA_TEST_HOOKS
std::vector<std::string> threads_when_web_display_chosen;
#endif

void open_display(int argc, char** argv) {
    // The application would name the program after argv[0] once it runs; GDK takes the windows'
    // class from that name as it opens the display, so it is named the same way first.
    if (g_get_prgname() == nullptr && argc > 0 && argv[0] != nullptr) {
        CString name(g_path_get_basename(argv[0]));
        g_set_prgname(name.get());
    }
    // The web processes open a display of their own and, left to GDK's default order, pick
    // Wayland on a session that offers both; a page whose process talks to another display than
    // its window never finishes loading. Only the environment reaches them, and it may change
    // only while no other thread reads it: GLib's threads start with the application's bus
    // connection, and on Wayland already with the display (its settings). So each kind is named
    // in GDK_BACKEND before GDK tries to open it; an X11 attempt starts no thread, and a Wayland
    // one none before it has connected.
    for (const std::string& kind : display_order()) {
#ifdef LUMRA_TEST_HOOKS
        threads_when_web_display_chosen = other_threads();
#endif
        web_processes_open(kind.c_str());
        gdk_set_allowed_backends(kind.c_str());
        if (gdk_init_check(nullptr, nullptr))
            return;
    }
    // No display: the application says so when it starts, if it is the first instance.
    restore_backend();
}

bool frame_extents_understood(GdkScreen* screen) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_SCREEN(screen)) {
        return gdk_x11_screen_supports_net_wm_hint(
                   screen, gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS")) != FALSE;
    }
#endif
    // A Wayland compositor is told the window's own bounds inside its surface.
    return true;
}

namespace {

bool is_x11_window(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    return window != nullptr && GDK_IS_X11_WINDOW(window);
#else
    (void)window;
    return false;
#endif
}

} // namespace

std::uint64_t x11_window_id(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    if (is_x11_window(window))
        return static_cast<std::uint64_t>(gdk_x11_window_get_xid(window));
#endif
    (void)window;
    return 0;
}

void settle_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return;
    if (on_x11_display())
        return;
    std::string text;
    for (const auto* definition : {&identity::main_window, &identity::mini_window}) {
        auto asks = x11_only_properties(*definition);
        if (asks.empty())
            continue;
        text += text.empty() ? "" : "; ";
        text += "the " + std::string(definition->label) + " window is not ";
        for (std::size_t i = 0; i < asks.size(); ++i) {
            if (i > 0)
                text += i + 1 == asks.size() ? " or " : ", ";
            text += asks[i];
        }
    }
    std::fprintf(stderr,
                 "Lumra FM runs natively on Wayland (display %s; no X server reachable): the "
                 "compositor places and stacks the windows, so %s\n",
                 gdk_display_get_name(display), text.c_str());
    std::fflush(stderr);
}

} // namespace lumra::shell::gtk
