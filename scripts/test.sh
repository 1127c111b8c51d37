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
# Once more as an ordinary user, when the tree is open to one.
if [ "$(id -u)" -eq 0 ]; then
    if runuser -u nobody -- test -x build/tolvar; then
        scripts/test-as-nobody.sh build
    else
        echo "not run as nobody: that user cannot reach $(pwd)/build" >&2
    fi
fi
scripts/test-package.sh
if [ -x scripts/test-extra.sh ]; then
    scripts/test-extra.sh
fi
echo "scripts/test.sh: every test passed"
