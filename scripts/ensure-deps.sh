#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages of the given lists that are not installed yet; with no list,
# scripts/debian-packages.txt, what building and running need.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -gt 0 ] || set -- "$here/debian-packages.txt"
mapfile -t wanted < <(cat "$@" | grep -v -E '^\s*(#|$)')
missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    # Only apt-get is raised; the build and the panel stay with the user who ran the script.
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Missing packages: ${missing[*]}. Not root and no sudo here: install them as root." >&2
        exit 1
    fi
    sudo="sudo"
    echo "Not root: installing ${missing[*]} through sudo apt-get (only apt-get runs as root)." >&2
else
    echo "Installing: ${missing[*]}" >&2
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >&2
