#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [Release|Debug|Asan] [build-dir]
# HEADLONG_BUILD_JOBS=N caps the parallel compiles (default: every core this process may use).
set -euo pipefail
cd "$(dirname "$0")/.."
type="${1:-Release}"
dir="${2:-build}"
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DHEADLONG_WERROR=ON); fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "${HEADLONG_BUILD_JOBS:-$(nproc)}"
