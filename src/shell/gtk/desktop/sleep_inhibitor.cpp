// The sleep inhibitor over the session bus: the GNOME session manager's Inhibit where it runs,
// the desktop portal's otherwise, as GTK's application inhibit chooses. GTK's own call waits on
// the bus on the UI thread (a session manager that never answers froze the player for the bus's
// time-out at every press of play), so the same requests are made here without waiting.
#include <cstdio>
#include <string>

#include <gtk/gtk.h>

#include "shell/gtk/app/gobject.hpp"
#include "shell/sleep_inhibitor.hpp"

namespace lumra::shell::gtk {
namespace {

constexpr const char* manager_name = "org.gnome.SessionManager";
constexpr const char* manager_path = "/org/gnome/SessionManager";
constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
// The session manager and the portal count the flags as GTK does.
constexpr guint32 suspend_flag = GTK_APPLICATION_INHIBIT_SUSPEND;

bool service_absent(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

class BusInhibitor final : public SleepInhibitor, public news::Listener {
public:
    BusInhibitor(GDBusConnection* bus, std::string app_id, std::string reason, news::Hub& news)
        : m_bus(bus != nullptr ? Ref<GDBusConnection>::adopt(G_DBUS_CONNECTION(g_object_ref(bus)))
                               : Ref<GDBusConnection>()),
          m_app_id(std::move(app_id)), m_reason(std::move(reason)),
          m_cancel(Ref<GCancellable>::adopt(g_cancellable_new())), m_news(news.subscribe(*this)) {}

    ~BusInhibitor() override {
        m_wanted = false;
        release();
        g_cancellable_cancel(m_cancel.get());
    }

    BusInhibitor(const BusInhibitor&) = delete;
    BusInhibitor& operator=(const BusInhibitor&) = delete;

    void radio_state(const radio::State& state) override {
        const bool playing = radio::playback(state) == radio::Playback::playing;
        if (playing == m_wanted)
            return;
        m_wanted = playing;
        if (!playing)
            release();
        else if (!m_asking && m_cookie == 0 && m_handle.empty())
            ask_manager();
    }

private:
    enum class Asked { manager, portal };

    void ask_manager() {
        if (!m_bus) {
            refused("no session bus");
            return;
        }
        m_asking = true;
        // No window: the request is the player's, whichever window shows.
        g_dbus_connection_call(
            m_bus.get(), manager_name, manager_path, manager_name, "Inhibit",
            g_variant_new("(susu)", m_app_id.c_str(), 0u, m_reason.c_str(), suspend_flag),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, m_cancel.get(),
            &BusInhibitor::answered_manager, this);
    }

    void ask_portal() {
        m_asking = true;
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(m_reason.c_str()));
        g_dbus_connection_call(
            m_bus.get(), portal_name, portal_path, "org.freedesktop.portal.Inhibit", "Inhibit",
            g_variant_new("(su@a{sv})", "", suspend_flag, g_variant_builder_end(&options)),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancel.get(),
            &BusInhibitor::answered_portal, this);
    }

    // Both replies come back here; a cancelled call means the inhibitor is gone.
    static BusInhibitor* answer(GObject* source, GAsyncResult* result, gpointer data,
                                Variant& reply, Error& error) {
        GError* raw = nullptr;
        reply =
            take_variant(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        error.reset(raw);
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return nullptr;
        auto* self = static_cast<BusInhibitor*>(data);
        self->m_asking = false;
        return self;
    }

    static void answered_manager(GObject* source, GAsyncResult* result, gpointer data) {
        Variant reply;
        Error error;
        BusInhibitor* self = answer(source, result, data, reply, error);
        if (self == nullptr)
            return;
        if (!reply) {
            if (service_absent(error.get()))
                self->ask_portal_if_wanted();
            else
                self->refused(error->message);
            return;
        }
        g_variant_get(reply.get(), "(u)", &self->m_cookie);
        // Stopped while the request was on its way.
        if (!self->m_wanted)
            self->release();
    }

    static void answered_portal(GObject* source, GAsyncResult* result, gpointer data) {
        Variant reply;
        Error error;
        BusInhibitor* self = answer(source, result, data, reply, error);
        if (self == nullptr)
            return;
        if (!reply) {
            self->refused(service_absent(error.get()) ? "no session manager or portal"
                                                      : error->message);
            return;
        }
        const char* handle = nullptr;
        g_variant_get(reply.get(), "(&o)", &handle);
        self->m_handle = handle;
        if (!self->m_wanted)
            self->release();
    }

    void ask_portal_if_wanted() {
        if (m_wanted)
            ask_portal();
    }

    // Lets go of what was granted; a request still on its way is let go when it is granted.
    void release() {
        if (m_cookie != 0) {
            g_dbus_connection_call(m_bus.get(), manager_name, manager_path, manager_name,
                                   "Uninhibit", g_variant_new("(u)", m_cookie), nullptr,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
            m_cookie = 0;
        }
        if (!m_handle.empty()) {
            g_dbus_connection_call(m_bus.get(), portal_name, m_handle.c_str(),
                                   "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            m_handle.clear();
        }
    }

    void refused(const std::string& why) {
        if (m_refusal_logged)
            return;
        m_refusal_logged = true;
        std::fprintf(stderr,
                     "sleep inhibit: the desktop took no request (%s); the machine may suspend "
                     "while the stream plays\n",
                     why.c_str());
    }

    Ref<GDBusConnection> m_bus;
    std::string m_app_id;
    std::string m_reason;
    Ref<GCancellable> m_cancel;
    // Whether the player plays: asked once per start of playback, so a refusal is not asked
    // again at every snapshot.
    bool m_wanted = false;
    bool m_asking = false;
    guint32 m_cookie = 0; // the session manager's, while it holds the request
    std::string m_handle; // the portal's request, while it holds it
    bool m_refusal_logged = false;
    news::Subscription m_news;
};

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

std::unique_ptr<shell::SleepInhibitor> shell::inhibit_sleep_while_playing(std::string reason,
                                                                          news::Hub& news) {
    GApplication* app = g_application_get_default();
    const char* id = app != nullptr ? g_application_get_application_id(app) : nullptr;
    return std::make_unique<gtk::BusInhibitor>(
        app != nullptr ? g_application_get_dbus_connection(app) : nullptr, id != nullptr ? id : "",
        std::move(reason), news);
}

} // namespace lumra
