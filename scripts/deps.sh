#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the desktop game need, if missing.
# `scripts/deps.sh fuzz` also installs clang and its libFuzzer runtime for scripts/fuzz.sh.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri
  libsqlite3-dev nlohmann-json3-dev libcli11-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  libcpp-httplib-dev libpqxx-dev libssl-dev openssl postgresql
)
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  echo "installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing "${PACKAGES[@]}"
if [ "${1:-}" = "fuzz" ]; then
  install_missing clang
  # libFuzzer ships in the compiler-runtime package of clang's own version (only recommended by clang).
  install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
