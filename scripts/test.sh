#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds everything and runs the whole test suite headless, on a private session bus.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/ensure-deps.sh" "$root/scripts/debian-packages.txt" "$root/scripts/debian-packages-test.txt"
cmake --preset default -DKAVEX_BUILD_TESTS=ON -DKAVEX_BUILD_BENCH=ON >/dev/null
cmake --build --preset default

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
# A private bus: the tests' notifications never reach a service the user is running.
exec dbus-run-session -- ctest --preset default "$@"
