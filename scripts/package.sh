#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian packages kavex-tuner and kavex2-reference-service from a release build with
# Debian's hardening flags, into build-package/, and checks them with lintian.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${1:-$root/build-package}"

"$root/scripts/ensure-deps.sh" "$root/scripts/debian-packages.txt" \
    "$root/scripts/debian-packages-test.txt"

# Debian's own compiler and linker flags: hardening, and paths mapped out of the binaries.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKAVEX_BUILD_TESTS=OFF -DKAVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

status=0
for deb in "$build"/*.deb; do
    echo "== lintian $(basename "$deb")"
    lintian --fail-on error --info --display-info "$deb" || status=1
done
ls "$build"/*.deb
exit "$status"
