/*
 * Makes a D-Bus call look synchronous to a test while the default main context keeps running, so
 * that an object served from that same context can still answer. call() starts the request and
 * iterates the context until the callback has stored the body or the error, while drain() runs
 * only what is ready now and does not wait. connect_private() needs g_bus_address to be filled in
 * first.
 */
#include "bus_kit.hpp"

#include "test_env.hpp"

namespace lumra::test {

BusReply::~BusReply() {
    if (value)
        g_variant_unref(value);
}

std::unique_ptr<BusReply> call(GDBusConnection* connection, const std::string& destination,
                               const char* path, const char* iface, const char* method,
                               GVariant* params) {
    auto reply = std::make_unique<BusReply>();
    bool done = false;
    struct Ctx {
        BusReply* r;
        // Lives on call()'s stack, which is enough because call() does not return before the
        // callback has set `done`.
        bool* done;
    } ctx{reply.get(), &done};
    g_dbus_connection_call(
        connection, destination.c_str(), path, iface, method, params, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* x = static_cast<Ctx*>(data);
            GError* error = nullptr;
            x->r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
            // The message is copied before the error that owns it is freed.
            if (error)
                x->r->error = error->message;
            g_clear_error(&error);
            *x->done = true;
        },
        &ctx);
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    return reply;
}

void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

GDBusConnection* connect_private(std::string& error) {
    GError* failure = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        g_bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    error = failure ? failure->message : "";
    g_clear_error(&failure);
    return connection;
}

} // namespace lumra::test
