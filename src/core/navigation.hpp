#pragma once
// Which addresses may load in the windows' web views. The top frame shows only the page, and
// only as the host loads it; frames may show the station's own pages (its schedule and
// history), `about:` and `blob:`.
#include <string>
#include <string_view>

namespace lumra::navigation {

// One of the page's own documents (the page origin itself or a path under it).
bool is_page_address(std::string_view uri);
// Whether a frame may load the address. No frame ever shows the page itself.
bool frame_may_load(std::string_view uri);

// Whether a Content-Disposition value asks for the document to be saved rather than shown:
// anything but none or "inline" (an unknown kind counts as an attachment).
bool is_attachment(std::string_view content_disposition);

// The top document of one window. The page never navigates its own top frame (its route is
// read once, at load); only the host does: at the window's start, after the page's process
// ended, and after a foreign document got in. Any other navigation of the top frame is one
// that a frame started (top.location set to the page with another route or query, or to the
// station) and is refused, so the page and its playback stay as they are.
class TopDocument {
public:
    // Before the host loads `uri` in the top frame.
    void host_loads(std::string_view uri);
    // A document committed in the top frame: the host's load is done.
    void committed();

    // A navigation decision. The engine does not say which frame navigates; frames never load
    // page addresses, so a page address is the top frame's, admitted only as the host's own
    // load, or as a reload of the window's own address: a frame of another origin may set the
    // top window's address but may not reload it, so a reload is the page's own. The station's,
    // `about:` and `blob:` addresses are left to frame_may_load.
    bool admits(std::string_view uri, bool reload = false) const;
    // The response of the top frame's document: only the page shows there. Refused, a
    // frame's navigation of the top window to the station ends before the page is replaced.
    static bool may_show(std::string_view uri);

    // The address of the host's load still on its way, empty without one.
    const std::string& expected() const { return m_expected; }

private:
    std::string m_expected;
    // The window's own address, as the host last loaded it.
    std::string m_address;
};

// Whether the top frame's address has left the window's page within the same document: a
// frame set top.location to the page with another fragment, which the engine follows without
// a navigation decision. The page never changes its own address.
bool strayed(std::string_view top_uri, std::string_view window_url);

// The response of a frame's document: shown when the engine can show its type and it is not
// an attachment. The player saves nothing, so nothing else becomes a download.
bool frame_may_show(std::string_view content_disposition, bool type_shown);

} // namespace lumra::navigation
