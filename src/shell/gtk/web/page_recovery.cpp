// A window whose web process ends (killed for memory, a crashing decoder, a driver fault)
// would otherwise keep its last picture with nothing behind it. Its page is loaded again at
// once, playback resumes if it was running, and a page that keeps dying gives way to a plain
// message, the tray still offering Quit.
#include <cstdio>

#include "core/page_recovery.hpp"
#include "core/radio_state.hpp"
#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {
namespace {

page_recovery::Ending ending_of(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return page_recovery::Ending::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return page_recovery::Ending::out_of_memory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return page_recovery::Ending::ended_by_host;
    }
    return page_recovery::Ending::crashed;
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    static_cast<Backend::Native*>(data)->page_died(view, ending_of(reason));
}

} // namespace

void watch_web_process(Backend::Native& native, WebKitWebView* view) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), &native);
}

// In place of the page: the window keeps its size and shows why it is empty. The dead view
// moves to the window's (never shown) parking window, which owns it until the window goes.
void Backend::Native::show_message(WindowEntry& entry) {
    GtkWidget* view = GTK_WIDGET(entry.view);
    if (!entry.parking)
        entry.parking = Ref<GtkWidget>::sink(gtk_window_new(GTK_WINDOW_POPUP));
    gtk_widget_hide(entry.parking.get());
    if (GtkWidget* parent = gtk_widget_get_parent(view); parent != entry.parking.get()) {
        auto keep = Ref<GtkWidget>::share(view); // its container is its only owner
        if (parent != nullptr)
            gtk_container_remove(GTK_CONTAINER(parent), view);
        gtk_container_add(GTK_CONTAINER(entry.parking.get()), view);
    }
    std::string text(page_recovery::given_up_message);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_margin_start(label, 16);
    gtk_widget_set_margin_end(label, 16);
    gtk_widget_set_name(label, "lumra-page-gone");
    gtk_container_add(GTK_CONTAINER(entry.window), label);
    gtk_widget_show(label);
    entry.page_gone = true;
}

void Backend::Native::page_died(WebKitWebView* view, page_recovery::Ending ending) {
    WindowEntry* entry = entry_by_view(view);
    if (entry == nullptr || entry->page_gone)
        return;
    std::string why(page_recovery::describe(ending));
    if (!m_recovery.may_reload(entry->label, page_recovery::Tracker::Clock::now())) {
        std::fprintf(stderr, "lumra: the %s window's page ended (%s) too often; giving up on it\n",
                     entry->label.c_str(), why.c_str());
        if (entry->kind == identity::WindowKind::main)
            m_resume_playback = false;
        show_message(*entry);
        return;
    }
    std::fprintf(stderr, "lumra: the %s window's page ended (%s); loading it again\n",
                 entry->label.c_str(), why.c_str());
    if (entry->kind == identity::WindowKind::main && m_main_playing)
        m_resume_playback = true;
    load_page(*entry);
}

void Backend::Native::resume_playback_if_due(const WindowEntry& entry, std::string_view event) {
    // The page puts its handler in place before it asks for the listener, so a word sent now
    // reaches it: the same word the mini player sends to start playback.
    if (!m_resume_playback || entry.kind != identity::WindowKind::main ||
        event != radio::command_event)
        return;
    m_resume_playback = false;
    emit(radio::command_event, commands::quote(radio::toggle_play_word));
}

} // namespace lumra::shell::gtk
