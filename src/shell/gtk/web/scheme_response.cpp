// The engine reads the body where it lies (a fetched document can be megabytes long) and frees
// it when done, so a reply is never copied on its way out.
#include "shell/gtk/web/scheme_response.hpp"

#include <libsoup/soup.h>

#include <string>
#include <utility>

#include "shell/gtk/app/gobject.hpp"

namespace lumra::shell::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, assets::Response response) {
    auto* held = new std::string(std::move(response.body));
    const auto size = static_cast<gint64>(held->size());
    Bytes bytes(g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
        held));
    auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto answer =
        Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                          nullptr);
    if (!response.content_type.empty())
        webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers); // takes it over
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

} // namespace lumra::shell::gtk
