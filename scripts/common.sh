# Shared by run.sh and screenshots.sh: child processes ended on exit, a virtual display, and the
# demo site on loopback. Sourced, not run.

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

# start_virtual_display FIRST LAST SIZE: Xvfb on the first free display number; exports DISPLAY.
start_virtual_display() {
    local display="" n
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
    done
    Xvfb "$display" -screen 0 "$3" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
}

# start_demo_site DIR: serves DIR on a free loopback port; exports KAVEX_INFO_SITE_BASE.
start_demo_site() {
    local log port=""
    log=$(mktemp)
    temporaries+=("$log")
    python3 -u -m http.server --bind 127.0.0.1 0 --directory "$1" >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$port" ] && break
        sleep 0.1
    done
    export KAVEX_INFO_SITE_BASE="http://127.0.0.1:$port"
}
