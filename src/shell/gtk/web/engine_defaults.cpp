// What the engine does on its own where the host never decided: save files, open script
// dialogs and the print window, show its own context menu. A player of one station's radio
// does none of it, and the station's framed pages, which are the station's and not ours, get
// none of it either.
#include "shell/gtk/backend/backend_private.hpp"

#include <vector>

namespace lumra::shell::gtk {
namespace {

// Left to the engine, a download goes into the download folder (the home folder without
// one), replacing a file of the same name, and an endless answer fills the disk.
gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    // Handled without a destination: nothing is written anywhere.
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    webkit_download_cancel(download);
}

// Every script dialog is answered as a dismissed one, with nothing shown: an alert, confirm
// or prompt over the whole window, titled with a page's address, looks like the player's own.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // The host's own reload of the page always goes ahead.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    default:
        break;
    }
    return TRUE;
}

// No print window, whoever asks.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
    return TRUE;
}

// The engine's menu (Back, Forward, Stop, Reload, "Open Frame in New Window") has no place in
// a player. Over selected text only its Copy item stays; anywhere else no menu opens.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
    if (!webkit_hit_test_result_context_is_selection(hit))
        return TRUE;
    bool copy = false;
    std::vector<WebKitContextMenuItem*> others;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_get_stock_action(entry) == WEBKIT_CONTEXT_MENU_ACTION_COPY)
            copy = true;
        else
            others.push_back(entry);
    }
    if (!copy)
        return TRUE;
    for (WebKitContextMenuItem* entry : others)
        webkit_context_menu_remove(menu, entry);
    return FALSE;
}

} // namespace

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void hold_engine_defaults(WebKitWebView* view) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

} // namespace lumra::shell::gtk
