// The page's own origin: every file comes from the table embedded in the executable.
#include <utility>

#include "core/assets.hpp"
#include "core/identity.hpp"
#include "shell/gtk/backend/backend_private.hpp"
#include "shell/gtk/web/scheme_response.hpp"

namespace lumra::shell::gtk {
namespace {

// The path as it appears in the address, escapes and all: the asset rules decode it.
std::string encoded_path(const char* uri) {
    Uri parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed)
        return "/";
    std::string path = g_uri_get_path(parsed.get());
    return path.empty() ? "/" : path;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    auto served =
        assets::serve(assets::embedded(), encoded_path(webkit_uri_scheme_request_get_uri(request)),
                      identity::page_origin);
    finish_scheme_request(request, std::move(served));
}

} // namespace

void register_page_scheme(WebKitWebContext* context) {
    std::string scheme(identity::page_scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, nullptr,
                                           nullptr);
}

} // namespace lumra::shell::gtk
