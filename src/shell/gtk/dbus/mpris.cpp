// The desktop's media controls as an MPRIS 2 media player, served over GDBus on the session bus.
// Desktops route the media keys to whichever MPRIS player is active, so the keys work through
// this too. All D-Bus callbacks run on the UI thread's main context (the one current when the
// object is registered).
#include <memory>
#include <string>

#include <gio/gio.h>
#include <unistd.h>

#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/dbus/bus_table.hpp"
#include "shell/gtk/dbus/mpris.hpp"
#include "shell/gtk/dbus/session_bus.hpp"
#include "shell/media_controls.hpp"

namespace lumra::shell::gtk {
namespace {

// Publishes the player on the session bus and connects it to the host in both directions.
// publish_media_controls builds an MprisPlayer, starts it and then subscribes it to the news.
// radio_state stores each snapshot and signals what changed, and the property getters answer from
// that stored snapshot. Calls from the desktop go through the two interface tables: playback
// requests and volume writes become command words for the spec's on_command, while Raise and Quit
// are deferred to an idle callback. No call changes the stored state itself; an effect shows only
// when a later snapshot brings it.
constexpr const char* object_path = "/org/mpris/MediaPlayer2";
constexpr const char* root_interface = "org.mpris.MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";
// The path MPRIS reserves for "no current track"; metadata sends it when the snapshot has none.
constexpr const char* no_track = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Object path elements may hold only letters, digits and underscores, so the plain number metadata
// appends keeps the path valid.
constexpr const char* track_path_prefix = "/org/lumrafm/fm/track/";

// GDBus checks calls against this text before the tables see them, so names must agree with the
// rows of root_table and player_table. A member listed here without a row is answered with the
// dispatcher's error, and a readwrite property needs a setter in its row.
constexpr std::string_view introspection_xml = R"XML(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)XML";

using session_bus::take_message;

// Raise and Quit run after the caller has its reply, so a Quit never leaves it waiting; the
// handlers are dropped if the controls are gone by then.
struct Handlers {
    std::function<void()> on_raise;
    std::function<void()> on_quit;
};

// One queued Raise or Quit, allocated by defer and freed by run_deferred. The weak pointer keeps a
// queued call from prolonging the handlers' life.
struct Deferred {
    std::weak_ptr<Handlers> handlers;
    bool quit;
};

gboolean run_deferred(gpointer data) {
    // Taking ownership first frees the record on every path, including when the handlers are gone.
    std::unique_ptr<Deferred> deferred(static_cast<Deferred*>(data));
    // The lock holds the handlers for the length of the call, so the running function survives
    // even if it destroys the player.
    if (auto handlers = deferred->handlers.lock()) {
        const auto& handler = deferred->quit ? handlers->on_quit : handlers->on_raise;
        if (handler)
            handler();
    }
    // The source must fire once only, since its data has just been freed.
    return G_SOURCE_REMOVE;
}

class MprisPlayer;
// Declared ahead because the class's binding members call these functions, while the tables' rows
// need the complete class.
const bus_table::Interface<MprisPlayer>& root_table();
const bus_table::Interface<MprisPlayer>& player_table();

class MprisPlayer final : public MediaControls, public news::Listener {
public:
    // The handlers are copied from m_spec, because the parameter has already been moved from. This
    // relies on m_spec being declared before m_handlers.
    explicit MprisPlayer(MediaControlsSpec spec)
        : m_spec(std::move(spec)),
          m_handlers(std::make_shared<Handlers>(Handlers{m_spec.on_raise, m_spec.on_quit})) {}

    ~MprisPlayer() override {
        // GDBus holds pointers to the binding members, so both registrations must end before the
        // members are destroyed. An id of 0 marks an interface that was never exported, as after a
        // start that failed halfway.
        for (guint id : {m_root_reg, m_player_reg}) {
            if (id != 0)
                g_dbus_connection_unregister_object(m_bus.get(), id);
        }
    }

    // Connects, parses the introspection text, exports both interfaces and takes a name, stopping
    // at the first failure. What was already exported is undone by the destructor.
    Status start() {
        // One error pointer serves all the steps: GLib wants it null on entry, and it still is,
        // because each failure returns.
        GError* error = nullptr;
        m_bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!m_bus)
            return Status::failure("no session bus: " + take_message(error));
        m_info.reset(g_dbus_node_info_new_for_xml(introspection_xml.data(), &error));
        if (!m_info)
            return Status::failure("MPRIS interfaces: " + take_message(error));

        m_root_reg =
            bus_table::export_interface(m_bus.get(), object_path, m_info.get(), m_root, &error);
        if (m_root_reg == 0)
            return Status::failure("export " + std::string(root_interface) + ": " +
                                   take_message(error));
        m_player_reg =
            bus_table::export_interface(m_bus.get(), object_path, m_info.get(), m_player, &error);
        if (m_player_reg == 0)
            return Status::failure("export " + std::string(player_interface) + ": " +
                                   take_message(error));

        // The object is in place before the name appears: a desktop reads it at once.
        const std::string name = "org.mpris.MediaPlayer2." + m_spec.bus_suffix;
        if (auto owned = own_name(name); owned.ok())
            return owned;
        // Tried when the plain name was refused, for instance because another instance holds it.
        // The process id makes the name distinct: with suffix "radio" and process 4242 it is
        // org.mpris.MediaPlayer2.radio.instance4242.
        return own_name(name + ".instance" + std::to_string(static_cast<long>(getpid())));
    }

    // Once published: a desktop may read the player from then on.
    void listen(news::Hub& news) { m_news = news.subscribe(*this); }

    void radio_state(const radio::State& state) override {
        // The comparison needs the old snapshot, so it comes before the assignment. The values
        // sent below are read after it, so the signal and a later property read agree.
        const radio::Changes changed = radio::changes(m_state, state);
        m_state = state;
        // Counted before metadata is built, so the new track goes out under its new id: the first
        // change gives a path ending in track/1, the next track/2.
        if (changed.track)
            ++m_track_number;
        // Leaving before the builder is initialised means there is nothing to clear and no empty
        // signal is sent.
        if (!changed.any())
            return;
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        if (changed.playback)
            g_variant_builder_add(&properties, "{sv}", "PlaybackStatus", playback_status());
        if (changed.track)
            g_variant_builder_add(&properties, "{sv}", "Metadata", metadata());
        if (changed.volume)
            g_variant_builder_add(&properties, "{sv}", "Volume", volume());
        session_bus::emit_properties_changed(m_bus.get(), object_path, player_interface,
                                             &properties);
    }

    // The name start secured, either the plain one or the one with the process id.
    const std::string& bus_name() const override { return m_name.name(); }

    // What the interfaces' tables answer with.
    const MediaControlsSpec& spec() const { return m_spec; }

    // There are two answers only: whatever is not playing reads as Stopped, and Paused is never
    // reported.
    GVariant* playback_status() const {
        return g_variant_new_string(
            radio::playback(m_state) == radio::Playback::playing ? "Playing" : "Stopped");
    }

    GVariant* volume() const { return g_variant_new_double(radio::audible_volume(m_state)); }

    // Returns a floating value, which the builder in radio_state or GDBus after a property read
    // takes over, so no caller here releases it.
    GVariant* metadata() const {
        GVariantBuilder map;
        g_variant_builder_init(&map, G_VARIANT_TYPE("a{sv}"));
        if (!m_state.track) {
            g_variant_builder_add(&map, "{sv}", "mpris:trackid",
                                  g_variant_new_object_path(no_track));
            return g_variant_builder_end(&map);
        }
        // A new id per track heard, as MPRIS asks of a player with no track list.
        const std::string track_id = track_path_prefix + std::to_string(m_track_number);
        g_variant_builder_add(&map, "{sv}", "mpris:trackid",
                              g_variant_new_object_path(track_id.c_str()));
        const radio::Track& track = *m_state.track;
        // The core hands over valid UTF-8 without NUL: safe for GVariant strings.
        g_variant_builder_add(&map, "{sv}", "xesam:title",
                              g_variant_new_string(track.title.c_str()));
        // MPRIS defines the artist as a list of strings. An empty name gives a length of 0 and so
        // an empty list, not a list holding an empty string.
        const char* artists[] = {track.artist.c_str(), nullptr};
        g_variant_builder_add(&map, "{sv}", "xesam:artist",
                              g_variant_new_strv(artists, track.artist.empty() ? 0 : 1));
        // Album and art are left out when empty, while title and artist are sent for every track.
        if (!track.album.empty()) {
            g_variant_builder_add(&map, "{sv}", "xesam:album",
                                  g_variant_new_string(track.album.c_str()));
        }
        if (!track.art_url.empty()) {
            g_variant_builder_add(&map, "{sv}", "mpris:artUrl",
                                  g_variant_new_string(track.art_url.c_str()));
        }
        return g_variant_builder_end(&map);
    }

    // The idle callback runs once the current D-Bus callback has returned, so a handler that tears
    // the player down does not do so beneath one of its own methods.
    void defer(bool quit) { g_idle_add(run_deferred, new Deferred{m_handlers, quit}); }

    // The word is chosen against the last snapshot. When there is none for the request, or no
    // command handler, nothing is sent, though the caller has already had its normal reply.
    void request(radio::Request request) {
        if (auto word = radio::word_for(request, m_state); word && m_spec.on_command)
            m_spec.on_command(*word);
    }

private:
    // m_name is replaced only on success, so a refused first name leaves nothing behind for the
    // second try.
    Status own_name(const std::string& name) {
        auto owned = session_bus::OwnedName::own(m_bus.get(), name);
        if (!owned)
            return Status::failure(owned.error());
        m_name = std::move(owned.value());
        return Status::success();
    }

    MediaControlsSpec m_spec;
    std::shared_ptr<Handlers> m_handlers;
    Ref<GDBusConnection> m_bus;
    NodeInfo m_info;
    // Both bindings point back at this object and their own addresses are given to GDBus, so the
    // player must stay where it was built.
    bus_table::Binding<MprisPlayer> m_root{this, &root_table()};
    bus_table::Binding<MprisPlayer> m_player{this, &player_table()};
    guint m_root_reg = 0;
    guint m_player_reg = 0;
    session_bus::OwnedName m_name;
    radio::State m_state;
    unsigned long m_track_number = 0;
    // Declared last and therefore destroyed first, so the subscription ends while the state and
    // the bus that radio_state uses still exist.
    news::Subscription m_news;
};

// A null value is sent as an empty reply. The call also consumes the invocation, so nothing may
// use it afterwards.
void reply_empty(GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

using Method = bus_table::Method<MprisPlayer>;
using Property = bus_table::Property<MprisPlayer>;

GVariant* yes(const MprisPlayer&) {
    return g_variant_new_boolean(TRUE);
}
GVariant* no(const MprisPlayer&) {
    return g_variant_new_boolean(FALSE);
}
GVariant* no_strings(const MprisPlayer&) {
    return g_variant_new_strv(nullptr, 0);
}
// Serves as the rate and as both its limits, which leaves 1.0 as the whole range.
GVariant* normal_rate(const MprisPlayer&) {
    return g_variant_new_double(1.0);
}
// A live stream has neither tracks to go to nor a position to seek to, as the Can… properties
// say; MPRIS asks that such methods then do nothing.
void nothing_to_do(MprisPlayer&, GVariant*, GDBusMethodInvocation* invocation) {
    // Even a method without effect has to answer, or the caller would wait until its call times
    // out.
    reply_empty(invocation);
}

const bus_table::Interface<MprisPlayer>& root_table() {
    // The interface holds spans over these arrays and the bindings keep a pointer to the
    // interface, so all of them are static.
    static constexpr Method methods[] = {
        {"Raise",
         [](MprisPlayer& self, GVariant*, GDBusMethodInvocation* invocation) {
             reply_empty(invocation);
             self.defer(false);
         }},
        {"Quit",
         [](MprisPlayer& self, GVariant*, GDBusMethodInvocation* invocation) {
             reply_empty(invocation);
             self.defer(true);
         }},
    };
    static constexpr Property properties[] = {
        {"CanQuit", yes},
        {"CanRaise", yes},
        {"HasTrackList", no},
        {"Identity",
         [](const MprisPlayer& self) {
             return g_variant_new_string(self.spec().identity.c_str());
         }},
        {"DesktopEntry",
         [](const MprisPlayer& self) {
             return g_variant_new_string(self.spec().desktop_entry.c_str());
         }},
        {"SupportedUriSchemes", no_strings},
        {"SupportedMimeTypes", no_strings},
    };
    static constexpr bus_table::Interface<MprisPlayer> table{root_interface, methods, properties};
    return table;
}

// A row holds a plain function pointer, which cannot capture a value, so the request is a template
// argument and each one gets a function of its own.
template <radio::Request request>
void ask(MprisPlayer& self, GVariant*, GDBusMethodInvocation* invocation) {
    reply_empty(invocation);
    self.request(request);
}

const bus_table::Interface<MprisPlayer>& player_table() {
    static constexpr Method methods[] = {
        {"Next", nothing_to_do},
        {"Previous", nothing_to_do},
        {"Pause", ask<radio::Request::pause>},
        {"PlayPause", ask<radio::Request::play_pause>},
        {"Stop", ask<radio::Request::stop>},
        {"Play", ask<radio::Request::play>},
        {"Seek", nothing_to_do},
        {"SetPosition", nothing_to_do},
        {"OpenUri",
         [](MprisPlayer&, GVariant*, GDBusMethodInvocation* invocation) {
             g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                   G_DBUS_ERROR_NOT_SUPPORTED,
                                                   "the player plays its station only");
         }},
    };
    // A row without a third entry has a null setter, which the dispatcher treats as not settable.
    // Rate and Volume have one, matching their readwrite access in the introspection text. A write
    // of 2.0 to Rate succeeds and the property still reads 1.0.
    static constexpr Property properties[] = {
        {"PlaybackStatus", [](const MprisPlayer& self) { return self.playback_status(); }},
        // Only 1.0 exists; MPRIS asks that other rates be ignored.
        {"Rate", normal_rate, [](MprisPlayer&, GVariant*, GError**) { return true; }},
        {"Metadata", [](const MprisPlayer& self) { return self.metadata(); }},
        {"Volume", [](const MprisPlayer& self) { return self.volume(); },
         [](MprisPlayer& self, GVariant* value, GError** error) {
             // Clamped to 0..1 there; NaN names no volume and is refused.
             auto word = radio::volume_word(g_variant_get_double(value));
             // Returning false with the error set makes the caller's write fail with that error.
             if (!word) {
                 g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "not a volume");
                 return false;
             }
             // Only the command goes out; the stored snapshot is untouched, so a read straight
             // after the write can still give the old volume.
             if (self.spec().on_command)
                 self.spec().on_command(*word);
             // The new value is announced when the page's next snapshot shows it.
             return true;
         }},
        {"Position", [](const MprisPlayer&) { return g_variant_new_int64(0); }},
        {"MinimumRate", normal_rate},
        {"MaximumRate", normal_rate},
        {"CanGoNext", no},
        {"CanGoPrevious", no},
        {"CanPlay", yes},
        {"CanPause", yes},
        {"CanSeek", no},
        {"CanControl", yes},
    };
    static constexpr bus_table::Interface<MprisPlayer> table{player_interface, methods, properties};
    return table;
}

} // namespace

std::string_view mpris::introspection_text() {
    return introspection_xml;
}

// Lists both tables' names with a flag each for getter and setter, so they can be compared with
// the introspection text: Volume gives true and true, CanQuit true and false.
std::vector<mpris::TableRows> mpris::table_rows() {
    std::vector<TableRows> rows;
    for (const auto* table : {&root_table(), &player_table()}) {
        // The reference stays good for this pass only, since the next emplace_back may move the
        // rows.
        TableRows& one = rows.emplace_back();
        one.interface = table->name;
        for (const auto& method : table->methods)
            one.methods.push_back(method.name);
        for (const auto& property : table->properties)
            one.properties.push_back(
                {property.name, property.get != nullptr, property.set != nullptr});
    }
    return rows;
}

} // namespace lumra::shell::gtk

namespace lumra {

Result<std::unique_ptr<shell::MediaControls>> shell::publish_media_controls(MediaControlsSpec spec,
                                                                            news::Hub& news) {
    using R = Result<std::unique_ptr<MediaControls>>;
    auto player = std::make_unique<gtk::MprisPlayer>(std::move(spec));
    // On failure the player is destroyed on return, which withdraws any interface it had exported.
    if (Status started = player->start(); !started)
        return R::failure(started.error());
    // Subscribing comes after a successful start because radio_state sends its signal on the
    // connection that start opened.
    player->listen(news);
    return R::success(std::move(player));
}

} // namespace lumra
