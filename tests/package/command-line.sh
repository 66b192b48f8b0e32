#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The panel's command line, without any display: $1 is the panel.
set -euo pipefail
panel=$1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM KAVEX_PLUGIN_DIR
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# arguments | exit status | text on standard output | text on standard error (extended regexps)
cases=(
    "--version|0|^kavex-tuner 1\.4\.3$|^$"
    "-v|0|^kavex-tuner 1\.4\.3$|^$"
    "--help|0|Ctrl\+R.*KAVEX_PLUGIN_DIR.*XDG_CONFIG_HOME|^$"
    "--help-all|0|--platform .*--reverse.*Ctrl\+R|"
    "-platform offscreen --version|0|^kavex-tuner 1\.4\.3$|^$"
    "-style fusion -reverse --platform offscreen -qwindowtitle T --help|0|Ctrl\+R|^$"
    "-display :349 -geometry 10x10+0+0 -title T -name N --version|0|^kavex-tuner 1\.4\.3$|^$"
    "--bogus|2|^$|^kavex-tuner: Unknown option 'bogus'\. Try 'kavex-tuner --help' for more information\.$"
    "--version extra|2|^$|^kavex-tuner: Unexpected argument 'extra'\."
)
for case in "${cases[@]}"; do
    IFS='|' read -r arguments status out err <<<"$case"
    # shellcheck disable=SC2086
    code=0
    "$panel" $arguments >"$scratch/out" 2>"$scratch/err" || code=$?
    got_out=$(tr '\n' ' ' <"$scratch/out" | sed 's/ $//')
    got_err=$(tr '\n' ' ' <"$scratch/err" | sed 's/ $//')
    if [ "$code" != "$status" ] || ! grep -Eq -- "$out" <<<"$got_out" ||
        { [ -n "$err" ] && ! grep -Eq -- "$err" <<<"$got_err"; }; then
        echo "FAIL: kavex-tuner $arguments: status $code, out '$got_out', err '$got_err'" >&2
        failures=$((failures + 1))
    fi
done

# A plugin that cannot be loaded: one line on standard error, naming where and why.
code=0
KAVEX_PLUGIN_DIR="$scratch/none" QT_QPA_PLATFORM=offscreen "$panel" --check-plugin \
    >/dev/null 2>"$scratch/err" || code=$?
grep -v '^QStandardPaths' "$scratch/err" >"$scratch/lines" || true
if [ "$code" != 1 ] || [ "$(wc -l <"$scratch/lines")" != 1 ] ||
    ! grep -q "$scratch/none/kavex-webview.so: no such file" "$scratch/lines"; then
    echo "FAIL: missing plugin: status $code, $(cat "$scratch/err")" >&2
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
