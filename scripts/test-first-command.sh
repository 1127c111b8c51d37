#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's first command on a machine that has none of the test-only
# packages: scripts/run-sample.sh in a fresh build folder (build-bare) with
# GoogleTest and libvterm made unavailable to CMake. The configure must name
# each test group it leaves out with the Debian package that brings it, and
# the built tolvar must list the sample's names holding "berg".
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG=C.UTF-8
build=build-bare
rm -rf "$build" "$build-vterm"
mkdir -p "$build"
failed=0
fail() { echo "test-first-command: $*" >&2; failed=1; }

# The blanks after the line answer the page stops.
out=$(printf 'berg\r%1000s' '' | TOLVAR_SAMPLE_BUILD=$build scripts/run-sample.sh \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Vterm=ON 2>"$build/run-sample.log") ||
    { cat "$build/run-sample.log" >&2; echo "test-first-command: scripts/run-sample.sh failed" >&2; exit 1; }
grep -q 'Leaving out the tests: GTest not found (install libgtest-dev' "$build/configure.log" ||
    fail "the configure does not say that the tests need libgtest-dev"
# With GoogleTest but without libvterm, only the libvterm tests are left out.
cmake -S . -B "$build-vterm" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_Vterm=ON >"$build/configure-vterm.log" ||
    fail "the configure without libvterm failed: $(cat "$build/configure-vterm.log")"
grep -q 'Leaving out the libvterm tests: Vterm not found (install libvterm-dev' "$build/configure-vterm.log" ||
    fail "the configure does not say that the libvterm tests need libvterm-dev"
rm -rf "$build-vterm"
# Nothing of the tests was configured or built.
[ ! -e "$build/tests" ] || fail "$build/tests exists: the tests were configured without GoogleTest"

# The name fields (30 characters, trailing blanks dropped) of the result
# lines, against the sample list's names that hold "berg" in any case.
listed=$(printf '%s' "$out" | iconv -f CP437 -t UTF-8 | tr -d '\r' |
    sed -n 's/^\(.\{30\}\)  .*/\1/p' | sed 's/ *$//' | grep -i berg | sort)
expected=$(tail -n +2 sample/veskaro.csv | sed 's/^"\([^"]*\)",.*/\1/; t; s/,.*//' | grep -i berg | sort)
[ -n "$expected" ] || fail "the sample list holds no name with berg"
[ "$listed" = "$expected" ] || fail "tolvar listed other names for berg:
$(diff <(echo "$expected") <(echo "$listed") || true)"
[ "$failed" -eq 0 ] && echo "first command checks passed: both programs built and searched without the test packages"
exit "$failed"
