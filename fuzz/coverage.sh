#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Line coverage reached by one fuzz target's corpus (the seed corpus and what
# fuzz/run.sh found), with clang's source-based coverage in build-cov.
#   fuzz/coverage.sh display src/platform/display.cpp
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-display}
shift || true
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(src/platform/display.cpp)
build=build-cov
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVAR_FUZZ=ON -DTOLVAR_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target "fuzz_$target" >/dev/null
profiles=$(mktemp -d)
corpora=("fuzz/corpus/$target")
[ -d "build-fuzz/corpus/$target" ] && corpora+=("build-fuzz/corpus/$target")
LLVM_PROFILE_FILE="$profiles/%p.profraw" "$build/fuzz/fuzz_$target" -runs=0 "${corpora[@]}" >/dev/null 2>&1
llvm-profdata merge -o "$profiles/merged.profdata" "$profiles"/*.profraw
llvm-cov report "$build/fuzz/fuzz_$target" -instr-profile="$profiles/merged.profdata" "${files[@]}"
rm -rf "$profiles"
