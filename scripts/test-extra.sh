#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The extra test steps: the whole suite built and run with AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan), then a bounded run of every
# fuzz target (FUZZ_SECONDS each, 30 by default; clang is installed with
# apt-get when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages gtest tmux strace xterm vterm vobject khard
export LANG=C.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cmake -S . -B build-asan -G Ninja -DTOLVAR_SANITIZE=ON -DTOLVAR_WERROR=ON -DTOLVAR_REQUIRE_TESTS=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
FUZZ_SECONDS=${FUZZ_SECONDS:-30} fuzz/run.sh
