// The tray icon on desktops without a StatusNotifierWatcher: GtkStatusIcon, which speaks the
// XEmbed system tray protocol. It is deprecated in GTK 3 but it is the only tray those desktops
// have, so its deprecation warnings are silenced here and nowhere else.
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/gtk/display/x11_display.hpp"
#include "shell/gtk/tray/tray_backends.hpp"
#include "shell/gtk/tray/tray_model.hpp"
#include "shell/gtk/tray/tray_popup.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace lumra::shell::gtk {

template <> struct Release<GdkEvent> {
    static void release(GdkEvent* event) { gdk_event_free(event); }
};

namespace {

class XembedTray final : public Tray {
public:
    bool shown() const override { return m_icon && gtk_status_icon_is_embedded(m_icon.get()); }

    explicit XembedTray(const TraySpec& spec)
        : m_on_double_click(spec.on_double_click), m_menu(spec.items, spec.on_menu_item) {}

    ~XembedTray() override {
        cancel_pending_popup();
        if (m_icon) {
            g_signal_handlers_disconnect_by_data(m_icon.get(), this);
            gtk_status_icon_set_visible(m_icon.get(), FALSE);
        }
    }

    Status start(const TraySpec& spec) {
        const auto& img = spec.icon;
        if (auto argb = tray_model::argb32_from_rgba(img); !argb) {
            return Status::failure(argb.error());
        }
        Bytes bytes(g_bytes_new(img.rgba.data(), img.rgba.size()));
        auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
            bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, img.width, img.height, img.width * 4));
        if (!pixbuf)
            return Status::failure("cannot make the tray picture");

        m_icon = Ref<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
        if (!m_icon)
            return Status::failure("cannot make a status icon");
        gtk_status_icon_set_tooltip_text(m_icon.get(), spec.tooltip.c_str());
        gtk_status_icon_set_title(m_icon.get(), spec.tooltip.c_str());
        gtk_status_icon_set_name(m_icon.get(), spec.id.c_str());

        g_signal_connect(m_icon.get(), "button-press-event", G_CALLBACK(on_button_press), this);
        g_signal_connect(m_icon.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
        gtk_status_icon_set_visible(m_icon.get(), TRUE);
        return Status::success();
    }

private:
    void popup(guint button, guint32 time) {
        gtk_menu_popup(m_menu.menu(), nullptr, nullptr, gtk_status_icon_position_menu, m_icon.get(),
                       button, time);
    }

    void cancel_pending_popup() {
        if (m_popup_timer != 0)
            g_source_remove(m_popup_timer);
        m_popup_timer = 0;
        m_pending_event.reset();
    }

    static gboolean on_popup_timer(gpointer self_ptr) {
        auto* self = static_cast<XembedTray*>(self_ptr);
        self->m_popup_timer = 0;
        const auto* e = self->m_pending_event ? &self->m_pending_event->button : nullptr;
        self->popup(e ? e->button : 1, e ? e->time : gtk_get_current_event_time());
        self->m_pending_event.reset();
        return G_SOURCE_REMOVE;
    }

    // Left and right click open the menu; a double click with any button shows the main
    // window. Either click waits out the double-click time before the menu opens, because an
    // open menu would grab the pointer and swallow the second click: the menu cannot open on
    // the press, and opening it on the release grabs before a second press can come.
    static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self_ptr) {
        auto* self = static_cast<XembedTray*>(self_ptr);
        if (event->type == GDK_2BUTTON_PRESS) {
            self->cancel_pending_popup();
            if (self->m_on_double_click)
                self->m_on_double_click();
            return TRUE;
        }
        if (event->type != GDK_BUTTON_PRESS)
            return TRUE;
        if (event->button == GDK_BUTTON_PRIMARY || event->button == GDK_BUTTON_SECONDARY) {
            self->cancel_pending_popup();
            gint ms = 400;
            if (GtkSettings* settings = gtk_settings_get_default()) {
                g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
            }
            self->m_pending_event.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
            self->m_popup_timer = g_timeout_add(static_cast<guint>(ms), on_popup_timer, self);
        }
        return TRUE;
    }

    // The keyboard's menu key and tray hosts that send their own popup request.
    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self_ptr) {
        auto* self = static_cast<XembedTray*>(self_ptr);
        self->cancel_pending_popup();
        self->popup(button, time);
    }

    std::function<void()> m_on_double_click;
    TrayPopup m_menu;
    Ref<GtkStatusIcon> m_icon;
    guint m_popup_timer = 0;
    Owned<GdkEvent> m_pending_event;
};

} // namespace

Result<std::unique_ptr<Tray>> create_xembed_tray(const TraySpec& spec) {
    using R = Result<std::unique_ptr<Tray>>;
    if (gdk_display_get_default() == nullptr)
        return R::failure("no display for an XEmbed tray");
    // The protocol docks an X11 window into the panel's; on any other display the status icon
    // has nothing to show itself in (and asserts when asked its size).
    if (!on_x11_display())
        return R::failure("the XEmbed tray needs an X11 display");
    auto tray = std::make_unique<XembedTray>(spec);
    if (auto s = tray->start(spec); !s)
        return R::failure("XEmbed tray: " + s.error());
    return R::success(std::move(tray));
}

} // namespace lumra::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
