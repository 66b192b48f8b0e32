#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# `cmake --install` of the build in $1, at a prefix and under DESTDIR, then the uninstall target:
# the manifest names every file the install put there, and the uninstall leaves none of them.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
# The build's own manifest is the user's record of their install: kept aside and put back.
saved="$scratch/saved"
mkdir "$saved"
[ ! -e "$build/install_manifest.txt" ] || cp -p "$build/install_manifest.txt" "$saved/"
restore() {
    rm -f "$build/install_manifest.txt"
    [ ! -e "$saved/install_manifest.txt" ] || cp -p "$saved/install_manifest.txt" "$build/"
    rm -rf "$scratch"
}
trap restore EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# what | DESTDIR | prefix: where the files land is DESTDIR followed by the prefix.
cases=(
    "at a prefix||$scratch/prefix"
    "under DESTDIR|$scratch/stage|/usr/local"
)
for case in "${cases[@]}"; do
    IFS='|' read -r what destdir prefix <<<"$case"
    root="$destdir$prefix"
    if ! DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
        fail "$what: install failed: $(cat "$scratch/install.log")"
        continue
    fi
    (cd "$root" && find . -type f -o -type l | sed "s|^\.|$prefix|" | sort) >"$scratch/installed"
    sort "$build/install_manifest.txt" >"$scratch/manifest"
    if ! diff -u "$scratch/manifest" "$scratch/installed" >"$scratch/diff"; then
        fail "$what: the manifest and the installed files differ: $(cat "$scratch/diff")"
    fi
    grep -q '/share/applications/com.kavex.Kavex2ReferenceService.desktop$' "$scratch/installed" ||
        fail "$what: the service's .desktop file was not installed"
    if ! DESTDIR=$destdir cmake --build "$build" --target uninstall >"$scratch/uninstall.log" 2>&1; then
        fail "$what: uninstall failed: $(cat "$scratch/uninstall.log")"
        continue
    fi
    left=$(cd "$root" && find . -type f -o -type l)
    [ -z "$left" ] || fail "$what: uninstall left $left"
done
[ "$failures" -eq 0 ] || exit 1
echo "Install and uninstall leave nothing behind"
