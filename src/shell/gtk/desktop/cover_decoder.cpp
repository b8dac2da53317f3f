#include "shell/gtk/desktop/cover_decoder.hpp"

#include <algorithm>
#include <string>

#include "core/cover_picture.hpp"

namespace lumra::shell::gtk {
namespace {

struct Decoding {
    cover_picture::Header header;
    bool size_as_announced = true;
};

// The decoder reads the size itself: one that differs from the header read before means the
// bytes are not what they claimed, and the result is thrown away. Otherwise the picture keeps
// its aspect and is scaled down only.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* decoding = static_cast<Decoding*>(data);
    if (width <= 0 || height <= 0 || static_cast<guint32>(width) != decoding->header.width ||
        static_cast<guint32>(height) != decoding->header.height) {
        decoding->size_as_announced = false;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
        return;
    }
    if (width <= cover_side && height <= cover_side)
        return;
    const double scale = static_cast<double>(cover_side) / std::max(width, height);
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                               std::max(1, static_cast<int>(height * scale)));
}

} // namespace

Ref<GdkPixbuf> decode_cover(std::string_view bytes) {
    const auto header = cover_picture::accept(bytes);
    if (!header)
        return {};
    // The one decoder of the format the bytes were found to be, never one picked by them.
    const std::string type(cover_picture::decoder_name(header.value().format));
    GError* raw = nullptr;
    auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type.c_str(), &raw));
    Error type_error(raw);
    if (!loader)
        return {};
    Decoding decoding{header.value()};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &decoding);
    raw = nullptr;
    const bool wrote = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
    Error write_error(raw);
    raw = nullptr;
    // Closed in any case: a loader left open complains when it is finalized.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), wrote ? &raw : nullptr);
    Error close_error(raw);
    if (!wrote || !closed || !decoding.size_as_announced)
        return {};
    return Ref<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

} // namespace lumra::shell::gtk
