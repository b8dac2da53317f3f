#pragma once
// A stand-in org.kde.StatusNotifierWatcher for tests: owns the watcher's name on a bus and
// records every item that registers.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace lumra::test {

struct Registration {
    std::string service; // the argument of RegisterStatusNotifierItem
    std::string sender;  // the caller's unique bus name
};

class WatcherRecord {
public:
    void add(Registration r);
    std::vector<Registration> all() const;
    std::function<void(const Registration&)> on_register; // called on the serving thread

private:
    mutable std::mutex m_mutex;
    std::vector<Registration> m_items;
};

// Exports the watcher object on `bus` and asks for its name; dispatches on the thread-default
// main context. Returns the registration id (0 on failure, with `error` set).
guint export_watcher(GDBusConnection* bus, WatcherRecord* record, GError** error);

} // namespace lumra::test
