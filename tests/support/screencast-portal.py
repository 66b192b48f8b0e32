#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop portal with a screen cast and no dialog, for tests.

Owns org.freedesktop.portal.Desktop on the session bus and answers CreateSession,
SelectSources, Start and OpenPipeWireRemote the way the portal does: each answer is a Response
signal on a request object named after the caller and its handle_token, sent after the reply.
Start shares a synthetic screen: a GStreamer videotestsrc given to PipeWire (pipewiresink
mode=provide), one per started session. OpenPipeWireRemote hands out a fresh connection to the
PipeWire daemon's socket.

The test steers it through com.kavex.test.PortalStandIn at / (a name of its own, which stays
when the portal vanishes):
  Answer(method s, response u)  what the dialog says to that method's requests from now on
  Hold(method s)                that method's requests wait for good, as a dialog nobody answers
  Offer(screencast b)           whether the portal has the ScreenCast interface at all
  Vanish() / Appear()           gives up / takes back the portal's name
  EndStream()                   the user stops sharing: the screen's node goes, Closed is sent
  Early(early b)                answers before the reply, as a fast portal may: a caller that
                                subscribes to the Response only after the call misses it
  Calls() -> s                  what it was asked, as JSON: method, session, options
Prints "ready" on standard output once both names are owned.
"""

import argparse
import ctypes
import json
import os
import signal
import socket
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SCREENCAST = "org.freedesktop.portal.ScreenCast"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "com.kavex.test.PortalStandIn"
VERSION = 4


def plain(value):
    """D-Bus values as JSON ones."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    if isinstance(value, float):
        return float(value)
    return str(value)


def die_with_parent():
    # The screen goes when the stand-in goes, however it ends.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)


class Screen:
    """One synthetic screen on PipeWire, and its node."""

    def __init__(self, source, name):
        self.name = name
        self.process = subprocess.Popen(
            ["gst-launch-1.0", "-q"] + source.split() +
            ["!", "pipewiresink", "mode=provide",
             "stream-properties=props,media.class=Video/Source,node.name=" + name],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        self.node = None

    def find_node(self):
        """The node's id once PipeWire has it, else None."""
        try:
            dump = subprocess.run(["pw-dump"], capture_output=True, timeout=5, text=True)
            objects = json.loads(dump.stdout or "[]")
        except (subprocess.SubprocessError, ValueError):
            return None
        for entry in objects:
            props = (entry.get("info") or {}).get("props") or {}
            if entry.get("type", "").endswith(":Node") and props.get("node.name") == self.name:
                self.node = entry["id"]
                return self.node
        return None

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.closed = False

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.closed = True
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, path):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.screen = None
        self.persist = 0

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record("Session.Close", self.path, {})
        self.end()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    def end(self):
        if self.screen:
            self.screen.end()
            self.screen = None
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, source):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.source = source
        self.answers = {}
        self.early = False
        self.held = set()
        self.screencast = True
        self.calls = []
        self.sessions = {}
        self.tokens = 0
        self.screens = 0
        self.name = None

    def record(self, method, session, options):
        self.calls.append({"method": method, "session": str(session), "options": plain(options)})

    def offered(self):
        if not self.screencast:
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")

    def request(self, sender, options, method, answer):
        """The request object for a call, answered once the reply is out."""
        token = str(options.get("handle_token", "t%d" % len(self.calls)))
        path = "%s/request/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"), token)
        req = Request(self.bus, path)

        def respond():
            if req.closed or method in self.held:
                return False
            response = self.answers.get(method, 0)
            results = answer() if response == 0 else {}
            if results is None:
                GLib.timeout_add(100, respond)  # the screen's node is not there yet
                return False
            req.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            req.remove_from_connection()
            return False

        if self.early:
            respond()
        else:
            GLib.timeout_add(5, respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != SCREENCAST or not self.screencast:
            raise dbus.exceptions.DBusException(
                "No such interface " + interface, name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.Dictionary({"AvailableSourceTypes": dbus.UInt32(1 | 2),
                                "AvailableCursorModes": dbus.UInt32(1 | 2 | 4),
                                "version": dbus.UInt32(VERSION)}, signature="sv")

    @dbus.service.method(SCREENCAST, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        self.offered()
        self.record("CreateSession", "", options)
        token = str(options.get("session_handle_token", "s%d" % len(self.calls)))
        path = "%s/session/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"), token)

        def answer():
            self.sessions[path] = Session(self, path)
            return {"session_handle": path}
        return self.request(sender, options, "CreateSession", answer)

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SelectSources(self, session, options, sender):
        self.offered()
        self.record("SelectSources", session, options)
        if str(session) in self.sessions:
            self.sessions[str(session)].persist = int(options.get("persist_mode", 0))
        return self.request(sender, options, "SelectSources", lambda: {})

    @dbus.service.method(SCREENCAST, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        self.offered()
        self.record("Start", session, options)
        started = self.sessions.get(str(session))
        if started is None:
            raise dbus.exceptions.DBusException(
                "No such session", name="org.freedesktop.portal.Error.NotFound")

        def answer():
            if started.screen is None:
                self.screens += 1
                started.screen = Screen(self.source, "kavex-screen-%d-%d" % (os.getpid(),
                                                                                 self.screens))
            if started.screen.node is None and started.screen.find_node() is None:
                return None
            results = {"streams": dbus.Array(
                [dbus.Struct((dbus.UInt32(started.screen.node),
                              dbus.Dictionary({"source_type": dbus.UInt32(1)}, signature="sv")),
                             signature="ua{sv}")], signature="(ua{sv})")}
            if started.persist:
                self.tokens += 1
                results["restore_token"] = "stand-in-token-%d" % self.tokens
            return results
        return self.request(sender, options, "Start", answer)

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="h")
    def OpenPipeWireRemote(self, session, options):
        self.offered()
        self.record("OpenPipeWireRemote", session, options)
        if str(session) not in self.sessions:
            raise dbus.exceptions.DBusException(
                "No such session", name="org.freedesktop.portal.Error.NotFound")
        runtime = os.environ.get("PIPEWIRE_RUNTIME_DIR") or os.environ["XDG_RUNTIME_DIR"]
        remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        remote.connect(os.path.join(runtime, os.environ.get("PIPEWIRE_REMOTE", "pipewire-0")))
        fd = dbus.types.UnixFd(remote)
        remote.close()
        return fd

    def end_streams(self):
        for session in list(self.sessions.values()):
            if session.screen:
                session.Closed(dbus.Dictionary({}, signature="sv"))
                session.end()

    def end_all(self):
        for session in list(self.sessions.values()):
            session.end()


class Control(dbus.service.Object):
    def __init__(self, bus, portal):
        super().__init__(bus, "/")
        self.portal = portal

    @dbus.service.method(CONTROL, in_signature="su", out_signature="")
    def Answer(self, method, response):
        self.portal.answers[str(method)] = int(response)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Hold(self, method):
        self.portal.held.add(str(method))

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def Early(self, early):
        self.portal.early = bool(early)

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def Offer(self, screencast):
        self.portal.screencast = bool(screencast)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Vanish(self):
        self.portal.end_all()
        self.portal.bus.release_name(PORTAL)
        self.portal.name = None

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Appear(self):
        self.portal.name = dbus.service.BusName(PORTAL, self.portal.bus, do_not_queue=True)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def EndStream(self):
        self.portal.end_streams()

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.portal.calls)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--screen", required=True,
                        help="the GStreamer source of the synthetic screen, up to its caps")
    parser.add_argument("--no-screencast", action="store_true",
                        help="a portal without the ScreenCast interface")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, args.screen)
    portal.screencast = not args.no_screencast
    control = Control(bus, portal)
    names = [dbus.service.BusName(CONTROL, bus, do_not_queue=True)]
    portal.name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)

    loop = GLib.MainLoop()
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, number, loop.quit)
    print("ready", flush=True)
    try:
        loop.run()
    finally:
        portal.end_all()
    del control, names


if __name__ == "__main__":
    sys.exit(main())
