#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the built suite (build/, or the folder given) as the user nobody, the
# way a developer without root runs it: the cases that need root say they
# were skipped and why. Run as root after scripts/test.sh has built the tree.
# ctest writes its logs beside the test files, so it runs on a copy of them
# in a folder of nobody's; the test programs stay where they were built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
user=nobody
if [ "$(id -u)" -ne 0 ]; then
    echo "run as root: it switches to the user $user" >&2
    exit 1
fi
[ -f "$build/CTestTestfile.cmake" ] || { echo "no test tree in $build (build it first)" >&2; exit 1; }
runuser -u "$user" -- test -x "$build/tolvar" ||
    { echo "the user $user cannot reach $build; build in a folder open to it" >&2; exit 1; }
work=$(mktemp -d /tmp/tolvar-as-nobody-XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$build" && find . -name CTestTestfile.cmake -exec cp --parents {} "$work" \;)
chown -R "$user" "$work"
chmod 755 "$work"
status=0
runuser -u "$user" -- env HOME="$work" TMPDIR=/tmp \
    ctest --test-dir "$work" --output-on-failure -j "$(nproc)" || status=$?
# ctest names the skipped cases; their reasons stand in its log.
awk '/: Skipped$/ { getline reason; next_is_name = 1; next }
     next_is_name && /^\[  SKIPPED \]/ { print "skipped as " user ": " $4 ": " reason; next_is_name = 0 }' \
    user="$user" "$work/Testing/Temporary/LastTest.log"
exit "$status"
