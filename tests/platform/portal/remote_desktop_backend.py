#!/usr/bin/python3
"""A desktop's RemoteDesktop back end for the tests: owns org.freedesktop.impl.portal.desktop.<name> on the
bus in DBUS_SESSION_BUS_ADDRESS and answers the portal's calls. It records every call and is steered by the
test through org.kodeon.test.Backend on /org/kodeon/test:
  Calls() -> as               the calls so far, one line each ("Start", "Keysym 65 1", ...)
  SetAnswer(s call, u code)   the response code CreateSession, SelectDevices or Start answers (0: granted,
                              1: refused by the user, 2: failed)
  SetDevices(u devices)       the devices Start grants (1: keyboard)
  KillPortalAfterKeys(u n)    after n more key presses (but VoidSymbol's), ends the portal's own process (a crash)
  CloseSessions()             closes every open session, as the desktop does when the user revokes it
It is the desktop's Screenshot back end too (the portal offers Screenshot only beside an Access back end,
whose dialog it shows sandboxed programs; recorded as "AccessDialog", answered as SetAnswer("AccessDialog",
code) says; the desktop's own consent for others is the Screenshot call's answer): each Screenshot call writes the screen the test set as a PNG
file of its own and answers with the file's URI, or with a file of another kind:
  SetScreen(u w, u h, ay grey)  the screen's picture (8-bit grey, row by row)
  SetScreenshotFile(s kind)     "png" (the default), "fifo", "directory", "symlink" (to the PNG), "large"
                                (a sparse file of 256 MiB and one byte), "text" (not a picture), "http" (an
                                http:// URI), "remote" (a file:// URI with another host)
  SetAnswer("Screenshot", u code) as for the other calls
With --mutter it passes the sessions and keys on to mutter's own remote-desktop interface on the same bus
(org.gnome.Mutter.RemoteDesktop), consenting at once, as GNOME's back end does after the user's yes.
Prints "ready" once it owns its name."""
import os
import shutil
import signal
import struct
import sys
import tempfile
import zlib

from gi.repository import Gio, GLib

IMPL_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" name="session_handle" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keysym" direction="in"/><arg type="u" name="state" direction="in"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" name="session_handle" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keycode" direction="in"/><arg type="u" name="state" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

SCREENSHOT_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Screenshot">
    <method name="Screenshot">
      <arg type="o" name="handle" direction="in"/><arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

ACCESS_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Access">
    <method name="AccessDialog">
      <arg type="o" name="handle" direction="in"/><arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="s" name="title" direction="in"/>
      <arg type="s" name="subtitle" direction="in"/><arg type="s" name="body" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
  </interface>
</node>"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

CONTROL_XML = """
<node>
  <interface name="org.kodeon.test.Backend">
    <method name="Calls"><arg type="as" direction="out"/></method>
    <method name="SetAnswer"><arg type="s" direction="in"/><arg type="u" direction="in"/></method>
    <method name="SetDevices"><arg type="u" direction="in"/></method>
    <method name="KillPortalAfterKeys"><arg type="u" direction="in"/></method>
    <method name="CloseSessions"/>
    <method name="SetScreen"><arg type="u" direction="in"/><arg type="u" direction="in"/><arg type="ay" direction="in"/></method>
    <method name="SetScreenshotFile"><arg type="s" direction="in"/></method>
  </interface>
</node>"""


MUTTER = "org.gnome.Mutter.RemoteDesktop"
MUTTER_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"


class Backend:
    def __init__(self, connection, mutter):
        self.connection = connection
        self.mutter = mutter
        self.mutter_sessions = {}  # portal session path -> mutter session path
        self.calls = []
        self.answers = {"CreateSession": 0, "SelectDevices": 0, "Start": 0, "Screenshot": 0, "AccessDialog": 0}
        self.screen = (1, 1, b"\xff")
        self.screenshot_kind = "png"
        self.directory = tempfile.mkdtemp(prefix="kodeon-screenshots-")
        self.screenshots = 0
        self.devices = 1
        self.kill_after = None
        self.sessions = {}  # path -> registration id
        self.session_info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]

    def impl_call(self, connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "CreateSession":
            self.calls.append("CreateSession")
            code = self.answers["CreateSession"]
            if code == 0 and self.mutter:
                self.mutter_sessions[args[1]] = self.call_mutter(MUTTER, "/org/gnome/Mutter/RemoteDesktop",
                                                                 "CreateSession", None, "(o)")[0]
            if code == 0:
                self.export_session(args[1])
            invocation.return_value(GLib.Variant("(ua{sv})", (code, {})))
        elif method == "SelectDevices":
            options = args[3]
            self.calls.append("SelectDevices types=%d" % options.get("types", 0))
            invocation.return_value(GLib.Variant("(ua{sv})", (self.answers["SelectDevices"], {})))
        elif method == "Start":
            self.calls.append("Start")
            code = self.answers["Start"]
            if code == 0 and self.mutter:
                self.call_mutter(MUTTER_SESSION, self.mutter_sessions[args[1]], "Start", None, None)
            results = {"devices": GLib.Variant("u", self.devices)} if code == 0 else {}
            invocation.return_value(GLib.Variant("(ua{sv})", (code, results)))
        elif method in ("NotifyKeyboardKeysym", "NotifyKeyboardKeycode"):
            kind = "Keysym" if method == "NotifyKeyboardKeysym" else "Keycode"
            self.calls.append("%s %d %d" % (kind, args[2], args[3]))
            if self.mutter and kind == "Keysym" and args[0] in self.mutter_sessions:
                self.call_mutter(MUTTER_SESSION, self.mutter_sessions[args[0]], "NotifyKeyboardKeysym",
                                 GLib.Variant("(ub)", (args[2] & 0xffffffff, args[3] == 1)), None)
            invocation.return_value(None)
            if args[3] == 1 and args[2] != 0xffffff and self.kill_after is not None:
                self.kill_after -= 1
                if self.kill_after == 0:
                    self.kill_after = None
                    self.kill(sender)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def screenshot_call(self, connection, sender, path, interface, method, params, invocation):
        options = params.unpack()[3]
        self.calls.append("Screenshot interactive=%d" % options.get("interactive", False))
        code = self.answers["Screenshot"]
        results = {"uri": GLib.Variant("s", self.write_screenshot())} if code == 0 else {}
        invocation.return_value(GLib.Variant("(ua{sv})", (code, results)))

    def access_call(self, connection, sender, path, interface, method, params, invocation):
        self.calls.append("AccessDialog")
        invocation.return_value(GLib.Variant("(ua{sv})", (self.answers["AccessDialog"], {})))

    def write_screenshot(self):
        self.screenshots += 1
        path = os.path.join(self.directory, "Screenshot-%d.png" % self.screenshots)
        kind = self.screenshot_kind
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "directory":
            os.mkdir(path)
        elif kind == "large":
            with open(path, "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n")
                f.truncate((256 << 20) + 1)
        elif kind == "text":
            with open(path, "w") as f:
                f.write("not a picture\n")
        else:
            with open(path, "wb") as f:
                f.write(png(*self.screen))
            if kind == "symlink":
                link = path + ".link.png"
                os.symlink(path, link)
                path = link
        if kind == "http":
            return "http://127.0.0.1/screenshot.png"
        if kind == "remote":
            return "file://elsewhere" + path
        return GLib.filename_to_uri(path, None)

    def impl_property(self, connection, sender, path, interface, name):
        if name == "AvailableDeviceTypes":
            return GLib.Variant("u", 7)
        return GLib.Variant("u", 1)

    def call_mutter(self, interface, path, method, parameters, reply):
        result = self.connection.call_sync(MUTTER, path, interface, method, parameters,
                                           GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                                           5000, None)
        return result.unpack() if result is not None else None

    def kill(self, sender):
        pid = self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)),
                                        GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        self.calls.append("KilledPortal")
        os.kill(pid, signal.SIGKILL)

    def export_session(self, path):
        def session_call(connection, sender, object_path, interface, method, params, invocation):
            self.calls.append("SessionClose")
            mutter_session = self.mutter_sessions.pop(object_path, None)
            if mutter_session is not None:
                self.call_mutter(MUTTER_SESSION, mutter_session, "Stop", None, None)
            self.unexport(object_path)
            invocation.return_value(None)

        def session_property(connection, sender, object_path, interface, name):
            return GLib.Variant("u", 1)

        self.sessions[path] = self.connection.register_object(path, self.session_info, session_call,
                                                              session_property, None)

    def unexport(self, path):
        registration = self.sessions.pop(path, None)
        if registration is not None:
            self.connection.unregister_object(registration)

    def control_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "SetScreen":
            # The picture's bytes as they are (unpacking them one by one takes seconds).
            grey = params.get_child_value(2).get_data_as_bytes().get_data()
            self.screen = (params.get_child_value(0).get_uint32(), params.get_child_value(1).get_uint32(), grey)
            invocation.return_value(None)
            return
        args = params.unpack()
        if method == "Calls":
            invocation.return_value(GLib.Variant("(as)", (self.calls,)))
            return
        if method == "SetAnswer":
            self.answers[args[0]] = args[1]
        elif method == "SetDevices":
            self.devices = args[0]
        elif method == "KillPortalAfterKeys":
            self.kill_after = args[0]
        elif method == "SetScreenshotFile":
            self.screenshot_kind = args[0]
        elif method == "CloseSessions":
            for path in list(self.sessions):
                self.connection.emit_signal(None, path, "org.freedesktop.impl.portal.Session", "Closed", None)
                self.unexport(path)
        invocation.return_value(None)


def png(width, height, grey):
    """An 8-bit grey PNG of the picture."""
    rows = b"".join(b"\0" + grey[y * width:(y + 1) * width] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    name = sys.argv[1]
    address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    backend = Backend(connection, "--mutter" in sys.argv[2:])
    impl = Gio.DBusNodeInfo.new_for_xml(IMPL_XML).interfaces[0]
    control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", impl, backend.impl_call, backend.impl_property,
                               None)
    screenshot = Gio.DBusNodeInfo.new_for_xml(SCREENSHOT_XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", screenshot, backend.screenshot_call,
                               backend.impl_property, None)
    access = Gio.DBusNodeInfo.new_for_xml(ACCESS_XML).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", access, backend.access_call, None, None)
    connection.register_object("/org/kodeon/test", control, backend.control_call, None, None)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *args: loop.quit())

    def acquired(*args):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(connection, "org.freedesktop.impl.portal.desktop." + name,
                                   Gio.BusNameOwnerFlags.NONE, acquired, lambda *args: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    shutil.rmtree(backend.directory, ignore_errors=True)


if __name__ == "__main__":
    main()
