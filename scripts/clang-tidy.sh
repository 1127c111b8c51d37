#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs clang-tidy with the checks in .clang-tidy over the tool's code in
# src/, from the compile commands of a build
# folder (build by default). Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages clang-tidy
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "scripts/clang-tidy.sh: no $build/compile_commands.json; configure $build first" >&2
    exit 1
fi
# The compile commands are g++'s: clang does not know some of its link-time
# optimisation and warning options, which change nothing clang-tidy looks at.
run-clang-tidy -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-ignored-optimization-argument \
    -extra-arg=-Wno-unknown-warning-option \
    "^$PWD/src/" >"$build/clang-tidy.log" 2>&1 || {
    grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u >&2 || cat "$build/clang-tidy.log" >&2
    echo "scripts/clang-tidy.sh: findings in src/ (whole output in $build/clang-tidy.log)" >&2
    exit 1
}
echo "clang-tidy: no findings in src/"
