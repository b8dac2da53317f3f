#include "shell/gtk/display/mini_place.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/durable_file.hpp"

namespace lumra::shell::gtk {
namespace {

// A drag moves the window many times a second; the place is written once it rests.
constexpr guint save_delay_ms = 500;

// A file left by an older run, or one that is damaged: read as no place, the first time.
std::optional<mini_place::Point> read_place(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return mini_place::parse(text);
}

std::vector<mini_place::Rect> work_areas(GdkDisplay* display) {
    std::vector<mini_place::Rect> areas;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle r{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &r);
        areas.push_back({r.x, r.y, r.width, r.height});
    }
    return areas;
}

} // namespace

MiniPlaceKeeper::MiniPlaceKeeper(std::filesystem::path file)
    : m_file(std::move(file)), m_kept(read_place(m_file)) {}

MiniPlaceKeeper::~MiniPlaceKeeper() {
    if (m_save_timer != 0)
        save();
    stop_following();
}

void MiniPlaceKeeper::place_and_follow(GtkWindow* window) {
    stop_following();
    if (m_kept) {
        gint width = 0;
        gint height = 0;
        gtk_window_get_size(window, &width, &height);
        if (auto place = mini_place::onto_screens(
                *m_kept, width, height, work_areas(gtk_widget_get_display(GTK_WIDGET(window))))) {
            gtk_window_move(window, place->x, place->y);
        }
    }
    m_window = window;
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

gboolean MiniPlaceKeeper::on_configure(GtkWidget* widget, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<MiniPlaceKeeper*>(self_ptr);
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    self->m_seen = mini_place::Point{x, y};
    if (self->m_save_timer != 0)
        g_source_remove(self->m_save_timer);
    self->m_save_timer = g_timeout_add(save_delay_ms, on_save_due, self);
    return FALSE;
}

// The close procedure and the window manager's close both end here.
void MiniPlaceKeeper::on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<MiniPlaceKeeper*>(self_ptr);
    if (self->m_save_timer != 0)
        self->save();
    self->stop_following();
}

gboolean MiniPlaceKeeper::on_save_due(gpointer self_ptr) {
    auto* self = static_cast<MiniPlaceKeeper*>(self_ptr);
    self->m_save_timer = 0;
    self->save();
    return G_SOURCE_REMOVE;
}

void MiniPlaceKeeper::save() {
    if (m_save_timer != 0) {
        g_source_remove(m_save_timer);
        m_save_timer = 0;
    }
    if (!m_seen || m_seen == m_kept)
        return;
    // Once for a run of failures, as for the store: the place then lasts until the player ends.
    if (Status written = durable_file::replace(m_file, mini_place::serialize(*m_seen)); !written) {
        if (!m_failing)
            std::fprintf(stderr, "cannot keep the mini player's place: %s\n",
                         written.error().c_str());
        m_failing = true;
    } else {
        m_failing = false;
    }
    m_kept = m_seen;
}

void MiniPlaceKeeper::stop_following() {
    if (m_window != nullptr)
        g_signal_handlers_disconnect_by_data(m_window, this);
    m_window = nullptr;
}

} // namespace lumra::shell::gtk
