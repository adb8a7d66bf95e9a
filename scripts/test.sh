#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, the web build in
# headless Chromium (HEADLONG_SKIP_WEB=1 leaves it out), then the AddressSanitizer +
# UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
scripts/build.sh Release build
(cd build && ctest --output-on-failure -j "$jobs")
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
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error && node --test --test-concurrency=1 .)
fi
if [ "${HEADLONG_SKIP_ASAN:-}" != "1" ]; then
  scripts/build.sh Asan build-asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
fi
