#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes docs/screenshots/mirror.png with the mirror tests' own set-up: one Xvfb with two screens,
# the panel on screen 0 (640x480) as the desktop to mirror, and kavex2-service --mirror on a
# full-screen TV window on screen 1 (1280x720). The picture shows both screens side by side.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"
out="${1:-$root/docs/screenshots/mirror.png}"
build_on_private_bus kavex_apps mirror_pattern -- "$@"

start_virtual_display 190 230 640x480x24 1280x720x24
display="$DISPLAY"
export QT_QPA_PLATFORM=xcb
start_demo_site "$root/demo"

DISPLAY="$display.1" start_service --mirror "$display.0" --tv screen

# The desktop: the tests' pattern behind, the panel in front at the top left, every help text
# already seen.
DISPLAY="$display.0" "$build/tests/service/mirror_pattern" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
config=$(seen_help_config)
temporaries+=("$config")
DISPLAY="$display.0" XDG_CONFIG_HOME="$config" "$build/kavex-tuner" >/dev/null 2>&1 &
pids+=($!)
sleep 2

# A frame a little inside the device area, as after a calibration.
python3 - "$KAVEX_SERVICE_PORT" <<'PY'
import socket, struct, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1]))) as s:
    s.sendall(b"\x03" + struct.pack("<4f", 16, 24, 288, 432))
PY
sleep 1

shots=$(mktemp -d)
temporaries+=("$shots")
import -display "$display.0" -window root "$shots/desktop.png"
import -display "$display.1" -window root "$shots/tv.png"
mkdir -p "$(dirname "$out")"
convert "$shots/desktop.png" -bordercolor '#24272e' -border 0x120 "$shots/tv.png" \
    -background '#24272e' -splice 0x0 +append -resize 1280x "$out"
echo "$out"
