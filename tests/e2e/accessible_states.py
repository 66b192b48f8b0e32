# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# What a screen reader finds in the panel over AT-SPI: one line per named object of the kavex-tuner
# application that is focused or checkable by role, "role|name|checked|focused"; exit status 2
# when the application does not show up within the bound.
import sys
import time

import pyatspi

BOUND = 10


def find_application():
    deadline = time.time() + BOUND
    while time.time() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and "kavex" in (application.name or "").lower():
                return application
        time.sleep(0.2)
    return None


def walk(node, found):
    try:
        states = node.getState()
        role = node.getRoleName()
        focused = states.contains(pyatspi.STATE_FOCUSED)
        if focused or role == "check box":
            found.append("%s|%s|%d|%d" % (role, node.name,
                                          states.contains(pyatspi.STATE_CHECKED), focused))
    except Exception:
        return
    for child in node:
        if child is not None:
            walk(child, found)


application = find_application()
if application is None:
    sys.exit(2)
# The first status refresh colours the buttons half a second after launch.
deadline = time.time() + BOUND
while True:
    found = []
    walk(application, found)
    if any(line.startswith("check box|On|1|") for line in found) or time.time() > deadline:
        break
    time.sleep(0.2)
print("\n".join(found))
