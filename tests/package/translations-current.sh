#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The .ts files are what lupdate makes of today's sources, and each of their texts is translated:
# a text marked, changed or dropped in the logic or the Qt side shows here before a user sees it
# in English. Run from the source tree: $1 is lupdate, $2 the list of translated sources, the
# rest the .ts files and then, after --, lupdate's options as the build gives them.
set -euo pipefail
lupdate=$1
sources=$2
shift 2
ts_files=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    ts_files+=("$1")
    shift
done
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

for ts in "${ts_files[@]}"; do
    fresh="$scratch/${ts##*/}"
    cp "$ts" "$fresh"
    "$lupdate" -silent -I . "$@" "@$sources" -ts "$fresh"
    if ! diff -u "$ts" "$fresh"; then
        echo "FAIL: $ts is not what lupdate makes of the sources" >&2
        failures=$((failures + 1))
    fi
    if grep -n 'type="unfinished"\|<translation></translation>\|<translation/>' "$fresh"; then
        echo "FAIL: $ts has texts without a translation" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "Every marked text of the sources has its translation in ${#ts_files[@]} .ts file(s)"
