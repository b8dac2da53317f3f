// The network watch over GIO's default network monitor (netlink, or NetworkManager where it runs)
// and logind's sleep signal.
#include <cstdio>
#include <vector>

#include <gio/gio.h>

#include "shell/gtk/app/gobject.hpp"
#include "shell/network_watch.hpp"

namespace lumra::shell::gtk {
namespace {

constexpr const char* logind_name = "org.freedesktop.login1";
constexpr const char* logind_path = "/org/freedesktop/login1";
constexpr const char* logind_manager = "org.freedesktop.login1.Manager";

class MonitorWatch final : public NetworkWatch, public news::Listener {
public:
    MonitorWatch(news::Hub& news, std::function<void(NetworkSign)> on_sign)
        : m_on_sign(std::move(on_sign)), m_news(news.subscribe(*this)) {
        m_monitor = g_network_monitor_get_default();
        // The netlink monitor says "network-changed"; NetworkManager's only updates its
        // properties (GLib 2.74), so both are heard.
        for (const char* signal :
             {"network-changed", "notify::network-available", "notify::connectivity"}) {
            m_network_handlers.push_back(g_signal_connect_swapped(
                m_monitor, signal, G_CALLBACK(&MonitorWatch::network_changed), this));
        }
        m_cancel = Ref<GCancellable>::adopt(g_cancellable_new());
        g_bus_get(G_BUS_TYPE_SYSTEM, m_cancel.get(), &MonitorWatch::system_bus_ready, this);
    }

    ~MonitorWatch() override {
        g_cancellable_cancel(m_cancel.get());
        for (gulong handler : m_network_handlers)
            g_signal_handler_disconnect(m_monitor, handler);
        if (m_settling != 0)
            g_source_remove(m_settling);
        if (m_system_bus && m_sleep_subscription != 0)
            g_dbus_connection_signal_unsubscribe(m_system_bus.get(), m_sleep_subscription);
    }

    MonitorWatch(const MonitorWatch&) = delete;
    MonitorWatch& operator=(const MonitorWatch&) = delete;

    void radio_state(const radio::State& state) override {
        m_playing = radio::playback(state) == radio::Playback::playing;
    }

private:
    void sign(NetworkSign sign) {
        if (m_playing && m_on_sign)
            m_on_sign(sign);
    }

    // One change comes as several signals (a property or two, and the change itself): they are
    // heard as one, once the monitor has said all of it.
    static void network_changed(gpointer self) {
        auto& watch = *static_cast<MonitorWatch*>(self);
        if (watch.m_settling == 0)
            watch.m_settling = g_idle_add(&MonitorWatch::network_settled, self);
    }

    // Any change after which the network is reachable: back after none, or another way out
    // (cable to Wi-Fi) after which the old connection may be dead.
    static gboolean network_settled(gpointer self) {
        auto& watch = *static_cast<MonitorWatch*>(self);
        watch.m_settling = 0;
        if (g_network_monitor_get_network_available(watch.m_monitor))
            watch.sign(NetworkSign::network);
        return G_SOURCE_REMOVE;
    }

    static void system_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
        GError* raw = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &raw);
        Error error(raw);
        if (bus == nullptr) {
            // Cancelled: the watch is gone. Otherwise a machine without a system bus has no
            // logind to hear from; the network monitor still counts.
            if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                std::fprintf(stderr, "wake watch: no system bus: %s\n", error->message);
            return;
        }
        auto& self = *static_cast<MonitorWatch*>(data);
        self.m_system_bus = Ref<GDBusConnection>::adopt(bus);
        self.m_sleep_subscription = g_dbus_connection_signal_subscribe(
            bus, logind_name, logind_manager, "PrepareForSleep", logind_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &MonitorWatch::prepare_for_sleep, &self, nullptr);
    }

    // True as the machine goes to sleep, false once it has woken.
    static void prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean starting = TRUE;
        g_variant_get(parameters, "(b)", &starting);
        if (!starting)
            static_cast<MonitorWatch*>(self)->sign(NetworkSign::wake);
    }

    std::function<void(NetworkSign)> m_on_sign;
    bool m_playing = false;
    GNetworkMonitor* m_monitor = nullptr; // GIO's own, for the process's life
    std::vector<gulong> m_network_handlers;
    guint m_settling = 0; // the idle source that hears a change as one
    Ref<GCancellable> m_cancel;
    Ref<GDBusConnection> m_system_bus;
    guint m_sleep_subscription = 0;
    news::Subscription m_news;
};

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

std::string_view shell::sign_word(NetworkSign sign) {
    return sign == NetworkSign::wake ? "wake" : "network";
}

std::unique_ptr<shell::NetworkWatch>
shell::watch_network(news::Hub& news, std::function<void(NetworkSign)> on_sign) {
    return std::make_unique<gtk::MonitorWatch>(news, std::move(on_sign));
}

} // namespace lumra
