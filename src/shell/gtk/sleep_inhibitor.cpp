// The sleep inhibitor through GTK's application inhibit, which asks the GNOME session manager
// when it is on the session bus and the desktop portal otherwise.
#include <cstdio>

#include <gtk/gtk.h>

#include "shell/sleep_inhibitor.hpp"

namespace lumra::shell::gtk {
namespace {

class ApplicationInhibitor final : public SleepInhibitor, public news::Listener {
public:
    ApplicationInhibitor(GtkApplication* app, std::string reason, news::Hub& news)
        : m_app(app), m_reason(std::move(reason)), m_news(news.subscribe(*this)) {}

    ~ApplicationInhibitor() override { let_go(); }

    ApplicationInhibitor(const ApplicationInhibitor&) = delete;
    ApplicationInhibitor& operator=(const ApplicationInhibitor&) = delete;

    void radio_state(const radio::State& state) override {
        const bool playing = radio::playback(state) == radio::Playback::playing;
        if (playing == m_playing)
            return;
        m_playing = playing;
        if (playing)
            hold();
        else
            let_go();
    }

private:
    void hold() {
        // Suspend only: an idle screen may still blank and lock while the listener listens, as
        // it would for any other sound; only the machine must stay awake.
        m_cookie = gtk_application_inhibit(m_app, nullptr, GTK_APPLICATION_INHIBIT_SUSPEND,
                                           m_reason.c_str());
        if (m_cookie == 0 && !m_refusal_logged) {
            m_refusal_logged = true;
            std::fputs("sleep inhibit: the desktop took no request (no session manager or "
                       "portal); the machine may suspend while the stream plays\n",
                       stderr);
        }
    }

    void let_go() {
        if (m_cookie != 0)
            gtk_application_uninhibit(m_app, m_cookie);
        m_cookie = 0;
    }

    GtkApplication* m_app;
    std::string m_reason;
    // Asked once per start of playback: a refusal is not asked again at every snapshot.
    bool m_playing = false;
    guint m_cookie = 0;
    bool m_refusal_logged = false;
    news::Subscription m_news;
};

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

std::unique_ptr<shell::SleepInhibitor> shell::inhibit_sleep_while_playing(std::string reason,
                                                                          news::Hub& news) {
    auto* app = GTK_APPLICATION(g_application_get_default());
    return std::make_unique<gtk::ApplicationInhibitor>(app, std::move(reason), news);
}

} // namespace lumra
