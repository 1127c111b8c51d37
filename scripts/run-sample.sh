#!/usr/bin/env bash
# Builds the lookup tool and runs it on the bundled sample directory.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
cd build/sample
exec ../tolvar
