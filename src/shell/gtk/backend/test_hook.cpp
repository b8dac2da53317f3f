// End-to-end test hook, compiled only into builds configured with LUMRA_TEST_HOOKS. When
// LUMRA_TEST_SOCKET names a path, the host listens there for newline-delimited JSON requests
// (see tests/e2e/README.md). A shipped build contains none of this.
#ifdef LUMRA_TEST_HOOKS

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {
namespace {

using nlohmann::json;

// Lets a test client drive the running host over a local socket, with one JSON request per line
// and one JSON line per reply. start_test_hook passes incoming clients to on_incoming, which
// allocates a Connection and starts its read loop: read_next arms one asynchronous read, on_line
// gives the line to handle and arms the next. Requests with an op are answered before handle
// returns. A request without one runs a script in a window's page and is answered later by
// on_script_done, so script replies can come out of order and are matched by the echoed id.
struct Connection {
    Backend* backend;
    Ref<GSocketConnection> socket;
    Ref<GDataInputStream> input;
};

// Compact dumping escapes line breaks inside strings, so the newline added here is the only one
// and ends the message. The replace handler substitutes invalid UTF-8, where the default one would
// throw. The write blocks until the whole reply is handed over.
void write_line(Connection* connection, const json& reply) {
    std::string text = reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection->socket.get()));
    g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
}

json window_list(const Backend::Native& native) {
    json list = json::array();
    for (const auto& [label, entry] : native.windows()) {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(entry.window));
        json item;
        item["label"] = label;
        // 0 where the window is not an X11 window (natively on Wayland) or not realized.
        item["xid"] = x11_window_id(window);
        // Unlike the visibility told to the pages, this leaves iconified out, so a minimized
        // window still reports true.
        item["visible"] = gtk_widget_get_visible(GTK_WIDGET(entry.window)) != FALSE;
        item["page_gone"] = entry.page_gone;
        item["listening"] = entry.listening;
        list.push_back(item);
    }
    return list;
}

// Carries a script request's id to its reply. handle allocates it and on_script_done deletes it;
// the connection pointer is borrowed.
struct Pending {
    Connection* connection;
    json id;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* raw_error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &raw_error);
    Error error(raw_error);
    json reply;
    reply["id"] = pending->id;
    if (value == nullptr) {
        reply["ok"] = false;
        reply["error"] = error ? error->message : "the script failed";
    } else {
        // The finish call hands over a reference, which this adopts so that it is dropped at the
        // end of the branch.
        auto owned = Ref<JSCValue>::adopt(value);
        // undefined has no JSON form and is sent as null. Other results are serialized and parsed
        // again, so a script returning {a: 1} gives a nested object in the reply and not a string.
        CString text(jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0));
        reply["ok"] = true;
        reply["value"] = text ? json::parse(text.get(), nullptr, false) : json(nullptr);
        // Parsing without exceptions marks bad text as discarded, and a discarded value would not
        // dump as valid JSON.
        if (reply["value"].is_discarded())
            reply["value"] = nullptr;
    }
    write_line(pending->connection, reply);
    delete pending;
}

// Test-only: a script for every frame whose document comes from another origin, used to act
// as a hostile frame inside the player's page.
void add_frame_script(const Backend::Native& native, const std::string& source) {
    // Reaches only the windows in the table now. User scripts run as a document loads, so frames
    // already loaded are unaffected until they load again.
    for (const auto& [label, entry] : native.windows()) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(entry.view);
        Owned<WebKitUserScript> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
        // The manager keeps its own reference, so the local one can go at the end of the loop
        // body.
        webkit_user_content_manager_add_script(content, script.get());
    }
}

void handle(Connection* connection, const std::string& line) {
    Backend& backend = *connection->backend;
    json request = json::parse(line, nullptr, false);
    json reply;
    if (request.is_discarded() || !request.is_object()) {
        reply["id"] = nullptr;
        reply["ok"] = false;
        reply["error"] = "the request is not a JSON object";
        write_line(connection, reply);
        return;
    }
    // The id may be any JSON value and is echoed untouched; a request without one gets null.
    reply["id"] = request.value("id", json(nullptr));
    std::string op = request.value("op", std::string());
    if (op == "windows") {
        reply["ok"] = true;
        reply["value"] = window_list(backend.native());
        write_line(connection, reply);
        return;
    }
    if (op == "info") {
        auto policy = webkit_settings_get_hardware_acceleration_policy(backend.native().settings());
        reply["ok"] = true;
        // Each inner list is a pair that begins with a string, so the JSON library builds an
        // object here and not an array of arrays.
        reply["value"] = {
            {"acceleration", policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER ? "never" : "gpu"},
            {"display", on_x11_display() ? "x11" : "wayland"},
            {"composited", gdk_screen_is_composited(gdk_screen_get_default()) != FALSE},
            {"otherThreadsWhenWebDisplayChosen", threads_when_web_display_chosen}};
        write_line(connection, reply);
        return;
    }
    if (op == "refused") {
        reply["ok"] = true;
        reply["value"] = refused_ipc_requests();
        write_line(connection, reply);
        return;
    }
    if (op == "command_counts") {
        // Starting from an explicit object makes an empty count go out as {} and not as null. Only
        // a literal JSON true asks for the reset; a missing value or a 1 does not.
        json counts = json::object();
        for (const auto& [name, count] :
             received_commands(request.value("reset", json(false)) == json(true)))
            counts[name] = count;
        reply["ok"] = true;
        reply["value"] = counts;
        write_line(connection, reply);
        return;
    }
    if (op == "frame_script") {
        add_frame_script(backend.native(), request.value("script", std::string()));
        reply["ok"] = true;
        reply["value"] = nullptr;
        write_line(connection, reply);
        return;
    }
    if (op == "quit") {
        // As the tray's Quit does.
        reply["ok"] = true;
        reply["value"] = nullptr;
        // The write is synchronous, so the client has its answer before quitting starts.
        write_line(connection, reply);
        backend.quit(0);
        return;
    }
    if (op == "open_mini_task") {
        // As the tray's Mini Player item does.
        backend.open_mini_player_task();
        reply["ok"] = true;
        reply["value"] = nullptr;
        write_line(connection, reply);
        return;
    }
    // An unknown op is refused here, so a misspelt one never falls through to the script path
    // below.
    if (!op.empty()) {
        reply["ok"] = false;
        reply["error"] = "unknown op " + op;
        write_line(connection, reply);
        return;
    }
    // Without a window label the script goes to the main window.
    const WindowEntry* entry =
        backend.native().find(request.value("window", std::string(identity::main_window.label)));
    if (entry == nullptr || !request.contains("script") || !request["script"].is_string()) {
        reply["ok"] = false;
        reply["error"] = entry == nullptr ? "no such window" : "no script";
        write_line(connection, reply);
        return;
    }
    std::string script = request["script"].get<std::string>();
    // The text is the body of an async function: "return 1 + 1" replies with 2, a bare "1 + 1"
    // with null, and a returned promise is awaited first. The null world name selects the page's
    // own script world.
    webkit_web_view_call_async_javascript_function(
        entry->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        nullptr, on_script_done, new Pending{connection, reply["id"]});
}

void read_next(Connection* connection);

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    gsize length = 0;
    // Null means end of stream or a failed read, which includes a line that is not valid UTF-8.
    // Either way no further read is armed.
    char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                           &length, nullptr);
    if (line == nullptr) {
        // The client went away; pending replies still hold the connection, so it stays.
        return;
    }
    CString owned(line);
    handle(connection, std::string(line, length));
    // Armed only after the line is handled, since an input stream allows one pending read at a
    // time. A script still running does not hold up the next request.
    read_next(connection);
}

void read_next(Connection* connection) {
    g_data_input_stream_read_line_async(connection->input.get(), G_PRIORITY_DEFAULT, nullptr,
                                        on_line, connection);
}

// The signal only lends the socket, so the connection takes its own reference.
gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
    auto* connection =
        new Connection{static_cast<Backend*>(data), Ref<GSocketConnection>::share(socket), {}};
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(socket));
    connection->input = Ref<GDataInputStream>::adopt(g_data_input_stream_new(input));
    // Large replies and scripts (megabytes) pass through here.
    g_buffered_input_stream_set_buffer_size(G_BUFFERED_INPUT_STREAM(connection->input.get()),
                                            1 << 20);
    read_next(connection);
    return TRUE;
}

} // namespace

void start_test_hook(Backend& backend) {
    const char* path = g_getenv("LUMRA_TEST_SOCKET");
    if (path == nullptr || *path == '\0')
        return;
    // Binding fails when the path already exists, as it does after an earlier run left its socket
    // file behind.
    g_unlink(path);
    GSocketService* service = g_socket_service_new();
    auto address = Ref<GSocketAddress>::adopt(g_unix_socket_address_new(path));
    GError* raw_error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                       nullptr, &raw_error)) {
        Error error(raw_error);
        std::fprintf(stderr, "test hook: cannot listen on %s: %s\n", path,
                     error ? error->message : "?");
    }
    // The backend goes in as a plain pointer that on_incoming casts back, so it must stay valid
    // for as long as clients can connect.
    g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &backend);
    g_socket_service_start(service);
    // The service lives as long as the process.
}

} // namespace lumra::shell::gtk

#endif
