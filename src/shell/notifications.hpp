#pragma once
// Song notifications on the desktop's notification service. Create and use it on the UI thread
// only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/news_hub.hpp"

namespace lumra::shell {

struct NotifierSpec {
    std::string app_name; // the name a desktop shows beside the notification
    std::string app_icon; // a themed icon name (the installed application's)
    // A click on the notification, where the service offers actions.
    std::function<void()> on_activate;
    // What a click does, for a service that draws it as a button ("Show Lumra FM").
    std::string click_label;
};

// Each song on the hub replaces the notification shown before, if any. The cover's encoded
// bytes (PNG, JPEG, ...) show as its picture; none, or bytes that are no picture, show the
// station icon. Without a notification service nothing shows; the first failure is logged. A
// song returns at once: the notification goes out on a thread of its own, and a song still
// waiting there is dropped for the newer one.
class Notifier {
public:
    virtual ~Notifier() = default;
};

std::unique_ptr<Notifier> create_notifier(NotifierSpec spec, news::Hub& news);

} // namespace lumra::shell
