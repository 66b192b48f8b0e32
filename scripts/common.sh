# Shared by run.sh and screenshots.sh: child processes ended on exit, a virtual display, and the
# demo site on loopback. Sourced, not run.

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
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
    python3 -u -m http.server --bind 127.0.0.1 0 --directory "$1" >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$port" ] && break
        sleep 0.1
    done
    export KAVEX_INFO_SITE_BASE="http://127.0.0.1:$port"
}
