#!/usr/bin/env bash
# Configures, builds and runs every test: unit and end-to-end tests, then
# the sanitizer build of the suite and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages gtest tmux strace xterm vterm
export LANG=C.UTF-8
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
if [ -x scripts/test-extra.sh ]; then
    scripts/test-extra.sh
fi
