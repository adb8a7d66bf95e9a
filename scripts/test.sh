#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
scripts/build.sh Release build
(cd build && ctest --output-on-failure -j "$jobs")
if [ "${HEADLONG_SKIP_ASAN:-}" != "1" ]; then
  scripts/build.sh Asan build-asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
fi
