#!/usr/bin/env python3
"""Reads a running program through AT-SPI, as a screen reader does.

  atspi_probe.py dump PID            the program's windows as JSON: every object
                                     shown, with its role, name, description,
                                     states; tables with their columns and
                                     first rows; texts and values
  atspi_probe.py listen PID SECONDS  prints each name or text change the program
                                     announces, one JSON line each, until
                                     SECONDS passed ("ready" once listening)
  atspi_probe.py act PID ROW COL NAME
                                     runs the default action of a cell of the
                                     table of that name

Exits 77 when AT-SPI cannot be reached or the program is not on it.
"""
import json
import sys
import time

try:
    import pyatspi
except Exception as e:  # noqa: BLE001 - any failure means: no AT-SPI here
    print("pyatspi cannot be loaded: %s" % e, file=sys.stderr)
    sys.exit(77)

ROWS_READ = 10


def app_of(pid, wait=15.0):
    end = time.monotonic() + wait
    while True:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.get_process_id() == pid:
                    return app
        except Exception as e:  # noqa: BLE001
            last = e
        if time.monotonic() > end:
            print("the program (pid %d) is not on the accessibility bus" % pid, file=sys.stderr)
            sys.exit(77)
        time.sleep(0.2)


def states(acc):
    s = acc.getState()
    names = []
    for st, name in ((pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_VISIBLE, "visible"),
                     (pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_FOCUSED, "focused"),
                     (pyatspi.STATE_CHECKED, "checked"), (pyatspi.STATE_PRESSED, "pressed"),
                     (pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_ENABLED, "enabled"),
                     (pyatspi.STATE_ACTIVE, "active")):
        if s.contains(st):
            names.append(name)
    return names


def actions(acc):
    try:
        a = acc.queryAction()
    except NotImplementedError:
        return []
    return [{"name": a.getName(i), "description": a.getDescription(i)} for i in range(a.nActions)]


def cell(c):
    return {"name": c.name, "description": c.description, "actions": actions(c)} if c else None


def node(acc, depth=0):
    d = {"role": acc.getRoleName(), "name": acc.name or "", "description": acc.description or "",
         "states": states(acc)}
    try:
        t = acc.queryText()
        d["text"] = t.getText(0, -1)
    except NotImplementedError:
        pass
    try:
        v = acc.queryValue()
        d["value"] = v.currentValue
    except NotImplementedError:
        pass
    try:
        table = acc.queryTable()
        d["table"] = {
            "rows": table.nRows,
            "columns": [table.getColumnDescription(c) for c in range(table.nColumns)],
            "headers": [(table.getColumnHeader(c).name if table.getColumnHeader(c) else None)
                        for c in range(table.nColumns)],
            "cells": [[cell(table.getAccessibleAt(r, c)) for c in range(table.nColumns)]
                      for r in range(min(table.nRows, ROWS_READ))],
        }
        return d  # its children are the cells, read above
    except NotImplementedError:
        pass
    if depth < 40 and acc.getRole() != pyatspi.ROLE_TREE and acc.getRole() != pyatspi.ROLE_TREE_TABLE:
        kids = []
        for i in range(acc.childCount):
            k = acc.getChildAtIndex(i)
            if k is not None and k.getState().contains(pyatspi.STATE_SHOWING):
                kids.append(node(k, depth + 1))
        d["children"] = kids
    elif acc.childCount:
        # A tree: its rows, not the whole hierarchy of items.
        d["items"] = [(acc.getChildAtIndex(i).name if acc.getChildAtIndex(i) else None)
                      for i in range(min(acc.childCount, 50))]
    return d


def dump(pid):
    app = app_of(pid)
    windows = [node(app.getChildAtIndex(i)) for i in range(app.childCount)
               if app.getChildAtIndex(i) is not None]
    print(json.dumps({"app": app.name, "windows": windows}))


def listen(pid, seconds):
    from gi.repository import GLib
    app_of(pid)

    def heard(event):
        try:
            if event.host_application.get_process_id() != pid:
                return
            src = event.source
            print(json.dumps({"type": event.type, "role": src.getRoleName(),
                              "name": src.name or "", "data": str(event.any_data or "")}),
                  flush=True)
        except Exception as e:  # noqa: BLE001
            print(json.dumps({"error": str(e)}), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name",
                                           "object:text-changed:insert", "focus:",
                                           "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    GLib.timeout_add(300, lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


def find_table(acc, name):
    try:
        acc.queryTable()
        return acc if acc.name == name else None
    except NotImplementedError:
        pass
    for i in range(acc.childCount):
        k = acc.getChildAtIndex(i)
        if k is not None and k.getState().contains(pyatspi.STATE_SHOWING):
            found = find_table(k, name)
            if found:
                return found
    return None


def act(pid, row, col, name):
    app = app_of(pid)
    table = find_table(app, name)
    target = table.queryTable().getAccessibleAt(row, col)
    target.queryAction().doAction(0)
    print("done")


if __name__ == "__main__":
    cmd, pid = sys.argv[1], int(sys.argv[2])
    if cmd == "dump":
        dump(pid)
    elif cmd == "listen":
        listen(pid, float(sys.argv[3]))
    elif cmd == "act":
        act(pid, int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
