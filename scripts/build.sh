#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [Release|Debug|Asan] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
type="${1:-Release}"
dir="${2:-build}"
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DHEADLONG_WERROR=ON); fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
