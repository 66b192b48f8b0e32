#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the two Debian packages from the build in $1, unpacks them into a scratch root and checks
# that what is installed works there on its own: no path of the source or build tree ($2) in any
# file, the panel finds its plugin and its translations beside itself and starts, the service runs
# from libexec, the .desktop files and man pages are valid.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
root="$scratch/root"
for deb in "$scratch"/deb/*.deb; do
    dpkg -x "$deb" "$root"
done
for name in kavex-tuner kavex2-reference-service; do
    ls "$scratch"/deb/"${name}"_*.deb >/dev/null 2>&1 || fail "no package $name"
done

if grep -rlF -- "$source" "$root"; then
    fail "the files above name the source or build tree $source"
fi

# The plugin of the package, found from the panel's own folder; never the build's.
unset KAVEX_PLUGIN_DIR
# lib/kavex-tuner, or the multiarch folder when the build was configured for /usr.
plugin=$(find "$root/usr/lib" -path '*/kavex-tuner/kavex-webview.so' | head -n 1)
found=$("$root/usr/bin/kavex-tuner" --check-plugin 2>"$scratch/stderr") || true
[ "$found" = "kavex-tuner: web view plugin $plugin" ] ||
    fail "plugin check said '$found' ($(cat "$scratch/stderr")), wanted $plugin"

# The download's network stack comes as a plugin beside the web view's.
[ -n "$(find "$root/usr/lib" -path '*/kavex-tuner/kavex-fetch.so' | head -n 1)" ] ||
    fail "no fetch plugin in the package"

# The installed panel starts and shows its window, with a settings store of its own.
shown=$(XDG_CONFIG_HOME="$scratch/config" KAVEX_SERVICE_PORT=9 KAVEX_EXIT_AFTER_SHOWN=1 \
    timeout 60 "$root/usr/bin/kavex-tuner" 2>"$scratch/stderr") || true
[ "$shown" = "shown" ] || fail "the installed panel did not show its window: $(cat "$scratch/stderr")"

# Under a German locale the installed panel reads the package's .qm file: its mode label, the first
# label it writes, is German. Nothing of the build folder is there to find.
[ -f "$root/usr/share/kavex-tuner/translations/kavex-tuner_de.qm" ] ||
    fail "no German translation in the package"
label=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=de_DE.UTF-8 XDG_CONFIG_HOME="$scratch/config"     KAVEX_SERVICE_PORT=9 KAVEX_TRACE=1 KAVEX_EXIT_AFTER_SHOWN=1 timeout 60     "$root/usr/bin/kavex-tuner" 2>&1 >/dev/null | grep -m1 '^kavex-tuner: label modeLabel ' || true)
[ "$label" = "kavex-tuner: label modeLabel Parameter für Hochformat" ] ||
    fail "the installed panel did not speak German under de_DE: '$label'"

service="$root/usr/libexec/kavex2-reference-service/kavex2-service"
version=$("$service" --version 2>&1) || true
[ "$version" = "kavex2-service 1.4.3" ] || fail "service --version said '$version'"
[ ! -e "$root/usr/bin/kavex2-service" ] || fail "the reference service is on the PATH"

for desktop in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop" || fail "$desktop is not valid"
done
grep -qx "Exec=/usr/libexec/kavex2-reference-service/kavex2-service --preview" \
    "$root/usr/share/applications/com.kavex.Kavex2ReferenceService.desktop" ||
    fail "the service's .desktop entry does not start the installed service"

for page in kavex-tuner kavex2-service; do
    text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1) || true
    grep -q "^EXIT STATUS" <<<"$text" || fail "man page $page does not render: $text"
done
status=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/kavex-tuner.1.gz" 2>/dev/null |
    sed -n '/^EXIT STATUS/,/^SEE ALSO/p' | tr -s ' \n' ' ')
grep -q " 1 .*KAVEX_BANNED_DEVICE_IDENTIFIER" <<<"$status" ||
    fail "kavex-tuner(1) does not give status 1 for the banned device: $status"
service_page=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/kavex2-service.1.gz" 2>/dev/null)
grep -q "/usr/libexec/kavex2-reference-service/kavex2-service --tv nosuch" <<<"$service_page" ||
    fail "kavex2-service(1) does not give the installed path"

# What the packages declare: the programs they start, and what they tell before installing.
field() { dpkg-deb -f "$(ls "$scratch"/deb/"$1"_*.deb)" "$2"; }
grep -qw "xdg-utils" <<<"$(field kavex-tuner Depends), $(field kavex-tuner Recommends)" ||
    fail "kavex-tuner declares no xdg-utils, through which links open"
grep -qw "gstreamer1.0-plugins-good" <<<"$(field kavex2-reference-service Depends), \
$(field kavex2-reference-service Recommends)" ||
    fail "kavex2-reference-service declares no gstreamer1.0-plugins-good (ximagesrc)"
for text in "$(field kavex-tuner Description)" \
    "$(cat "$root/usr/share/metainfo/com.kavex.KavexTuner.metainfo.xml")"; do
    text=$(tr -s ' \n' ' ' <<<"$text")
    grep -q "nag.html" <<<"$text" && grep -q "without asking" <<<"$text" &&
        grep -q "Nothing is sent" <<<"$text" ||
        fail "the package or the metainfo does not say what the first launch downloads"
done
grep -q "^Icon=com.kavex.KavexTuner$" \
    "$root/usr/share/applications/com.kavex.Kavex2ReferenceService.desktop" &&
    fail "the service's menu entry names the panel package's icon"
for name in kavex-tuner kavex2-reference-service; do
    grep -q "^License: CC0-1.0$" "$root/usr/share/doc/$name/copyright" ||
        fail "$name's copyright does not name the metainfo's CC0-1.0"
done

[ "$failures" -eq 0 ] || exit 1
echo "The packages work from $root"
