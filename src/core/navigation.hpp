#pragma once
// Which addresses may load in the windows' web views. The top frame stays on the page; frames
// may also show the station's own pages (its schedule and history), `about:` and `blob:`.
#include <string_view>

namespace lumra::navigation {

// One of the page's own documents (the page origin itself or a path under it).
bool is_page_address(std::string_view uri);
// Whether a frame may load the address. The engine's navigation decisions do not say which
// frame asks, so this is the rule for any frame; a top-frame load that is not the page is
// stopped afterwards (see is_page_address).
bool frame_may_load(std::string_view uri);

} // namespace lumra::navigation
