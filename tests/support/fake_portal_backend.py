#!/usr/bin/python3
"""A portal backend for tests (screen cast and global shortcuts): it stands
where a desktop's own backend would, behind the real portal frontend, and
answers without a dialog.

Usage: fake_portal_backend.py BUS_NAME CONFIG_JSON CALL_LOG

CONFIG_JSON (the cursor modes and version are read at start, since the
frontend reads them once; the rest again at every call, so a test can
hand out the node of a producer it starts later):
  streams       list of {"node_id": N, "position": [x, y], "size": [w, h]};
                position and size may be left out
  answer        what Start answers: "grant" (0), "cancel" (1), "fail" (2) or
                "never" (no answer at all, like a dialog nobody looks at)
  cursor_modes  the AvailableCursorModes bitmask
  version       the interface version the backend claims
  restore_data  whether Start hands back restore data when asked to persist
  shortcuts_answer  what BindShortcuts answers: "grant" (every shortcut bound
                to its preferred trigger, none without one), "cancel" or "never"

A test presses a bound shortcut by calling Press(id) on the interface
org.ostrel.test.FakeDesktop of this backend's object.

Every call is appended to CALL_LOG as one JSON line: the method name and its
options, each option as {"type": D-Bus signature, "value": ...}, so a test
can see exactly what the frontend passed on.
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL_SCREENCAST = "org.freedesktop.impl.portal.ScreenCast"
IMPL_SHORTCUTS = "org.freedesktop.impl.portal.GlobalShortcuts"
TEST_CONTROL = "org.ostrel.test.FakeDesktop"
IMPL_SESSION = "org.freedesktop.impl.portal.Session"
IMPL_REQUEST = "org.freedesktop.impl.portal.Request"
PROPERTIES = "org.freedesktop.DBus.Properties"
OBJECT_PATH = "/org/freedesktop/portal/desktop"

SIGNATURES = [
    (dbus.Boolean, "b"), (dbus.Byte, "y"), (dbus.Int16, "n"), (dbus.UInt16, "q"),
    (dbus.Int32, "i"), (dbus.UInt32, "u"), (dbus.Int64, "x"), (dbus.UInt64, "t"),
    (dbus.Double, "d"), (dbus.ObjectPath, "o"), (dbus.Signature, "g"), (dbus.String, "s"),
    (dbus.Struct, "r"), (dbus.Array, "a"), (dbus.Dictionary, "e"),
]


def signature_of(value):
    for kind, letter in SIGNATURES:
        if isinstance(value, kind):
            return letter
    return "?"


def plain(value):
    """D-Bus values as JSON, keeping the signature of every basic value."""
    if isinstance(value, (dbus.Struct, dbus.Array, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return value if not isinstance(value, bool) else bool(value)
    return str(value)


def typed(options):
    return {str(k): {"type": signature_of(v), "value": plain(v)} for k, v in options.items()}


class Session(dbus.service.Object):
    def __init__(self, bus, path, sessions):
        super().__init__(bus, path)
        self.path = path
        self.sessions = sessions
        self.shortcuts = []

    @dbus.service.method(IMPL_SESSION, in_signature="", out_signature="")
    def Close(self):
        log({"method": "Session.Close", "session": self.path})
        self.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal(IMPL_SESSION, signature="")
    def Closed(self):
        pass


class Request(dbus.service.Object):
    @dbus.service.method(IMPL_REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class GlobalShortcuts(dbus.service.Object):
    """The global shortcuts of FakeDesktop (whose sessions, bus and config it
    uses): every session binds once, a shortcut without a preferred trigger
    gets no keys, and a press reaches the sessions that bound the shortcut. A
    base class, so that CreateSession can mean one thing per interface on the
    one object."""

    @dbus.service.method(IMPL_SHORTCUTS, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        log({"method": "ShortcutsCreateSession", "app_id": str(app_id), "options": typed(options)})
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, self.sessions)
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL_SHORTCUTS, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, reply, error):
        log({"method": "BindShortcuts", "session": str(session_handle),
             "shortcuts": plain(shortcuts)})
        answer = self.read_config().get("shortcuts_answer", "grant")
        if answer == "never":
            Request(self.bus, handle)
            return
        if answer != "grant":
            reply(dbus.UInt32(1 if answer == "cancel" else 2), dbus.Dictionary({}, signature="sv"))
            return
        session = self.sessions.get(str(session_handle))
        bound = []
        for shortcut_id, props in shortcuts:
            trigger = str(props.get("preferred_trigger", ""))
            bound.append(dbus.Struct([dbus.String(shortcut_id), dbus.Dictionary(
                {"description": props.get("description", dbus.String("")),
                 "trigger_description": dbus.String(trigger)}, signature="sv")],
                signature="sa{sv}"))
        if session is not None:
            session.shortcuts = [str(s[0]) for s in shortcuts]
        reply(dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array(bound, signature="(sa{sv})")},
                                              signature="sv"))

    @dbus.service.method(IMPL_SHORTCUTS, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.signal(IMPL_SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(TEST_CONTROL, in_signature="s", out_signature="")
    def Press(self, shortcut_id):
        for path, session in list(self.sessions.items()):
            if str(shortcut_id) in session.shortcuts:
                self.Activated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(0),
                               dbus.Dictionary({}, signature="sv"))


class FakeDesktop(GlobalShortcuts):
    """The backend's one object: the screen cast, and the shortcuts of its base."""

    def __init__(self, bus, config_path):
        super().__init__(bus, OBJECT_PATH)
        self.bus = bus
        self.config_path = config_path
        self.config = self.read_config()
        self.sessions = {}
        self.persist = {}
        self.runs = 0

    def read_config(self):
        with open(self.config_path) as f:
            return json.load(f)

    def properties(self, interface):
        if interface == IMPL_SHORTCUTS:
            return {"version": dbus.UInt32(1)}
        return {
            "AvailableSourceTypes": dbus.UInt32(self.config.get("source_types", 1 | 2)),
            "AvailableCursorModes": dbus.UInt32(self.config.get("cursor_modes", 1 | 2 | 4)),
            "version": dbus.UInt32(self.config.get("version", 4)),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties(interface)

    @dbus.service.method(IMPL_SCREENCAST, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        log({"method": "CreateSession", "app_id": str(app_id), "options": typed(options)})
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, self.sessions)
        return dbus.UInt32(0), dbus.Dictionary({"session_id": dbus.String("fake")}, signature="sv")

    @dbus.service.method(IMPL_SCREENCAST, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectSources(self, handle, session_handle, app_id, options):
        log({"method": "SelectSources", "app_id": str(app_id), "options": typed(options)})
        self.persist[str(session_handle)] = int(options.get("persist_mode", 0))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL_SCREENCAST, in_signature="oossa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def Start(self, handle, session_handle, app_id, parent_window, options, reply, error):
        log({"method": "Start", "app_id": str(app_id), "parent_window": str(parent_window),
             "options": typed(options)})
        config = self.read_config()
        answer = config.get("answer", "grant")
        if answer == "never":
            # Keep the request alive and never answer: the caller's bound ends it.
            Request(self.bus, handle)
            return
        if answer == "cancel":
            reply(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            return
        if answer == "fail":
            reply(dbus.UInt32(2), dbus.Dictionary({}, signature="sv"))
            return
        streams = []
        for stream in config.get("streams", []):
            props = {"source_type": dbus.UInt32(1)}
            if "position" in stream:
                props["position"] = dbus.Struct([dbus.Int32(v) for v in stream["position"]], signature="ii")
            if "size" in stream:
                props["size"] = dbus.Struct([dbus.Int32(v) for v in stream["size"]], signature="ii")
            streams.append(dbus.Struct([dbus.UInt32(stream["node_id"]),
                                        dbus.Dictionary(props, signature="sv")], signature="ua{sv}"))
        results = {"streams": dbus.Array(streams, signature="(ua{sv})")}
        persist = self.persist.get(str(session_handle), 0)
        if persist and config.get("restore_data", True):
            results["persist_mode"] = dbus.UInt32(persist)
            # The data names the run that made it, so a test sees it come back.
            self.runs += 1
            results["restore_data"] = dbus.Struct(
                [dbus.String("ostrel-test"), dbus.UInt32(1),
                 dbus.String("run %d" % self.runs, variant_level=1)], signature="suv")
        reply(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))


call_log = None


def log(entry):
    call_log.write(json.dumps(entry, ensure_ascii=False) + "\n")
    call_log.flush()


def main():
    global call_log
    bus_name, config_path, log_path = sys.argv[1:4]
    call_log = open(log_path, "a", encoding="utf-8")
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = FakeDesktop(bus, config_path)
    # The name last: once it shows on the bus, every object answers.
    name = dbus.service.BusName(bus_name, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name, service


if __name__ == "__main__":
    main()
