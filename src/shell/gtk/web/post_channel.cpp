// The quiet side of the command channel: commands whose reply nobody reads (the relays, one
// per drawn frame) arrive as script messages instead of requests. A request per frame made
// the sending page's web process grow without end; a script message is a string handed
// over and forgotten.
//
// The message handler lives in a script world of its own, reachable only from the host's
// script in the top frame of a window. That script forwards what the page's own document
// dispatches as a `lumra-host-post` event on its window, which frames of other sites cannot
// reach. Who sends is taken from the engine: the content manager names the window, and the
// view's address must be the page, as the request channel demands of its Origin.
#include <string>

#include "core/navigation.hpp"
#include "shell/gtk/backend/backend_private.hpp"
#include "shell/gtk/web/host_scripts.hpp"

namespace lumra::shell::gtk {
namespace {

constexpr const char* world = "lumra-host";
constexpr const char* handler = "post";

struct Binding {
    Backend::Native* native;
    std::string label;
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& binding = *static_cast<Binding*>(data);
    const WindowEntry* entry = binding.native->find(binding.label);
    if (entry == nullptr)
        return;
    const char* address = webkit_web_view_get_uri(entry->view);
    if (address == nullptr || !navigation::is_page_address(address)) {
        note_refused_command();
        return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    CString text(jsc_value_to_string(value));
    std::string_view message(text.get());
    // "<name>\n<arguments as JSON>"
    auto split = message.find('\n');
    if (split == std::string_view::npos)
        return;
    std::string_view name = message.substr(0, split);
    note_received_command(name);
    binding.native->dispatcher().dispatch(name, binding.label, message.substr(split + 1),
                                          [](commands::Reply) {});
}

} // namespace

void attach_post_channel(Backend::Native& native, WebKitUserContentManager* content,
                         std::string_view label) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, handler, world);
    auto* binding = new Binding{&native, std::string(label)};
    g_signal_connect_data(
        content, "script-message-received::post", G_CALLBACK(on_message), binding,
        [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
    // The forwarder (renderer/host/hostWorld.ts) runs in the host's world, top frame only.
    const std::string forwarder(host_scripts::text(host_scripts::host_world()));
    Owned<WebKitUserScript> script(webkit_user_script_new_for_world(
        forwarder.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

} // namespace lumra::shell::gtk
