#!/usr/bin/env python3
"""Prints, as JSON, the accessibility tree of one application as a screen reader reads it over
AT-SPI: [role name, accessible name, states] of every object, depth first.

Usage: a11y_tree.py <application name>. Exits 2 when no such application is on the bus."""
import json
import sys

import pyatspi


def walk(node, out, depth=0):
    if node is None or depth > 60:
        return
    try:
        states = node.getState().getStates()
        out.append([node.getRoleName(), node.name or "", [pyatspi.stateToString(s) for s in states]])
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # an object that went away while read
        return
    for child in children:
        walk(child, out, depth + 1)


def main():
    wanted = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    found = [a for a in apps if a is not None and a.name == wanted]
    if not found:
        print(json.dumps([a.name for a in apps if a is not None]))
        sys.exit(2)
    out = []
    for app in found:
        walk(app, out)
    print(json.dumps(out))


main()
