#!/usr/bin/env bash
# The game in a browser: installs what is missing, builds build-web/ (index.html, headlong.js,
# headlong.wasm, the web app's manifest, icons and service worker, and compressed copies) and
# serves it on the local network (scripts/web_serve.py), printing the address to open on a phone.
#   scripts/web.sh [--build] [--port N]     --build only builds (tests and CI)
# SDL2 and SQLite are built once from Debian's source packages into the cache folder
# $HEADLONG_WEB_CACHE (default ~/.cache/headlong-web), which can be deleted at any time.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build_only=0
port="${HEADLONG_WEB_PORT:-8443}"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build_only=1 ;;
    --port) port="${2:?--port needs a number}"; shift ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument '$1' (--build, --port N)" >&2; exit 2 ;;
  esac
  shift
done
case "$port" in ''|*[!0-9]*) echo "web.sh: --port: '$port' is not a port number" >&2; exit 2 ;; esac

cache="${HEADLONG_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/headlong-web}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
say() { echo "web.sh: $*"; }
started=$SECONDS

# ---- Debian packages ----
PACKAGES=(emscripten dpkg-dev tcl cmake ninja-build python3 openssl gzip brotli nlohmann-json3-dev libcli11-dev libstb-dev fonts-dejavu-core)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  say "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# emcc runs its helpers with the node on the PATH, which needs Debian's modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# ---- SDL2 and SQLite from Debian's source packages, once ----
SDL_VERSION=2.26.5
SQLITE_VERSION=3.40.1
# Source packages come through a private apt setup in the cache: the system's own sources
# (deb lines) with deb-src added, so nothing on the machine is changed.
fetch_source() {  # package
  local apt="$cache/apt"
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/archives/partial" "$cache/src"
  : > "$apt/sources.list"
  local srcs=()
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && srcs+=("$f"); done
  if [ ${#srcs[@]} -gt 0 ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb/ { gsub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "${srcs[@]}" > "$apt/parts/deb-src.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$apt/sources.list"
  fi
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/parts"
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt" -o APT::Sandbox::User=root)
  if [ ! -f "$apt/updated" ]; then
    apt-get "${opts[@]}" update -qq
    touch "$apt/updated"
  fi
  # Lists from an earlier run may name a version the archive no longer has: update and retry.
  (cd "$cache/src" && apt-get "${opts[@]}" source -qq "$1" >/dev/null 2>&1) ||
    { apt-get "${opts[@]}" update -qq && (cd "$cache/src" && apt-get "${opts[@]}" source -qq "$1" >/dev/null); }
}

if [ ! -f "$cache/sdl2/.built-$SDL_VERSION" ]; then
  say "building SDL2 $SDL_VERSION from Debian's source package into $cache (once; about 4 minutes)"
  src=$(ls -d "$cache"/src/libsdl2-"$SDL_VERSION"* 2>/dev/null | head -n1 || true)
  if [ -z "$src" ] || [ ! -d "$src" ]; then
    fetch_source libsdl2
    src=$(ls -d "$cache"/src/libsdl2-"$SDL_VERSION"*/ | head -n1)
  fi
  rm -rf "$cache/sdl2-build" "$cache/sdl2"
  emcmake cmake -S "$src" -B "$cache/sdl2-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF -DSDL_TEST=OFF \
    -DCMAKE_INSTALL_PREFIX="$cache/sdl2" > "$cache/sdl2-configure.log" 2>&1 ||
    { tail -n 30 "$cache/sdl2-configure.log" >&2; exit 1; }
  cmake --build "$cache/sdl2-build" > "$cache/sdl2-build.log" 2>&1 || { tail -n 30 "$cache/sdl2-build.log" >&2; exit 1; }
  cmake --install "$cache/sdl2-build" >/dev/null
  touch "$cache/sdl2/.built-$SDL_VERSION"
fi

if [ ! -f "$cache/sqlite/.built-$SQLITE_VERSION" ]; then
  say "making the SQLite $SQLITE_VERSION amalgamation from Debian's source package (once)"
  src=$(ls -d "$cache"/src/sqlite3-"$SQLITE_VERSION"/ 2>/dev/null | head -n1 || true)
  if [ -z "$src" ]; then
    fetch_source sqlite3
    src="$cache/src/sqlite3-$SQLITE_VERSION/"
  fi
  rm -rf "$cache/sqlite-build" "$cache/sqlite"
  mkdir -p "$cache/sqlite-build" "$cache/sqlite"
  (cd "$cache/sqlite-build" && "$src/configure" --disable-tcl > configure.log 2>&1 && make sqlite3.c > make.log 2>&1) ||
    { tail -n 30 "$cache/sqlite-build/"*.log >&2; exit 1; }
  cp "$cache/sqlite-build/sqlite3.c" "$cache/sqlite-build/sqlite3.h" "$cache/sqlite/"
  touch "$cache/sqlite/.built-$SQLITE_VERSION"
fi

# The header-only libraries, seen through links: /usr/include as a whole would bring the
# host's C library into the WebAssembly build.
mkdir -p "$cache/include"
for d in nlohmann CLI stb; do ln -sfn "/usr/include/$d" "$cache/include/$d"; done

# ---- the game ----
say "building build-web/"
mkdir -p "$root/build-web"
emcmake cmake -S "$root" -B "$root/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHEADLONG_WEB_DEPS="$cache" > "$root/build-web/configure.log" 2>&1 || { cat "$root/build-web/configure.log" >&2; exit 1; }
cmake --build "$root/build-web" -j "$(nproc)"
for f in index.html headlong.js headlong.wasm sw.js manifest.webmanifest icon-192.png icon-512.png; do
  [ -s "$root/build-web/$f" ] || { echo "web.sh: build-web/$f was not made" >&2; exit 1; }
done
wire() {  # the bytes a browser fetches for the page, script and module, with the given suffix
  local n=0 f
  for f in index.html headlong.js headlong.wasm; do n=$((n + $(wc -c < "$root/build-web/$f$1"))); done
  echo $((n / 1024))
}
sizes="$(wire "") KB, $(wire .gz) KB gzipped"
[ -f "$root/build-web/headlong.wasm.br" ] && sizes="$sizes, $(wire .br) KB with brotli"
say "built in $((SECONDS - started)) s; the page is $sizes"

if [ "$build_only" = 1 ]; then exit 0; fi

# ---- serve it ----
# Phones give motion sensors and the wake lock only to secure pages, so the page is served
# over https with a certificate made here, once per set of addresses (accept it on the phone
# the first time; it names this machine's addresses and nothing else).
addresses=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -v ':' | grep . || true)
tls="$cache/tls"
mkdir -p "$tls"
names="DNS:localhost,IP:127.0.0.1"
for a in $addresses; do names="$names,IP:$a"; done
if [ ! -s "$tls/cert.pem" ] || [ "$(cat "$tls/names" 2>/dev/null)" != "$names" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=Headlong on this machine" \
    -addext "subjectAltName=$names" -keyout "$tls/key.pem" -out "$tls/cert.pem" 2>/dev/null
  chmod 600 "$tls/key.pem"
  echo "$names" > "$tls/names"
fi
say "serving build-web/ on port $port; open this on a phone on the same network:"
for a in $addresses; do echo "    https://$a:$port/"; done
echo "    https://localhost:$port/   (this machine)"
say "the certificate is this machine's own: the phone asks once whether to trust it. To install the"
say "game on the phone as an app, the phone must trust it for good: open /headlong.crt there first"
say "(see the README). Ctrl+C stops"
exec python3 "$root/scripts/web_serve.py" "$port" "$root/build-web" "$tls/cert.pem" "$tls/key.pem"
