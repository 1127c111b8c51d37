#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds what the benchmark needs (a Release build in build-bench) and runs
# it. The directory files it makes (about 800 MB) go to bench-data in the
# build folder, or to TOLVAR_BENCH_DATA. --quick: a 2,000,000-record file in
# place of the 16,777,215-record one, and fewer runs. --find: only the
# comparison of tolvar-dir find with grep (about 370 MB of data). --import:
# only import's time and memory on vCard and CSV lists and on a folder of
# 100,000 one-card files (about 400 MB, and the small files about 400 MB
# more of disk blocks).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages gtest strace
command -v perf >/dev/null 2>&1 || echo "perf not found: no system call counts (apt-get install linux-perf)" >&2
build=$(realpath -m "${TOLVAR_BENCH_BUILD:-build-bench}")
data=${TOLVAR_BENCH_DATA:-$build/bench-data}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvar tolvar-dir tolvar-bench tolvar-bench-generate tolvar-bench-pread \
    tolvar-bench-find tolvar-bench-import
mkdir -p "$data"
import_bench() {
    "$build/bench/tolvar-bench-import" "$build/src/tolvar-dir/tolvar-dir" "$data" "$@"
}
if [ "${1:-}" = "--import" ]; then
    shift
    import_bench "$@"
    exit
fi
find_bench() {
    "$build/bench/tolvar-bench-find" "$build/src/tolvar-dir/tolvar-dir" "$build/bench/tolvar-bench-generate" \
        "$data" "$@"
}
if [ "${1:-}" = "--find" ]; then
    shift
    find_bench "$@"
    exit
fi
need_kb=$((900 * 1024))
free_kb=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
if [ "${1:-}" != "--quick" ] && [ "$free_kb" -lt "$need_kb" ] && [ ! -s "$data/16m/veskaro.dat" ]; then
    echo "not enough room in $data for the 755 MB directory file ($((free_kb / 1024)) MB free); try --quick" >&2
    exit 1
fi
"$build/bench/tolvar-bench" "$build/tolvar" "$build/bench/tolvar-bench-generate" \
    "$build/bench/tolvar-bench-pread" "$data" "$@"
echo
find_bench "$@"
echo
import_bench "$@"
