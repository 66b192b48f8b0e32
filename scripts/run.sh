#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds and runs the panel with the reference service and the demo site on this machine.
# With no display, runs both on a virtual display for a few seconds and saves a screenshot.
# KAVEX_TV=SCREEN (a screen name such as HDMI-1) makes the service mirror the rest of the desktop
# onto that screen, full screen, instead of showing its preview window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/ensure-deps.sh"
cmake --preset default >/dev/null
cmake --build --preset default --target kavex_apps

# Notifications travel on the session bus: bring one when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${KAVEX_IN_PRIVATE_BUS:-}" ]; then
    export KAVEX_IN_PRIVATE_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi

build="$root/build"
. "$root/scripts/common.sh"

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
    # A server session (root over ssh, a container) often has no runtime directory; Qt wants one.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d)
        temporaries+=("$XDG_RUNTIME_DIR")
        export XDG_RUNTIME_DIR
    fi
    start_virtual_display 90 130 1024x768x24
fi

# The demo site stands in for the maker's site, on loopback.
start_demo_site "$root/demo"
echo "Demo site at $KAVEX_INFO_SITE_BASE"

if (exec 3<>/dev/tcp/127.0.0.1/33445) 2>/dev/null; then
    echo "A Kavex2 service already listens on 127.0.0.1:33445; using it."
else
    if [ -n "${KAVEX_TV:-}" ]; then
        "$build/kavex2/kavex2-service" --mirror auto --tv "$KAVEX_TV" &
    else
        "$build/kavex2/kavex2-service" --preview &
    fi
    pids+=($!)
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/33445) 2>/dev/null && break
        sleep 0.1
    done
fi

if [ "$headless" -eq 0 ]; then
    "$build/kavex-tuner" "$@"
    exit $?
fi

"$build/kavex-tuner" "$@" &
tuner=$!
pids+=("$tuner")
sleep 2
# No window manager places them: the TV preview goes beside the panel.
for preview in $(xdotool search --name '^Kavex2 TV preview$' 2>/dev/null); do
    xdotool windowmove "$preview" 330 0
done
sleep 1
mkdir -p "$build/screenshots"
shot="$build/screenshots/panel.png"
# The whole virtual screen, cut down to what is on it: the panel and any alert over it.
import -window root "$shot"
convert "$shot" -trim +repage "$shot"
echo "No display here: the panel ran on a virtual display. Screenshot: $shot"
