#!/usr/bin/env bash
# Starts the scores server on this machine: scripts/server.sh [--port N] [more headlong-scores flags]
# Builds what is missing, keeps its SQLite database in ${HEADLONG_SCORES_DIR:-~/.local/share/headlong-scores}
# and listens on 127.0.0.1 (default port 8787) until Ctrl-C. `build/headlong-scores --help` lists the flags.
set -euo pipefail
cd "$(dirname "$0")/.."
port=8787
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="${2:?--port needs a number}"; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
case "$port" in ''|*[!0-9]*) echo "server.sh: --port: '$port' is not a port number" >&2; exit 2 ;; esac
if [ ! -x build/headlong-scores ] || [ ! -x build/headlong ]; then
  scripts/deps.sh
  scripts/build.sh Release build
fi
data="${HEADLONG_SCORES_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/headlong-scores}"
mkdir -p "$data"
echo "server.sh: database in $data/scores.db"
exec build/headlong-scores --port "$port" --db "$data/scores.db" "${args[@]}"
