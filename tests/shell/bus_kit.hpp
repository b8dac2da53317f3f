#pragma once
// Calls over D-Bus from a test's own connection, for the tests of what the shell serves on the
// bus (the tray, the media controls).
#include <memory>
#include <string>

#include <gio/gio.h>

namespace lumra::test {

struct BusReply {
    GVariant* value = nullptr; // the reply's body; nullptr on an error
    std::string error;         // empty on success
    BusReply() = default;
    BusReply(const BusReply&) = delete;
    BusReply& operator=(const BusReply&) = delete;
    ~BusReply();
};

// What is served may be served from this thread's main context, so the call is made
// asynchronously and the context iterated until it is answered (at most 5 s, D-Bus's limit).
std::unique_ptr<BusReply> call(GDBusConnection* connection, const std::string& destination,
                               const char* path, const char* iface, const char* method,
                               GVariant* params);

// Lets deferred handlers (idle callbacks) of this thread's main context run.
void drain();

// A connection of the test's own to the private session bus, as another program on the desktop
// has; nullptr when it cannot be made, with `error` saying why.
GDBusConnection* connect_private(std::string& error);

} // namespace lumra::test
