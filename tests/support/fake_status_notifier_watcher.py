#!/usr/bin/python3
"""The StatusNotifier side of a desktop's panel, for tests: it owns
org.kde.StatusNotifierWatcher on the session bus and says that a host shows
the items, as panels of Wayland desktops do. Every item that registers is
printed as "item SERVICE PATH", then its tooltip title as "tooltip TEXT"
once it answers; "ready" comes first, once the name is owned.
"""

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
INTERFACE_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
 <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
 <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
 <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
 <property name="ProtocolVersion" type="i" access="read"/>
 <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
 <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
 <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

items = []


def say(*words):
    print(*words, flush=True)


def read_tooltip(connection, service, path):
    try:
        reply = connection.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                                     GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "ToolTip")),
                                     None, Gio.DBusCallFlags.NONE, 3000, None)
        say("tooltip", reply.unpack()[0][2])
    except GLib.Error as error:
        say("tooltip-error", error.message)
    return False


def on_call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(None)
    if method != "RegisterStatusNotifierItem":
        return
    argument = parameters.unpack()[0]
    # Some items name their object path, others their service.
    service, item_path = (sender, argument) if argument.startswith("/") else (argument, "/StatusNotifierItem")
    items.append(service + item_path)
    say("item", service, item_path)
    connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                           GLib.Variant("(s)", (service + item_path,)))
    GLib.idle_add(read_tooltip, connection, service, item_path)


def on_get(connection, sender, path, interface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)


def main():
    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda connection, name: say("ready"), lambda connection, name: say("lost"))
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
