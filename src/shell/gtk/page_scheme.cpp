// The page's own origin: every file comes from the table embedded in the executable.
#include <libsoup/soup.h>

#include "core/assets.hpp"
#include "core/identity.hpp"
#include "shell/gtk/backend.hpp"

namespace lumra::shell::gtk {
namespace {

// The path as it appears in the address, escapes and all: the asset rules decode it.
std::string encoded_path(const char* uri) {
    // The encoded flag keeps percent escapes, so decoding happens once, in the asset rules. Only
    // the path is taken: `/a%20b?c=1` yields `/a%20b`, without the query.
    Uri parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
    // An address that does not parse is answered like one with an empty path: both ask for `/`.
    if (!parsed)
        return "/";
    std::string path = g_uri_get_path(parsed.get());
    return path.empty() ? "/" : path;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    auto served =
        assets::serve(assets::embedded(), encoded_path(webkit_uri_scheme_request_get_uri(request)),
                      identity::page_origin);
    auto size = static_cast<gint64>(served.body.size());
    // g_bytes_new copies the body. WebKit may read the stream after this function has returned and
    // `served` is gone, so the stream must own its data.
    Bytes bytes(g_bytes_new(served.body.data(), served.body.size()));
    auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

    auto response =
        Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(served.status),
                                          nullptr);
    if (!served.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response.get(), served.content_type.c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending, rather than replacing, keeps each value when a header name repeats.
    for (const auto& [name, value] : served.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes it over
    // Error statuses also end here, as ordinary responses with a body. The request holds its own
    // reference to the response, so the local handles can drop theirs on return.
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void register_page_scheme(WebKitWebContext* context) {
    std::string scheme(identity::page_scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Treats the scheme like https, so its loads do not count as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, nullptr,
                                           nullptr);
}

} // namespace lumra::shell::gtk
