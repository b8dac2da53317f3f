// Chooses how the tray icon is shown: StatusNotifierItem where the desktop runs a watcher
// (KDE, GNOME with the AppIndicator extension, most panels), else the older XEmbed tray until
// a watcher turns up.
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gio/gio.h>

#include "shell/gtk/tray/tray_backends.hpp"
#include "shell/tray.hpp"
#include "shell/window_icon.hpp"

namespace lumra::shell::gtk {
namespace {

// The XEmbed icon until a StatusNotifierWatcher shows up. At login the player may start before
// the panel that serves the watcher; without this it would stay with a tray protocol the
// panel may not speak. Once the item is registered the watcher is its business.
class UpgradingTray final : public Tray {
public:
    UpgradingTray(GDBusConnection* bus, TraySpec spec, std::unique_ptr<Tray> xembed)
        : m_bus(Ref<GDBusConnection>::share(bus)), m_spec(std::move(spec)),
          m_current(std::move(xembed)) {
        m_watch_id = g_bus_watch_name_on_connection(m_bus.get(), "org.kde.StatusNotifierWatcher",
                                                    G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                                                    nullptr, this, nullptr);
    }

    ~UpgradingTray() override { stop_watching(); }

    bool shown() const override { return m_current->shown(); }

private:
    void stop_watching() {
        if (m_watch_id != 0)
            g_bus_unwatch_name(m_watch_id);
        m_watch_id = 0;
    }

    static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self_ptr) {
        auto* self = static_cast<UpgradingTray*>(self_ptr);
        auto sni = create_sni_tray(self->m_bus.get(), self->m_spec);
        if (!sni) {
            g_warning("tray: a StatusNotifierWatcher appeared but the item failed (%s)",
                      sni.error().c_str());
            return;
        }
        self->m_current = std::move(sni.value()); // the XEmbed icon leaves the tray
        self->stop_watching();
    }

    Ref<GDBusConnection> m_bus;
    TraySpec m_spec;
    std::unique_ptr<Tray> m_current;
    guint m_watch_id = 0;
};

// Where neither protocol can show the icon yet (natively on Wayland with no watcher): nothing
// in any tray, so closing the main window ends the player, until a watcher turns up.
class AbsentTray final : public Tray {
public:
    bool shown() const override { return false; }
};

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

Result<std::unique_ptr<shell::Tray>> shell::create_tray(TraySpec spec) {
    using R = Result<std::unique_ptr<Tray>>;
    // No picture given: the application's default window icon is the tray's picture.
    if (spec.icon.width == 0 && spec.icon.height == 0 && spec.icon.rgba.empty()) {
        auto icon = default_tray_icon(spec.icon.icon_name);
        if (!icon)
            return R::failure(icon.error());
        spec.icon = std::move(icon.value());
    }
    std::string sni_error = "no session bus";
    GError* error = nullptr;
    auto bus =
        gtk::Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        sni_error = std::string("no session bus: ") + (error ? error->message : "unknown");
        g_clear_error(&error);
    } else if (!gtk::status_notifier_watcher_present(bus.get())) {
        sni_error = "no StatusNotifierWatcher on the session bus";
    } else {
        auto sni = gtk::create_sni_tray(bus.get(), spec);
        if (sni)
            return sni;
        sni_error = sni.error();
        g_warning("tray: StatusNotifierItem unavailable (%s); using the XEmbed tray",
                  sni_error.c_str());
    }
    auto xembed = gtk::create_xembed_tray(spec);
    std::unique_ptr<Tray> fallback;
    if (xembed) {
        fallback = std::move(xembed.value());
    } else if (gdk_display_get_default() != nullptr) {
        // A display, but not X11 (natively on Wayland): the player runs without an icon, and
        // with a session bus a watcher may still come.
        fallback = std::make_unique<gtk::AbsentTray>();
    } else {
        return R::failure("cannot create the tray icon: " + sni_error + "; " + xembed.error());
    }
    if (!bus)
        return R::success(std::move(fallback));
    return R::success(
        std::make_unique<gtk::UpgradingTray>(bus.get(), std::move(spec), std::move(fallback)));
}

Result<shell::TrayIconImage> shell::default_tray_icon(std::string icon_name) {
    using R = Result<TrayIconImage>;
    const auto png = window_icon_png();
    GError* error = nullptr;
    auto loader = gtk::Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", &error));
    if (!loader) {
        std::string text = error ? error->message : "no PNG loader";
        g_clear_error(&error);
        return R::failure("window icon: " + text);
    }
    const bool wrote = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), wrote ? &error : nullptr);
    if (!wrote || !closed) {
        std::string text = error ? error->message : "undecodable PNG";
        g_clear_error(&error);
        return R::failure("window icon: " + text);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()); // owned by the loader
    if (pixbuf == nullptr)
        return R::failure("window icon: no image");
    gtk::Ref<GdkPixbuf> rgba;
    if (gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4 &&
        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        rgba = gtk::Ref<GdkPixbuf>::share(pixbuf);
    } else {
        rgba = gtk::Ref<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    }
    TrayIconImage image;
    image.width = gdk_pixbuf_get_width(rgba.get());
    image.height = gdk_pixbuf_get_height(rgba.get());
    image.icon_name = std::move(icon_name);
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(&image.rgba[static_cast<std::size_t>(y) * image.width * 4],
                    pixels + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(image.width) * 4);
    }
    return R::success(std::move(image));
}

} // namespace lumra
