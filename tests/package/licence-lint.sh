#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The licence check sees the sources only, the same with git, without git and without .git, and
# still fails on a source without a header. $1 is the source tree.
set -euo pipefail
source_dir=$1
if ! command -v reuse >/dev/null; then
    echo "reuse is not installed"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A PATH on which no git is found.
mkdir "$scratch/bin"
for dir in ${PATH//:/ }; do
    for program in "$dir"/*; do
        name=${program##*/}
        case $name in git | git-*) continue ;; esac
        [ -e "$scratch/bin/$name" ] || ln -s "$program" "$scratch/bin/$name" 2>/dev/null || true
    done
done

# The sources as a release tarball has them; build products join them below.
tree=$scratch/tree
mkdir "$tree"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./out -cf - . | tar -C "$tree" -xf -

lint() {
    local code=0
    PATH=$1 python3 "$tree/scripts/reuse-lint.py" "$tree" >"$scratch/out" 2>&1 || code=$?
    echo "$code $(grep -E 'Files with license information' "$scratch/out")"
}

expect() {
    local name=$1 want=$2 got=$3
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: got '$got', want '$want'"
        cat "$scratch/out"
        failures=$((failures + 1))
    else
        echo "ok   $name: $got"
    fi
}

# The answer for the sources alone.
clean=$(lint "$PATH")
count=$(sed -E 's|.* ([0-9]+) / [0-9]+$|\1|' <<<"$clean")
expect "the sources alone" "0 * Files with license information: $count / $count" "$clean"

for dir in build build-release mybuild; do
    mkdir -p "$tree/$dir/sub"
    echo 'int unlicensed;' >"$tree/$dir/sub/generated.cpp"
    echo 'no header' >"$tree/$dir/notes.txt"
done
# A build tree under another name is known by its cache.
touch "$tree/mybuild/CMakeCache.txt"
expect "no .git" "$clean" "$(lint "$PATH")"
expect "no .git, no git" "$clean" "$(lint "$scratch/bin")"
if command -v git >/dev/null; then
    git -C "$tree" init -q
    expect "a clone" "$clean" "$(lint "$PATH")"
    expect "a clone, no git" "$clean" "$(lint "$scratch/bin")"
    rm -rf "$tree/.git"
fi

echo 'int unlicensed;' >"$tree/app/Unheadered.cpp"
expect "a source without a header" "1 * Files with license information: $count / $((count + 1))" \
    "$(lint "$scratch/bin")"
if ! grep -qx '\* app/Unheadered.cpp' "$scratch/out"; then
    echo "FAIL the report does not name app/Unheadered.cpp"
    cat "$scratch/out"
    failures=$((failures + 1))
fi

exit $((failures > 0))
