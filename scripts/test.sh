#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build with leak detection (the GL driver's own
# leaks suppressed by library name in scripts/lsan.supp), then each fuzz target for a few seconds.
# HEADLONG_SKIP_ASAN=1 or HEADLONG_SKIP_FUZZ=1 leaves a stage out; HEADLONG_FUZZ_SECONDS sets
# how long each fuzz target runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
scripts/build.sh Release build
(cd build && ctest --output-on-failure -j "$jobs")
if [ "${HEADLONG_SKIP_ASAN:-}" != "1" ]; then
  scripts/build.sh Asan build-asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
fi
if [ "${HEADLONG_SKIP_FUZZ:-}" != "1" ]; then
  scripts/fuzz.sh "${HEADLONG_FUZZ_SECONDS:-5}"
fi
