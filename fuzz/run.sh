#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang in build-fuzz and runs each one
# for a bounded time (FUZZ_SECONDS, 30 by default) from its seed corpus in
# fuzz/corpus/<target>. New inputs go to build-fuzz/corpus/<target>, a
# failing input to build-fuzz/artifacts/. Exits non-zero when a target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=${TOLVAR_FUZZ_BUILD:-build-fuzz}
targets=(keys editor items console match csv vcard import check font find export display)

# clang with libFuzzer and the sanitizer runtimes, installed when missing.
fuzzer_works() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local probe
    probe=$(mktemp -d)
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
    local status=$?
    rm -rf "$probe"
    return $status
}
if ! fuzzer_works; then
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
        echo "clang with libFuzzer is missing (apt-get install clang libclang-rt-dev as root)" >&2
        exit 1
    fi
    echo "installing clang libclang-rt-dev" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
    fuzzer_works || { echo "clang still cannot build a fuzzer" >&2; exit 1; }
fi

# libvterm for the display target's terminal engine.
. scripts/needs.sh
need_packages vterm

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVAR_FUZZ=ON -DTOLVAR_TESTS=OFF \
    -DTOLVAR_REQUIRE_TESTS=ON >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
mkdir -p "$build/artifacts"
failed=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    echo "fuzzing $target for $seconds s" >&2
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$build/corpus/$target" "fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1; then
        failed+=("$target")
        tail -40 "$build/fuzz-$target.log" >&2
    else
        grep -E '^stat::number_of_executed_units' "$build/fuzz-$target.log" | sed "s/^/$target: /" >&2 || true
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets failed: ${failed[*]} (inputs in $build/artifacts)" >&2
    exit 1
fi
echo "fuzz targets passed: ${targets[*]}"
