# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by run.sh, screenshots.sh and mirror-screenshot.sh: child processes ended on exit, a
# virtual display, the demo site and the reference service on loopback. Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

# build_on_private_bus TARGET... -- ARGS...: the targets built quietly, then the calling script
# run again with ARGS on a session bus of its own, so that its notifications reach only its
# own programs. Returns in that second run.
build_on_private_bus() {
    local targets=()
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
        targets+=("$1")
        shift
    done
    shift
    "$root/scripts/ensure-deps.sh"
    cmake --preset default >/dev/null
    cmake --build --preset default --target "${targets[@]}" >/dev/null
    if [ -z "${KAVEX_IN_PRIVATE_BUS:-}" ]; then
        export KAVEX_IN_PRIVATE_BUS=1
        exec dbus-run-session -- "$0" "$@"
    fi
}

pids=()
# Temporary files and folders, removed on exit.
temporaries=()
# Ended last first, each waited for, so that the programs go before the display they draw on
# (and say nothing about a lost X connection).
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    if [ "${#temporaries[@]}" -gt 0 ]; then
        rm -rf "${temporaries[@]}"
    fi
}
trap cleanup EXIT

# start_virtual_display FIRST LAST SIZE...: Xvfb on the first free display number, with one
# screen of each SIZE; exports DISPLAY.
start_virtual_display() {
    local display="" n screens=()
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
    done
    shift 2
    for n in $(seq 0 $(($# - 1))); do
        screens+=(-screen "$n" "${@:n+1:1}")
    done
    Xvfb "$display" "${screens[@]}" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
}

# port_in_log LOG PATTERN: waits up to 5 s for a sed pattern whose \1 is a port to match in LOG,
# and prints that port.
port_in_log() {
    local port=""
    for _ in $(seq 50); do
        port=$(sed -n "s/$2/\\1/p" "$1" | head -n 1)
        [ -n "$port" ] && break
        sleep 0.1
    done
    echo "$port"
}

# start_demo_site DIR: serves DIR on a free loopback port; exports KAVEX_INFO_SITE_BASE.
start_demo_site() {
    local log port=""
    log=$(mktemp)
    temporaries+=("$log")
    python3 -u -m http.server --bind 127.0.0.1 0 --directory "$1" >"$log" 2>&1 &
    pids+=($!)
    port=$(port_in_log "$log" '.*port \([0-9]*\).*')
    export KAVEX_INFO_SITE_BASE="http://127.0.0.1:$port"
}

# start_service ARGS...: the reference service on a free loopback port with a state folder of its
# own, ARGS added to its command line; exports KAVEX_SERVICE_PORT. Set DISPLAY for it beforehand.
start_service() {
    local state log port=""
    state=$(mktemp -d)
    log=$(mktemp)
    temporaries+=("$state" "$log")
    "$build/kavex2/kavex2-service" --port 0 --state-dir "$state" "$@" >"$log" 2>&1 &
    pids+=($!)
    port=$(port_in_log "$log" '.*listening on 127\.0\.0\.1:\([0-9]*\).*')
    export KAVEX_SERVICE_PORT="$port"
}

# seen_help_config: a settings folder in which every help text has been seen and the donation
# made, so that pictures show the panel itself; prints its path.
seen_help_config() {
    local config
    config=$(mktemp -d)
    mkdir -p "$config/Kavex"
    {
        echo "[General]"
        for tag in 0 9 10 11 12 13 14 15 16 17 18 19 20 21; do echo "$tag=true"; done
        echo "donated=true"
    } >"$config/Kavex/KavexTuner.conf"
    echo "$config"
}
