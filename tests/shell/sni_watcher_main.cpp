// The stand-in watcher as a program for the end-to-end tests: serves on the session bus,
// prints "ready" once it owns the name and "registered <service> <sender>" for each item.
#include <cstdio>

#include "sni_watcher.hpp"

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    lumra::test::WatcherRecord record;
    record.on_register = [](const lumra::test::Registration& r) {
        std::printf("registered %s %s\n", r.service.c_str(), r.sender.c_str());
        std::fflush(stdout);
    };
    if (lumra::test::export_watcher(bus, &record, &error) == 0) {
        std::fprintf(stderr, "cannot serve the watcher: %s\n", error->message);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop); // ended by a signal from the test
    return 0;
}
