// Events to the pages: each goes only to the windows whose current document listens for it,
// as the page's host object reports its listeners coming and going.
#include "shell/gtk/backend/backend_private.hpp"

#include "shell/gtk/web/host_scripts.hpp"

namespace lumra::shell::gtk {

void Backend::emit(std::string_view event, std::string_view payload_json) {
    m_native->emit(event, payload_json);
}

void Backend::Native::emit(std::string_view event, std::string_view payload_json) {
    // One constant function body (renderer/host/emitEvent.ts), the event and its payload as
    // arguments: the engine compiles it once, where a script text per event (the spectrum comes
    // 60 times a second) was compiled and kept each time.
    const std::string_view body = host_scripts::text(host_scripts::emit_event());
    Variant arguments;
    for (auto& [label, entry] : m_windows) {
        if (entry.page_gone || entry.listening.find(event) == entry.listening.end())
            continue;
        if (!arguments) {
            const std::string event_text(event);
            const std::string payload_text(payload_json);
            GVariantDict dict;
            g_variant_dict_init(&dict, nullptr);
            g_variant_dict_insert(&dict, "event", "s", event_text.c_str());
            g_variant_dict_insert(&dict, "payload", "s", payload_text.c_str());
            arguments = take_variant(g_variant_dict_end(&dict));
        }
        webkit_web_view_call_async_javascript_function(
            entry.view, body.data(), static_cast<gssize>(body.size()), arguments.get(), nullptr,
            nullptr, nullptr, nullptr, nullptr);
    }
}

void Backend::Native::listener_added(std::string_view window, std::string_view event) {
    WindowEntry* entry = this->entry(window);
    if (entry == nullptr)
        return;
    ++entry->listening[std::string(event)];
    resume_playback_if_due(*entry, event);
}

void Backend::Native::listener_removed(std::string_view window, std::string_view event) {
    WindowEntry* entry = this->entry(window);
    if (entry == nullptr)
        return;
    auto it = entry->listening.find(event);
    if (it != entry->listening.end() && --it->second <= 0)
        entry->listening.erase(it);
}

} // namespace lumra::shell::gtk
