#pragma once
// Song notifications on the desktop's notification service. Create and use it on the UI thread
// only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/song_notice.hpp"

namespace lumra::shell {

struct NotifierSpec {
    std::string app_name; // the name a desktop shows beside the notification
    std::string app_icon; // a themed icon name (the installed application's)
    // A click on the notification, where the service offers actions.
    std::function<void()> on_activate;
    // What a click does, for a service that draws it as a button ("Show Lumra FM").
    std::string click_label;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Replaces the notification shown before, if any. `picture` holds the cover's encoded
    // bytes (PNG, JPEG, ...); empty, or bytes that are no picture, show the station icon.
    // Without a notification service nothing shows; the first failure is logged. Returns at
    // once: the notification goes out on a thread of its own, and a song still waiting there is
    // dropped for this newer one.
    virtual void show(const song_notice::Notice& notice, std::string_view picture) = 0;
};

std::unique_ptr<Notifier> create_notifier(NotifierSpec spec);

} // namespace lumra::shell
