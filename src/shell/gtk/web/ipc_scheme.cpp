// The command channel: POST ipc://localhost/<name> with the JSON arguments as the body.
//
// Who calls is taken from the engine, never from the page: the request's web view names the
// window and the engine-set Origin header names the document that made the request. A frame
// from anywhere else can still send a request here (CORS only hides the reply from it), so
// such a request is refused before the command is even looked up.
#include <libsoup/soup.h>

#include <map>

#include "core/identity.hpp"
#include "shell/gtk/backend/backend_private.hpp"
#include "shell/gtk/web/scheme_response.hpp"

namespace lumra::shell::gtk {
namespace {

constexpr gsize body_chunk = 64 * 1024;

std::size_t refused_count = 0;
#ifdef LUMRA_TEST_HOOKS
std::map<std::string, std::size_t, std::less<>> received_counts;
#endif

// Refusals and errors go out through here too, so each reply carries the same two headers. The
// page's origin differs from the scheme's, so without the allow-origin header the engine would
// keep the reply from the page.
void respond(WebKitURISchemeRequest* request, int status, std::string content_type,
             std::string body) {
    finish_scheme_request(request,
                          {status,
                           std::move(content_type),
                           std::move(body),
                           {{"Access-Control-Allow-Origin", std::string(identity::page_origin)},
                            {"Cache-Control", "no-store"}}});
}

// Grows the buffer a chunk at a time and trims it to what arrived. A body of 150000 bytes takes
// reads of 65536, 65536 and 18928, and the short third read ends the loop; a body of exactly 65536
// needs a second read that returns 0. No stream gives an empty body.
std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request); // transfer full
    if (stream == nullptr)
        return body;
    auto owned = Ref<GInputStream>::adopt(stream);
    for (;;) {
        std::size_t used = body.size();
        body.resize(used + body_chunk);
        gsize read = 0;
        if (!g_input_stream_read_all(stream, body.data() + used, body_chunk, &read, nullptr,
                                     nullptr)) {
            body.resize(used + read);
            break;
        }
        body.resize(used + read);
        if (read < body_chunk)
            break;
    }
    return body;
}

std::string command_name(const char* uri) {
    Uri parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed)
        return {};
    std::string path = g_uri_get_path(parsed.get());
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    CString decoded(g_uri_unescape_string(path.c_str(), nullptr));
    return decoded ? std::string(decoded.get()) : std::string();
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& native = *static_cast<Backend::Native*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const WindowEntry* entry = view != nullptr ? native.find_by_view(view) : nullptr;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin =
        headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;

    // A missing Origin counts as foreign. The null tests must come first: entry is used further
    // down, and origin cannot be compared as a string while null.
    if (entry == nullptr || origin == nullptr || identity::page_origin != origin) {
        note_refused_command();
        respond(request, 403, "text/plain; charset=utf-8",
                "refused: the command channel serves only the player's own windows");
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (g_strcmp0(method, "POST") != 0) {
        respond(request, 405, "text/plain; charset=utf-8", "commands are sent with POST");
        return;
    }

    auto name = command_name(webkit_uri_scheme_request_get_uri(request));
    // Counted before the dispatch, so names the dispatcher does not know are counted too, while
    // 403 and 405 answers are not.
    note_received_command(name);
    auto body = read_body(request);
    // The reply may come after this handler has returned, so the callback holds its own reference
    // to the request. Copies of the callback share that one reference through the shared_ptr.
    auto held = Ref<WebKitURISchemeRequest>::share(request);
    native.dispatcher().dispatch(
        name, entry->label, body,
        [held = std::make_shared<Ref<WebKitURISchemeRequest>>(std::move(held))](
            commands::Reply reply) {
            if (reply.ok()) {
                respond(held->get(), 200, "application/json", std::move(reply.value()));
            } else {
                respond(held->get(), 400, "text/plain; charset=utf-8", reply.error());
            }
        });
}

} // namespace

void note_refused_command() {
    ++refused_count;
}

void note_received_command([[maybe_unused]] std::string_view name) {
#ifdef LUMRA_TEST_HOOKS
    ++received_counts[std::string(name)];
#endif
}

std::size_t refused_ipc_requests() {
    return refused_count;
}

#ifdef LUMRA_TEST_HOOKS
// The copy is taken before the clear, so a reset still returns the counts gathered up to it.
std::map<std::string, std::size_t, std::less<>> received_commands(bool reset) {
    auto counts = received_counts;
    if (reset)
        received_counts.clear();
    return counts;
}
#endif

// The handler gets native as a bare pointer with no destroy callback, so native must outlive any
// request the context can deliver.
void register_ipc_scheme(WebKitWebContext* context, Backend::Native& native) {
    std::string scheme(identity::ipc_scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so that a page from a secure origin may call the scheme without being blocked for
    // mixed content; CORS-enabled, so that its cross-origin requests are let through to the
    // handler.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_ipc_request, &native,
                                           nullptr);
}

} // namespace lumra::shell::gtk
