#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the two programs and the sample directory (nothing of the tests)
# and runs tolvar on the sample. The build folder is build/, or
# TOLVAR_SAMPLE_BUILD; arguments go to the configure step. The build's
# messages go to standard error, so a redirected run's output is tolvar's.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages
build=${TOLVAR_SAMPLE_BUILD:-build}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja "$@" >"$build/configure.log" ||
    { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target tolvar tolvar-dir sample_directory >&2
cd "$build/sample"
exec ../tolvar
