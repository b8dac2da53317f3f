#pragma once
// The mini window opens where the listener left it, also after a restart; the first time, and
// when nothing was kept, where the window manager places it.
#include <filesystem>
#include <optional>

#include <gtk/gtk.h>

#include "core/mini_place.hpp"

namespace lumra::shell::gtk {

class MiniPlaceKeeper {
public:
    // `file` is the host's own file of the place, in the data folder. UI thread.
    explicit MiniPlaceKeeper(std::filesystem::path file);
    ~MiniPlaceKeeper();
    MiniPlaceKeeper(const MiniPlaceKeeper&) = delete;
    MiniPlaceKeeper& operator=(const MiniPlaceKeeper&) = delete;

    // Before the window is first shown: moves it to the kept place, put onto a screen that
    // exists; then follows its moves, saving where it rests a moment after the last one and
    // when it goes.
    void place_and_follow(GtkWindow* window);

private:
    static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_save_due(gpointer self);
    void save();
    void stop_following();

    std::filesystem::path m_file;
    std::optional<mini_place::Point> m_kept; // as last read or saved
    std::optional<mini_place::Point> m_seen; // where the window is now
    GtkWindow* m_window = nullptr;
    guint m_save_timer = 0;
    bool m_failing = false;
};

} // namespace lumra::shell::gtk
