#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The panel in $1 picks its language from the environment, as a user's session sets it, and
# finds the .qm files beside itself: German under de_DE and de_AT, the English texts byte for
# byte under C and under a locale without a translation. The first label it writes (the mode
# label, written at launch) shows which.
set -euo pipefail
panel=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

german="Parameter für Hochformat"
english="Portrait mode parameters"
# LANG, LANGUAGE, wanted
cases=(
    "de_DE.UTF-8||$german"
    "de_AT.UTF-8||$german"
    "C||$english"
    "C.UTF-8||$english"
    "C|de_DE:de|$english"
    "fr_FR.UTF-8||$english"
    "en_US.UTF-8||$english"
)
for case in "${cases[@]}"; do
    IFS='|' read -r lang language wanted <<<"$case"
    line=$(env -u LC_ALL -u LC_MESSAGES LANG="$lang" LANGUAGE="$language" \
        XDG_CONFIG_HOME="$scratch/config" KAVEX_SERVICE_PORT=9 KAVEX_TRACE=1 \
        KAVEX_EXIT_AFTER_SHOWN=1 QT_QPA_PLATFORM=offscreen timeout 60 "$panel" 2>&1 >/dev/null |
        grep -m1 '^kavex-tuner: label modeLabel ' || true)
    if [ "$line" != "kavex-tuner: label modeLabel $wanted" ]; then
        echo "FAIL: LANG=$lang LANGUAGE=$language gave '$line', wanted '$wanted'" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "The panel speaks German under de_DE and de_AT and English elsewhere"
