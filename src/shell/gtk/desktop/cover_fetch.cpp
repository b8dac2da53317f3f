// A song's cover for the desktop's media controls and notifications, fetched from the network
// on the task pool, never on the UI thread.
#include "shell/gtk/backend/backend_private.hpp"

#include "core/fetch_picture.hpp"

namespace lumra::shell::gtk {

void Backend::Native::fetch_cover(std::string address,
                                  std::function<void(std::string picture)> done) {
    // The cover comes from the network, so it is fetched off the UI thread.
    m_pool.post([address = std::move(address), done = std::move(done)]() mutable {
        auto picture = fetch_picture(address);
        std::string bytes = picture ? std::move(picture.value()) : std::string();
        post_to_ui([done = std::move(done), bytes = std::move(bytes)] { done(bytes); });
    });
}

} // namespace lumra::shell::gtk
