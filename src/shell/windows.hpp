#pragma once
// The player's windows, by label. Everything here is used on the UI thread only.
#include <functional>
#include <string_view>

#include "core/identity.hpp"
#include "core/result.hpp"

namespace lumra::shell {

class Windows {
public:
    virtual ~Windows() = default;

    virtual bool exists(std::string_view label) const = 0;
    virtual Status create(const identity::WindowDefinition& definition) = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    // Keyboard focus without restoring a minimized window.
    virtual Status focus(std::string_view label) = 0;
    // Shows and focuses the window as a second launch or the tray does.
    virtual Status show_and_focus(std::string_view label) = 0;
    // Every close request of that window goes to `handler`; returning true refuses it.
    virtual void on_close_request(std::string_view label, std::function<bool()> handler) = 0;
};

} // namespace lumra::shell
