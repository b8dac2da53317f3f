#pragma once
// One way to answer a request to either of the player's own schemes (page and ipc).
#include <webkit2/webkit2.h>

#include "core/assets.hpp"

namespace lumra::shell::gtk {

// Finishes `request` with the response; the body is handed to the engine without a copy.
void finish_scheme_request(WebKitURISchemeRequest* request, assets::Response response);

} // namespace lumra::shell::gtk
