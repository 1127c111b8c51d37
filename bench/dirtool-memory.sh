#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Peak memory of tolvar-dir's check, export --format vcard (one card per
# name), sort, remove and edit for directory files of
# 1,000,000 and 16,777,215 records (made by tolvar-bench-generate, 1% of the
# names holding "xqj"), each run under a 3 GB address space limit as
# `ulimit -v` sets it. sort, remove and edit change the file, so each runs
# on a fresh copy; edit's editor removes the list's last line (one more
# would pass the 16,777,215 records the search reads), and the list goes to
# the data folder too. Needs about 3 GB free under the data folder.
#   bench/dirtool-memory.sh [--quick]   (--quick: 2,000,000 in place of 16,777,215)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages
build=$(realpath -m "${TOLVAR_BENCH_BUILD:-build-bench}")
data=${TOLVAR_BENCH_DATA:-$build/bench-data}/dirtool
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvar-dir tolvar-bench-generate >/dev/null
mkdir -p "$data"
# edit's editor: one line less, so the list is compared, read and saved.
editor="$data/drop-last-editor"
printf '#!/bin/sh\nfor f; do :; done\nsed -i "\\$d" "$f"\n' >"$editor"
chmod 755 "$editor"
large=16777215
[ "${1:-}" = "--quick" ] && large=2000000
limit_kib=$((3 * 1024 * 1024))

# Prints the peak resident memory in MiB and in bytes a record. Status 1
# is a finding (check's duplicates among made-up names), not a failure.
measure() {
    local records=$1 label=$2 status=0
    shift 2
    (ulimit -v "$limit_kib"; exec /usr/bin/time -o "$data/peak" -f %M "$@" >/dev/null 2>"$data/err") || status=$?
    if [ "$status" -gt 1 ]; then
        echo "failed ($status): $* ($(cat "$data/err"))" >&2
        exit 1
    fi
    awk -v p="$(tail -n 1 "$data/peak")" -v n="$records" -v l="$label" \
        'BEGIN { printf "| %s | %d | %.1f MiB | %.1f bytes |\n", l, n, p / 1024, p * 1024 / n }'
}

echo "| command | records | peak memory (max RSS) | per record |"
echo "|---|---|---|---|"
for records in 1000000 "$large"; do
    generated="$data/$records.dat"
    [ -s "$generated" ] || "$build/bench/tolvar-bench-generate" "$generated" "$records" 1 >/dev/null
    work="$data/work.dat"
    measure "$records" "check" "$build/src/tolvar-dir/tolvar-dir" check "$generated"
    measure "$records" "export --format vcard" "$build/src/tolvar-dir/tolvar-dir" export --format vcard "$generated"
    cp "$generated" "$work"
    measure "$records" "sort" "$build/src/tolvar-dir/tolvar-dir" sort "$work"
    cp "$generated" "$work"
    measure "$records" "remove --matching xqj --yes" "$build/src/tolvar-dir/tolvar-dir" remove --matching xqj --yes "$work"
    cp "$generated" "$work"
    measure "$records" "edit (the last line removed)" env VISUAL="$editor" TMPDIR="$data" "$build/src/tolvar-dir/tolvar-dir" edit "$work"
    # A kept list is an edit that saved nothing: its peak would measure another path.
    if compgen -G "$data/tolvar-dir-edit-*" >/dev/null; then
        echo "edit did not save ($(cat "$data/err"))" >&2
        exit 1
    fi
    rm -f "$work"
done
