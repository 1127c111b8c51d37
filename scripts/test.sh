#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds with warnings as errors and every test group
# required, runs clang-tidy on src/ and every test: unit and end-to-end
# tests, the first command without the test packages, the package, then the
# sanitizer build of the suite and short fuzzing runs. The Linux console
# tests (tests/console) run under ctest in a virtual machine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages gtest tmux strace xterm vterm vobject khard console
export LANG=C.UTF-8
# Warnings are errors here; the plain build of the README only shows them.
# A missing test package is an error here; the plain build leaves its tests out.
cmake -S . -B build -G Ninja -DTOLVAR_WERROR=ON -DTOLVAR_REQUIRE_TESTS=ON >/dev/null
cmake --build build
scripts/clang-tidy.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
# Once more as an ordinary user, when the tree is open to one. The path is
# absolute: from inside a private folder a relative one would be reached.
if [ "$(id -u)" -eq 0 ]; then
    if runuser -u nobody -- test -x "$(pwd)/build/tolvar"; then
        scripts/test-as-nobody.sh build
    else
        echo "not run as nobody: that user cannot reach $(pwd)/build" >&2
    fi
fi
scripts/test-first-command.sh
scripts/test-package.sh
if [ -x scripts/test-extra.sh ]; then
    scripts/test-extra.sh
fi
echo "scripts/test.sh: every test passed"
