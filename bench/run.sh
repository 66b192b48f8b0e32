#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the release preset and runs every benchmark binary (bench/*_bench.cpp), then prints the
# ratio table of bench/goals.txt. The binaries run under Xvfb when xvfb-run is there (those that
# start programs then measure them on X too), under weston's headless compositor as well when
# weston is there (and under Wayland too), on a private D-Bus session bus when dbus-run-session
# is there.
#
#   bench/run.sh                 all benchmarks
#   bench/run.sh link status     only link_bench and status_bench
#
# Environment: KAVEX_BENCH_REPETITIONS (default 60) repetitions per benchmark, medians compared;
# KAVEX_BENCH_BUILD (default build-release) the build folder; KAVEX_BENCH_NO_BUILD=1 skips the
# build; KAVEX_BENCH_DISPLAY (default 99) the first X display number tried (mirror_bench's own
# servers take the numbers after it when it is set), and
# KAVEX_BENCH_WAYLAND_SOCKET (default wayland-kavex-bench) the compositor's socket name, for a
# machine that others share.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${KAVEX_BENCH_BUILD:-$root/build-release}
repetitions=${KAVEX_BENCH_REPETITIONS:-60}
socket=${KAVEX_BENCH_WAYLAND_SOCKET:-wayland-kavex-bench}

if [[ "${KAVEX_BENCH_NO_BUILD:-}" != 1 ]]; then
    if [[ -z "${KAVEX_BENCH_BUILD:-}" ]]; then
        (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release)
    else
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build"
    fi
fi

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"

bus=()
if command -v dbus-run-session >/dev/null; then
    bus=(dbus-run-session --)
fi

# With weston, benchmarks that start programs measure them under Wayland too: its headless
# compositor, drawing in memory, on a socket in a runtime folder of this run.
weston_pid=
if command -v weston >/dev/null; then
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
        --use-pixman --width=1280 --height=1024 --idle-time=0 >"$results/weston.log" 2>&1 &
    weston_pid=$!
    for _ in $(seq 100); do
        [[ -S "$runtime/$socket" ]] && break
        sleep 0.1
    done
    if [[ -S "$runtime/$socket" ]]; then
        export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
    else
        echo "   weston did not start; its output: $results/weston.log" >&2
    fi
    trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT
fi

wanted=("$@")
for binary in "$build"/bench/*_bench; do
    [[ -x "$binary" ]] || continue
    name=$(basename "$binary")
    if ((${#wanted[@]})); then
        keep=0
        for w in "${wanted[@]}"; do
            [[ "$name" == "$w" || "$name" == "${w}_bench" ]] && keep=1
        done
        ((keep)) || continue
    fi
    # Short repetitions taken in random order: a noisy machine then slows both sides of a pair.
    args=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
          --benchmark_report_aggregates_only=true --benchmark_min_time=0.05
          --benchmark_out="$results/$name.json" --benchmark_out_format=json)
    # With a display, benchmarks that start programs measure them on X as well as offscreen.
    runner=("${bus[@]}")
    if command -v xvfb-run >/dev/null; then
        runner+=(xvfb-run -a -n "${KAVEX_BENCH_DISPLAY:-99}" -s "-screen 0 1280x1024x24")
    fi
    echo "== $name" >&2
    if ! "${runner[@]}" "$binary" "${args[@]}" >"$results/$name.txt" 2>&1; then
        echo "   $name failed; its output: $results/$name.txt" >&2
    fi
done

echo
python3 "$here/ratios.py" "$here/goals.txt" "$results"/*.json
