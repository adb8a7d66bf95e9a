#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, the debug build's
# replay tests, the web build in headless Chromium and under node, then the AddressSanitizer +
# UndefinedBehaviorSanitizer build with leak detection (the GL driver's own leaks suppressed by
# library name in scripts/lsan.supp), then a short soak of that build (a few runs and one killed
# chain), then each fuzz target for a few seconds. HEADLONG_SKIP_WEB=1, HEADLONG_SKIP_ASAN=1,
# HEADLONG_SKIP_SOAK=1 or HEADLONG_SKIP_FUZZ=1 leaves a stage out; HEADLONG_FUZZ_SECONDS sets how long each fuzz target
# runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
scripts/build.sh Release build
# The release tests keep the sixteen levels' recorded runs, which the debug, sanitizer and
# WebAssembly builds then re-drive to the same hashes.
replays="$PWD/build/recorded-replays"
rm -rf "$replays"
(cd build && HEADLONG_REPLAY_OUT="$replays" ctest --output-on-failure -j "$jobs")
scripts/build.sh Debug build-debug
(cd build-debug && HEADLONG_REPLAY_IN="$replays" ctest --output-on-failure -j "$jobs" -R 'ReplayFlow|Replays|Replay\.')
if [ "${HEADLONG_SKIP_WEB:-}" != "1" ]; then
  # The web build in headless Chromium (tests/web): Debian's chromium, npm's playwright-core.
  web_missing=()
  command -v chromium >/dev/null || web_missing+=(chromium)
  command -v npm >/dev/null || web_missing+=(npm)
  if [ ${#web_missing[@]} -gt 0 ]; then
    echo "installing: ${web_missing[*]}"
    SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${web_missing[@]}" >/dev/null
  fi
  scripts/web.sh --build
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error && HEADLONG_REPLAY_IN="$replays" node --test --test-concurrency=1 .)
fi
if [ "${HEADLONG_SKIP_ASAN:-}" != "1" ]; then
  scripts/build.sh Asan build-asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 HEADLONG_REPLAY_IN="$replays" ctest --output-on-failure -j "$jobs")
fi
if [ "${HEADLONG_SKIP_ASAN:-}" != "1" ] && [ "${HEADLONG_SKIP_SOAK:-}" != "1" ]; then
  HEADLONG_SOAK_CHAINS=1 HEADLONG_SOAK_KILLS=2 HEADLONG_SOAK_LIMIT=600 scripts/soak.sh 4 "$jobs"
fi
if [ "${HEADLONG_SKIP_FUZZ:-}" != "1" ]; then
  scripts/fuzz.sh "${HEADLONG_FUZZ_SECONDS:-5}"
fi
