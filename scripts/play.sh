#!/usr/bin/env bash
# Installs what is missing, builds, and plays the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh Release build
exec build/headlong "$@"
