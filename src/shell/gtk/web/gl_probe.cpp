// Which GL the display offers decides whether the web views composite on the GPU: with a
// software rasteriser compositing costs several times the CPU of drawing the page itself.
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {
namespace {

bool is_software(std::string renderer) {
    std::transform(renderer.begin(), renderer.end(), renderer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software", "lavapipe"}) {
        if (renderer.find(name) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

bool gpu_rendering_available() {
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(probe);
    bool gpu = false;
    GdkWindow* window = gtk_widget_get_window(probe);
    GError* raw_error = nullptr;
    GdkGLContext* context =
        window != nullptr ? gdk_window_create_gl_context(window, &raw_error) : nullptr;
    Error error(raw_error);
    if (context != nullptr) {
        auto owned = Ref<GdkGLContext>::adopt(context);
        GError* realize_error = nullptr;
        if (gdk_gl_context_realize(context, &realize_error)) {
            gdk_gl_context_make_current(context);
            const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            gpu = renderer != nullptr && !is_software(renderer);
            gdk_gl_context_clear_current();
        }
        Error realize_owned(realize_error);
    }
    gtk_widget_destroy(probe);
    return gpu;
}

} // namespace lumra::shell::gtk
