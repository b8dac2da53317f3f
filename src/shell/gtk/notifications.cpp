// Song notifications through libnotify, which speaks the freedesktop notification protocol that
// every Linux desktop's service offers (GNOME Shell and KDE Plasma included). One notification
// object serves the whole run, so each new song replaces the one before instead of stacking.
// libnotify waits on the bus at every call, so it is used on a thread of its own, never the UI
// thread.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libnotify/notify.h>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/loop_thread.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/notifications.hpp"
#include "shell/window_icon.hpp"

namespace lumra::shell::gtk {
namespace {

// Pictures are decoded no larger than this on either side: a notification shows them at
// about a tenth of it, and a huge cover must not become a huge message on the bus.
constexpr int picture_side = 256;

// Keeps the aspect, scaling down only, as the loader reads the picture's size.
void fit_picture(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
    if (width <= picture_side && height <= picture_side)
        return;
    const double scale = static_cast<double>(picture_side) / std::max(width, height);
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                               std::max(1, static_cast<int>(height * scale)));
}

// A picture from its encoded bytes, or nothing when they are none the loaders know.
Ref<GdkPixbuf> decode_picture(std::string_view bytes) {
    if (bytes.empty())
        return {};
    auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fit_picture), nullptr);
    GError* raw = nullptr;
    const bool wrote = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
    Error write_error(raw);
    raw = nullptr;
    // Closed in any case: a loader left open complains when it is finalized.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), wrote ? &raw : nullptr);
    Error close_error(raw);
    if (!wrote || !closed)
        return {};
    return Ref<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

bool has_capability(GList* capabilities, const char* name) {
    for (GList* it = capabilities; it != nullptr; it = it->next) {
        if (g_strcmp0(static_cast<const char*>(it->data), name) == 0)
            return true;
    }
    return false;
}

// A click, handed from the notification thread to the UI thread. The notifier lets go of the
// callback there when it goes, so a click that arrives later does nothing.
struct Activation {
    std::function<void()> callback;
};

// The libnotify side: made, used and let go on the notification thread only, whose context is
// that thread's default, so libnotify's proxy and the click it hears belong to that thread.
class Announcer {
public:
    Announcer(NotifierSpec spec, std::shared_ptr<Activation> activation)
        : m_app_name(std::move(spec.app_name)), m_app_icon(std::move(spec.app_icon)),
          m_clickable(static_cast<bool>(spec.on_activate)), m_activation(std::move(activation)) {}

    ~Announcer() {
        // The action's data is this object: no callback may outlive it.
        if (m_notification)
            notify_notification_clear_actions(m_notification.get());
    }

    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    void show(const song_notice::Notice& notice, std::string_view picture) {
        if (!notify_is_initted() && !notify_init(m_app_name.c_str())) {
            report_failure("the notification library did not start");
            return;
        }
        // Asked each time: the service may be replaced while the player runs, and another may
        // not read markup or offer actions. Without a service the list is empty.
        GList* capabilities = notify_get_server_caps();
        const bool markup = has_capability(capabilities, "body-markup");
        const bool actions = has_capability(capabilities, "actions");
        g_list_free_full(capabilities, g_free);

        // The summary is plain text by the protocol; the body is markup where the service reads
        // it, so there the station's text is escaped and shows as it was sent.
        CString body(markup ? g_markup_escape_text(notice.body.c_str(), -1)
                            : g_strdup(notice.body.c_str()));
        const char* icon = m_app_icon.empty() ? nullptr : m_app_icon.c_str();
        if (!m_notification) {
            m_notification = Ref<NotifyNotification>::adopt(
                notify_notification_new(notice.summary.c_str(), body.get(), icon));
        } else {
            notify_notification_update(m_notification.get(), notice.summary.c_str(), body.get(),
                                       icon);
        }
        NotifyNotification* notification = m_notification.get();
        notify_notification_set_app_name(notification, m_app_name.c_str());

        Ref<GdkPixbuf> cover = decode_picture(picture);
        if (!cover && !m_station_icon) {
            m_station_icon = decode_picture(std::string_view(
                reinterpret_cast<const char*>(window_icon_png().data()), window_icon_png().size()));
        }
        GdkPixbuf* image = cover ? cover.get() : m_station_icon.get();
        notify_notification_set_image_from_pixbuf(notification, image);

        notify_notification_clear_actions(notification);
        if (actions && m_clickable) {
            notify_notification_add_action(notification, "default", m_app_name.c_str(),
                                           &Announcer::on_action, this, nullptr);
        }

        GError* raw = nullptr;
        if (!notify_notification_show(notification, &raw)) {
            Error error(raw);
            report_failure(error ? error->message : "the service refused it");
            return;
        }
        m_failing = false;
    }

private:
    // Heard on the notification thread; the window is shown on the UI thread.
    static void on_action(NotifyNotification*, char*, gpointer self) {
        post_to_ui([activation = static_cast<Announcer*>(self)->m_activation] {
            if (activation->callback)
                activation->callback();
        });
    }

    // Once for a run of failures: a session without a notification service would otherwise
    // log every song.
    void report_failure(const std::string& reason) {
        if (m_failing)
            return;
        m_failing = true;
        std::fprintf(stderr, "song notifications unavailable: %s\n", reason.c_str());
        std::fflush(stderr);
    }

    std::string m_app_name;
    std::string m_app_icon;
    bool m_clickable;
    std::shared_ptr<Activation> m_activation;
    Ref<GdkPixbuf> m_station_icon;
    Ref<NotifyNotification> m_notification;
    bool m_failing = false;
};

// The song waiting for the notification thread. Only the newest counts: one that a newer song
// replaced before the thread got to it is never shown.
struct Queue {
    std::mutex mutex;
    std::optional<std::pair<song_notice::Notice, std::string>> waiting;
};

// Every libnotify call waits on the bus (a service that takes a call and never answers holds it
// for the bus's time-out), so they are all made on a thread of their own.
class LibnotifyNotifier final : public Notifier, public news::Listener {
public:
    LibnotifyNotifier(NotifierSpec spec, news::Hub& news)
        : m_activation(std::make_shared<Activation>(Activation{spec.on_activate})),
          m_announcer(std::make_shared<Announcer>(std::move(spec), m_activation)),
          m_news(news.subscribe(*this)) {}

    ~LibnotifyNotifier() override {
        m_activation->callback = nullptr;
        // Once it has been used, the announcer goes on its thread, after the songs posted before.
        if (m_thread)
            m_thread->post([announcer = std::move(m_announcer)]() mutable { announcer.reset(); });
    }

    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    void song(const song_notice::Notice& notice, std::string_view picture) override {
        bool queued = false;
        {
            std::lock_guard lock(m_queue->mutex);
            queued = m_queue->waiting.has_value();
            m_queue->waiting.emplace(notice, std::string(picture));
        }
        if (queued)
            return;
        // Started at the first song: a player that never announces one needs no thread for it.
        if (!m_thread)
            m_thread = std::make_unique<LoopThread>("lumra-notify");
        m_thread->post([queue = m_queue, announcer = m_announcer] {
            std::optional<std::pair<song_notice::Notice, std::string>> song;
            {
                std::lock_guard lock(queue->mutex);
                song.swap(queue->waiting);
            }
            if (song)
                announcer->show(song->first, song->second);
        });
    }

private:
    std::shared_ptr<Activation> m_activation;
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    // Touched on the notification thread only, once made.
    std::shared_ptr<Announcer> m_announcer;
    std::unique_ptr<LoopThread> m_thread;
    news::Subscription m_news;
};

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

std::unique_ptr<shell::Notifier> shell::create_notifier(NotifierSpec spec, news::Hub& news) {
    return std::make_unique<gtk::LibnotifyNotifier>(std::move(spec), news);
}

} // namespace lumra
