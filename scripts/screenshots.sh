#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the README's screenshots from the real binaries on a virtual display: the panel, the
# calibration view, the information page and the service's TV preview.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"
out="${1:-$root/docs/screenshots}"
build_on_private_bus kavex_apps -- "$@"

start_virtual_display 140 180 1280x800x24
start_demo_site "$root/demo"

start_service --preview
# A settings store in which every help text has been seen, so the shots show the panel itself.
config=$(seen_help_config)
temporaries+=("$config")
export XDG_CONFIG_HOME="$config"

"$build/kavex-tuner" &
pids+=($!)
window=""
for _ in $(seq 50); do
    window=$(xdotool search --name '^KavexTuner$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
xdotool windowmove "$window" 0 0
sleep 1.5
mkdir -p "$out"

# Shots are cut from the whole screen: the web engine's first page gives the panel a new native
# window, so a window id would not last. The panel sits at the top left.
shot() {
    import -window root "$out/$1"
    convert "$out/$1" -crop "${2:-320x480+0+0}" +repage "$out/$1"
}

# Positions inside the 320 by 480 window.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
drag() {
    xdotool mousemove --window "$window" "$1" "$2" mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove --window "$window" $(($1 + ($3 - $1) * step / 10)) $(($2 + ($4 - $2) * step / 10))
        sleep 0.03
    done
    xdotool mouseup 1
}

click 43 324    # Gaming: the panel then shows the service's answer
sleep 0.8
shot panel.png

# The panel from the keyboard alone: Tab to Gaming shows the focus ring; the same panel in grey
# shows which titles are in force without their colour; Left held by its arrow key looks pressed.
xdotool windowfocus --sync "$window" 2>/dev/null || true
for _ in $(seq 17); do xdotool key Tab; done
sleep 0.3
shot focus-ring.png
convert "$out/focus-ring.png" -colorspace Gray "$out/state-in-grey.png"
xdotool keydown Left
sleep 0.4
shot key-hold.png
xdotool keyup Left
sleep 0.5

click 277 210   # Calibrate
sleep 0.5
drag 160 150 200 190
sleep 0.5
shot calibration.png
click 160 448   # Done
sleep 0.3

click 277 384   # Info
sleep 3
shot information.png

preview=$(xdotool search --name '^Kavex2 TV preview$' 2>/dev/null | head -n 1 || true)
if [ -n "$preview" ]; then
    xdotool windowmove "$preview" 330 0
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$preview")"
    shot preview.png "${WIDTH}x${HEIGHT}+330+0"
fi
ls "$out"
