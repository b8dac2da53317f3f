// Song notifications through libnotify, which speaks the freedesktop notification protocol that
// every Linux desktop's service offers (GNOME Shell and KDE Plasma included). One notification
// object serves the whole run, so each new song replaces the one before instead of stacking.
// libnotify waits on the bus at every call, so it is used on a thread of its own, never the UI
// thread.
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include <libnotify/notify.h>

#include "core/notice_click.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/app/loop_thread.hpp"
#include "shell/gtk/app/ui_thread.hpp"
#include "shell/gtk/desktop/cover_decoder.hpp"
#include "shell/notifications.hpp"
#include "shell/window_icon.hpp"

namespace lumra::shell::gtk {
namespace {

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
          m_click_label(std::move(spec.click_label)),
          m_clickable(static_cast<bool>(spec.on_activate)), m_activation(std::move(activation)) {}

    ~Announcer() {
        // The action's and the closed signal's data is this object: no callback may outlive it.
        if (m_notification) {
            notify_notification_clear_actions(m_notification.get());
            g_signal_handlers_disconnect_by_data(m_notification.get(), this);
        }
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
        m_service_name = service_name();

        // The summary is plain text by the protocol; the body is markup where the service reads
        // it, so there the station's text is escaped and shows as it was sent.
        CString body(markup ? g_markup_escape_text(notice.body.c_str(), -1)
                            : g_strdup(notice.body.c_str()));
        const char* icon = m_app_icon.empty() ? nullptr : m_app_icon.c_str();
        if (!m_notification) {
            m_notification = Ref<NotifyNotification>::adopt(
                notify_notification_new(notice.summary.c_str(), body.get(), icon));
            g_signal_connect(m_notification.get(), "closed", G_CALLBACK(&Announcer::on_closed),
                             this);
        } else {
            notify_notification_update(m_notification.get(), notice.summary.c_str(), body.get(),
                                       icon);
        }
        NotifyNotification* notification = m_notification.get();
        notify_notification_set_app_name(notification, m_app_name.c_str());

        Ref<GdkPixbuf> cover = decode_cover(picture);
        if (!cover && !m_station_icon) {
            m_station_icon = decode_cover(std::string_view(
                reinterpret_cast<const char*>(window_icon_png().data()), window_icon_png().size()));
        }
        GdkPixbuf* image = cover ? cover.get() : m_station_icon.get();
        notify_notification_set_image_from_pixbuf(notification, image);

        notify_notification_clear_actions(notification);
        m_clicked = false;
        // A service that draws the default action as a button (xfce4-notifyd) shows this label
        // on it; the others show none.
        if (actions && m_clickable) {
            notify_notification_add_action(notification, "default", m_click_label.c_str(),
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
    // The name the service gives itself, which says how it reports a click; empty when it
    // does not answer.
    static std::string service_name() {
        char* name = nullptr;
        if (!notify_get_server_info(&name, nullptr, nullptr, nullptr))
            return {};
        CString owned(name);
        return owned ? std::string(owned.get()) : std::string();
    }

    // Heard on the notification thread; the window is shown on the UI thread.
    static void on_action(NotifyNotification*, char*, gpointer self) {
        auto* announcer = static_cast<Announcer*>(self);
        announcer->m_clicked = true;
        announcer->activate();
    }

    // Where a click on the bubble only closes it, the closing is the click. A click that
    // already invoked the action (dunst's middle button, then its closing) counts once.
    static void on_closed(NotifyNotification* notification, gpointer self) {
        auto* announcer = static_cast<Announcer*>(self);
        const int reason = notify_notification_get_closed_reason(notification);
        if (!announcer->m_clickable || announcer->m_clicked || reason < 0 ||
            !notice_click::closing_is_click(announcer->m_service_name,
                                            static_cast<unsigned>(reason)))
            return;
        announcer->m_clicked = true;
        announcer->activate();
    }

    void activate() {
        post_to_ui([activation = m_activation] {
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
    std::string m_click_label;
    bool m_clickable;
    std::string m_service_name;
    bool m_clicked = false;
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
