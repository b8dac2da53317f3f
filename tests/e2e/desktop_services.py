#!/usr/bin/python3
"""Stand-ins for the desktop services the player asks or listens to, one per run, on the bus
its environment names (the session bus, or with --system the bus DBUS_SYSTEM_BUS_ADDRESS
names). Prints "ready" once it owns its name, then one JSON line per call it is sent. Lines on
its standard input make it speak (a signal, a changed property).

Usage: desktop_services.py [--system] SERVICE
  session-manager  org.gnome.SessionManager: Inhibit and Uninhibit, recorded (with --hang,
                   Inhibit is recorded and never answered, as a stuck service does)
  portal           org.freedesktop.portal.Desktop: Inhibit, recorded, and Close on each request
  logind           org.freedesktop.login1: the input line "sleep true|false" emits PrepareForSleep
  network-manager  org.freedesktop.NetworkManager: the input line "connectivity N" (N as
                   NetworkManager counts: 1 none, 4 full) sets Connectivity and State and emits
                   PropertiesChanged; starts at "connectivity 4"
"""
import json
import sys

from gi.repository import Gio, GLib

args = [a for a in sys.argv[1:] if not a.startswith("--")]
bus_type = Gio.BusType.SYSTEM if "--system" in sys.argv[1:] else Gio.BusType.SESSION
service = args[0] if args else ""
hang = "--hang" in sys.argv[1:]
# The calls left unanswered, kept so that none is answered or dropped by being let go.
unanswered = []


def record(**fields):
    print(json.dumps(fields), flush=True)


class SessionManager:
    NAME = "org.gnome.SessionManager"
    PATH = "/org/gnome/SessionManager"
    XML = """
<node><interface name="org.gnome.SessionManager">
  <method name="Inhibit">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="u" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="Uninhibit"><arg type="u" direction="in"/></method>
  <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
</interface></node>"""

    def __init__(self):
        self.next_cookie = 1
        self.held = {}

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Inhibit":
            app_id, toplevel, reason, flags = parameters.unpack()
            cookie = self.next_cookie
            self.next_cookie += 1
            self.held[cookie] = flags
            record(call="Inhibit", app_id=app_id, reason=reason, flags=flags, cookie=cookie)
            if hang:
                unanswered.append(invocation)
            else:
                invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "Uninhibit":
            (cookie,) = parameters.unpack()
            record(call="Uninhibit", cookie=cookie, known=self.held.pop(cookie, None) is not None)
            invocation.return_value(None)
        elif method == "IsInhibited":
            (flags,) = parameters.unpack()
            held = any(f & flags for f in self.held.values())
            invocation.return_value(GLib.Variant("(b)", (held,)))


class Portal:
    NAME = "org.freedesktop.portal.Desktop"
    PATH = "/org/freedesktop/portal/desktop"
    XML = """
<node><interface name="org.freedesktop.portal.Inhibit">
  <method name="Inhibit">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>"""
    REQUEST_XML = """
<node><interface name="org.freedesktop.portal.Request">
  <method name="Close"/>
</interface></node>"""

    def __init__(self):
        self.next_request = 1
        self.requests = {}

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Inhibit":
            window, flags, options = parameters.unpack()
            handle = "/org/freedesktop/portal/desktop/request/lumra/%d" % self.next_request
            self.next_request += 1
            info = Gio.DBusNodeInfo.new_for_xml(self.REQUEST_XML)
            self.requests[handle] = connection.register_object(
                handle, info.interfaces[0], self.close, None, None)
            record(call="Inhibit", window=window, reason=options.get("reason"), flags=flags, handle=handle)
            invocation.return_value(GLib.Variant("(o)", (handle,)))

    def close(self, connection, sender, path, interface, method, parameters, invocation):
        registration = self.requests.pop(path, None)
        if registration is not None:
            connection.unregister_object(registration)
        record(call="Close", handle=path)
        invocation.return_value(None)

    def get_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 3) if name == "version" else None


class Logind:
    NAME = "org.freedesktop.login1"
    PATH = "/org/freedesktop/login1"
    XML = """
<node><interface name="org.freedesktop.login1.Manager">
  <signal name="PrepareForSleep"><arg type="b"/></signal>
</interface></node>"""

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def command(self, connection, words):
        if words[:1] == ["sleep"] and len(words) == 2:
            starting = words[1] == "true"
            connection.emit_signal(None, self.PATH, "org.freedesktop.login1.Manager",
                                   "PrepareForSleep", GLib.Variant("(b)", (starting,)))
            connection.flush_sync(None)
            record(signal="PrepareForSleep", starting=starting)


class NetworkManager:
    NAME = "org.freedesktop.NetworkManager"
    PATH = "/org/freedesktop/NetworkManager"
    IFACE = "org.freedesktop.NetworkManager"
    XML = """
<node><interface name="org.freedesktop.NetworkManager">
  <property name="Connectivity" type="u" access="read"/>
  <property name="State" type="u" access="read"/>
  <property name="NetworkingEnabled" type="b" access="read"/>
  <property name="Metered" type="u" access="read"/>
  <property name="PrimaryConnection" type="o" access="read"/>
  <method name="CheckConnectivity"><arg type="u" direction="out"/></method>
  <signal name="StateChanged"><arg type="u"/></signal>
</interface></node>"""
    # NetworkManager's own numbers: connectivity 1 none, 4 full; state 20 disconnected, 70
    # connected with full connectivity.
    STATE_FOR = {1: 20, 2: 60, 3: 60, 4: 70}

    def __init__(self):
        self.connectivity = 4

    def properties(self):
        return {
            "Connectivity": GLib.Variant("u", self.connectivity),
            "State": GLib.Variant("u", self.STATE_FOR.get(self.connectivity, 20)),
            "NetworkingEnabled": GLib.Variant("b", True),
            "Metered": GLib.Variant("u", 4),
            "PrimaryConnection": GLib.Variant("o", "/"),
        }

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "CheckConnectivity":
            invocation.return_value(GLib.Variant("(u)", (self.connectivity,)))

    def get_property(self, connection, sender, path, interface, name):
        return self.properties().get(name)

    def command(self, connection, words):
        if words[:1] == ["connectivity"] and len(words) == 2:
            self.connectivity = int(words[1])
            changed = {k: v for k, v in self.properties().items() if k in ("Connectivity", "State")}
            connection.emit_signal(None, self.PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                   GLib.Variant("(sa{sv}as)", (self.IFACE, changed, [])))
            connection.emit_signal(None, self.PATH, self.IFACE, "StateChanged",
                                   GLib.Variant("(u)", (self.STATE_FOR.get(self.connectivity, 20),)))
            connection.flush_sync(None)
            record(signal="PropertiesChanged", connectivity=self.connectivity)


SERVICES = {
    "session-manager": SessionManager,
    "portal": Portal,
    "logind": Logind,
    "network-manager": NetworkManager,
}
if service not in SERVICES:
    sys.exit(__doc__)
stand_in = SERVICES[service]()
bus = {}


def on_bus(connection, name):
    bus["connection"] = connection
    info = Gio.DBusNodeInfo.new_for_xml(stand_in.XML)
    getter = getattr(stand_in, "get_property", None)
    for interface in info.interfaces:
        connection.register_object(stand_in.PATH, interface, stand_in.call, getter, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("name lost", flush=True)
    sys.exit(1)


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words and "connection" in bus and hasattr(stand_in, "command"):
        stand_in.command(bus["connection"], words)
    return True


Gio.bus_own_name(bus_type, stand_in.NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
loop.run()
