# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# What a screen reader finds in the panel over AT-SPI. Prints, one a line, "start|role|name|checked|
# focused" for each object of the kavex-tuner application that is focused or a check box once the
# mode buttons are coloured; then opens the information page with the Info button's own action,
# leaves it with Escape (xdotool), and prints "closed|role|name" for each object then focused and
# "announced|role|name" for each focus the bridge announced meanwhile. Exit status 2 when the
# application does not show up within the bound.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

BOUND = 10


def find_application():
    deadline = time.time() + BOUND
    while time.time() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and "kavex" in (application.name or "").lower():
                return application
        time.sleep(0.2)
    return None


def walk(node, visit):
    try:
        visit(node, node.getState())
    except Exception:
        return
    for child in node:
        if child is not None:
            walk(child, visit)


def snapshot(application):
    found = []
    focused = []
    buttons = {}

    def visit(node, states):
        role = node.getRoleName()
        is_focused = states.contains(pyatspi.STATE_FOCUSED)
        if is_focused or role == "check box":
            found.append("%s|%s|%d|%d" % (role, node.name,
                                          states.contains(pyatspi.STATE_CHECKED), is_focused))
        if is_focused:
            focused.append("%s|%s" % (role, node.name))
        if role == "push button":
            buttons[node.name] = node

    walk(application, visit)
    return found, focused, buttons


application = find_application()
if application is None:
    sys.exit(2)
# The first status refresh colours the buttons half a second after launch.
deadline = time.time() + BOUND
while True:
    found, focused, buttons = snapshot(application)
    if any(line.startswith("check box|On|1|") for line in found) or time.time() > deadline:
        break
    time.sleep(0.2)
for line in found:
    print("start|" + line)

announced = []


def on_focus(event):
    if event.detail1 == 1:
        announced.append("%s|%s" % (event.source.getRoleName(), event.source.name))


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
loop = GLib.MainLoop()
opened_at = time.time()


def open_page():
    buttons["Info"].queryAction().doAction(0)
    GLib.timeout_add(200, wait_for_back)
    return False


def wait_for_back():
    _, focused_now, _ = snapshot(application)
    if "push button|Back" in focused_now or time.time() - opened_at > BOUND:
        del announced[:]
        subprocess.run(["xdotool", "key", "Escape"], check=False)
        GLib.timeout_add(1500, report)
        return False
    return True


def report():
    _, focused_now, _ = snapshot(application)
    for line in focused_now:
        print("closed|" + line)
    for line in announced:
        print("announced|" + line)
    loop.quit()
    return False


GLib.timeout_add(100, open_page)
loop.run()
