#!/usr/bin/python3
"""A first instance on its way out: owns the player's name on the session bus it is started on,
prints "ready", and ends without a word at the first call any launch makes to it, as a player
that is quitting does while the bus still names it the owner.

Usage: vanishing_instance.py NAME
"""
import os
import sys

from gi.repository import Gio, GLib

NAME = sys.argv[1]


def on_message(connection, message, incoming):
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        os._exit(0)
    return message


def on_bus(connection, name):
    connection.add_filter(on_message)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("name lost", flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
