#!/usr/bin/python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the
session bus it is started on. Prints "ready", then one JSON line per Notify call: what the
client sent (the image-data hint's pixels in base64) and the id it was given. A second
interface, org.lumra.Test.Notifications, lets a test click a notification (ActionInvoked with
"default"), as a listener's click on a notification bubble does, or close it as the listener
does (NotificationClosed with reason 2).

Usage: notification_service.py [--hang] [CAPABILITY ...]   (default: body body-markup actions)
  --hang  records each Notify call and never answers it, as a service that is stuck does
"""
import base64
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.lumra.Test.Notifications">
    <method name="Click"><arg type="u" direction="in"/></method>
    <method name="Dismiss"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""

hang = "--hang" in sys.argv[1:]
capabilities = [arg for arg in sys.argv[1:] if not arg.startswith("--")] or ["body", "body-markup", "actions"]
next_id = 1
shown = set()
# The calls left unanswered, kept so that none is answered or dropped by being let go.
unanswered = []


def plain(value):
    """A hint's value as JSON can hold it."""
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, (bytes, bytearray)):
        return base64.b64encode(bytes(value)).decode()
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def image(variant):
    width, height, rowstride, has_alpha, bits, channels, data = variant.unpack()
    return {
        "width": width,
        "height": height,
        "rowstride": rowstride,
        "has_alpha": has_alpha,
        "bits_per_sample": bits,
        "channels": channels,
        "data": base64.b64encode(bytes(data)).decode(),
    }


def emit(connection, signal, parameters):
    connection.emit_signal(None, PATH, NAME, signal, parameters)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global next_id
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "lumra tests", "1", "1.2")))
    elif method == "Notify":
        app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = parameters.unpack()
        if replaces_id in shown:
            nid = replaces_id
        else:
            nid = next_id
            next_id += 1
        shown.add(nid)
        raw = parameters.get_child_value(6)
        record_hints = {}
        for i in range(raw.n_children()):
            entry = raw.get_child_value(i)
            key = entry.get_child_value(0).get_string()
            value = entry.get_child_value(1).get_variant()
            record_hints[key] = image(value) if key in ("image-data", "image_data", "icon_data") else plain(value)
        record = {
            "id": nid,
            "sender": sender,
            "app_name": app_name,
            "replaces_id": replaces_id,
            "app_icon": app_icon,
            "summary": summary,
            "body": body,
            "actions": list(actions),
            "hints": record_hints,
            "expire_timeout": timeout,
        }
        print(json.dumps(record), flush=True)
        if hang:
            unanswered.append(invocation)
        else:
            invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        (nid,) = parameters.unpack()
        if nid in shown:
            shown.discard(nid)
            emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
        invocation.return_value(None)
    elif method == "Click":
        (nid,) = parameters.unpack()
        emit(connection, "ActionInvoked", GLib.Variant("(us)", (nid, "default")))
        invocation.return_value(None)
    elif method == "Dismiss":
        (nid,) = parameters.unpack()
        shown.discard(nid)
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
        invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in info.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("name lost", flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
