#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the fuzz targets with clang and runs each for a bounded time on its corpus.
#   fuzz/run.sh [target...]        targets: reminder rect_text link preview (default: all)
# KAVEX_FUZZ_SECONDS (default 25) bounds each run; KAVEX_FUZZ_BUILD picks the build directory.
# Needs Debian's clang (14) and libclang-rt-14-dev.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${KAVEX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${KAVEX_FUZZ_SECONDS:-25}
compiler=${KAVEX_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$compiler" ]; then
    echo "fuzz/run.sh: clang++ not found (apt-get install clang libclang-rt-14-dev)" >&2
    exit 2
fi

generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(reminder rect_text link preview)
fi

declare -A maxLength=([reminder]=4096 [rect_text]=16 [link]=1024 [preview]=35)
# Seconds one input may take; the preview's drawing is bounded whatever the frame.
declare -A inputBound=([reminder]=10 [rect_text]=10 [link]=10 [preview]=2)
mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
    if [ ! -d "$here/corpus/$target" ]; then
        echo "fuzz/run.sh: no target $target" >&2
        exit 2
    fi
    # The run grows its corpus in a scratch copy, never in the repository.
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    cp -r "$here/corpus/$target/." "$corpus/"
    echo "== $target (${seconds}s)"
    if ! "$build/fuzz_$target" "$corpus" -max_total_time="$seconds" \
        -max_len="${maxLength[$target]}" -timeout="${inputBound[$target]}" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" 2>"$build/$target.log"; then
        tail -n 40 "$build/$target.log" >&2
        echo "== $target: FAILED (log: $build/$target.log, inputs: $build/artifacts/)" >&2
        status=1
    else
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "$build/$target.log" || true
        echo "== $target: ok"
    fi
    rm -rf "$corpus"
    trap - EXIT
done
exit $status
