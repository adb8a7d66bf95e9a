#!/usr/bin/env bash
# Soak: many autopilot runs of the AddressSanitizer + UBSan build over random levels, cars,
# themes, seeds and screen sizes, every fourth through the GL renderer offscreen, all banking into
# one save folder at once. Prints the runs, crashes, sanitizer reports, NaNs and whether every
# banked point arrived: scripts/soak.sh [RUNS (default 200)] [PARALLEL (default half the cores)].
# Run i's choices follow from i; HEADLONG_SOAK_FROM=N starts the numbering at N + 1 for other ones.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200}"
jobs="${2:-$(( ($(nproc) + 1) / 2 ))}"
scripts/deps.sh
scripts/build.sh Asan build-asan >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/headlong-soak.XXXXXX")"
save="$work/save"
mkdir -p "$save"
themes=(city jungle snow dry bridge)
sizes=(800x480 854x480 1024x768 1280x720 2400x1080 480x320 16x16)
bonus=(1000 1600 1900 2500 3100 3400 4000 4400 5100 5400 6000 6400 6900 7500 8000 11000)
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 SDL_VIDEODRIVER=offscreen
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

one() {
  local i="$1" level car theme seed size w h seconds mode=(--headless)
  RANDOM=$(( i * 7919 + 17 ))
  level=$(( RANDOM % 16 + 1 ))
  car=$(printf "playercar%02d" $(( RANDOM % 10 )))
  theme="${themes[$(( RANDOM % 5 ))]}"
  seed=$(( RANDOM * 32768 + RANDOM ))
  size="${sizes[$(( RANDOM % ${#sizes[@]} ))]}"
  w="${size%x*}" h="${size#*x}"
  seconds=130
  if (( i % 4 == 0 )); then mode=(--offscreen --mute); seconds=12; fi
  local out="$work/run$i"
  local args=("${mode[@]}" --autopilot --scene "$theme" --level "level$level" --car "$car" --seed "$seed"
              --width "$w" --height "$h" --seconds "$seconds" --save-dir "$save"
              --report "$out.json" --trace "$out.trace" --trace-every 1)
  local status=0
  build-asan/headlong "${args[@]}" >/dev/null 2>"$out.err" || status=$?
  local sanitizer=0 nan=0 cleared=0 banked=0
  grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$out.err" && sanitizer=1
  grep -qiE '(:|,|\[)(null|nan|-?inf)' "$out.json" 2>/dev/null && nan=1
  grep '"ev":"state"' "$out.trace" 2>/dev/null | grep -qiE '(:|,|\[)(null|nan|-?inf)' && nan=1
  if grep -q '"levelCleared":true' "$out.json" 2>/dev/null; then
    cleared=1
    banked=$(( $(grep -o '"points":[0-9]*' "$out.json" | head -1 | cut -d: -f2) + ${bonus[$(( level - 1 ))]} ))
  fi
  echo "$i $status $sanitizer $nan $cleared $banked level$level $car $theme $seed $size"
  if (( status == 0 && sanitizer == 0 && nan == 0 )); then rm -f "$out.json" "$out.trace" "$out.err"; fi
}
export -f one
export work save
export themes_s="${themes[*]}"
started=$(date +%s)
from="${HEADLONG_SOAK_FROM:-0}"
seq $(( from + 1 )) $(( from + runs )) | xargs -P "$jobs" -I{} bash -c 'themes=($themes_s); sizes=('"${sizes[*]}"'); bonus=('"${bonus[*]}"'); one {}' \
  > "$work/results"
elapsed=$(( $(date +%s) - started ))

total=$(build-asan/headlong --headless --frames 1 --scene sandbox --save-dir "$save" --report - 2>/dev/null |
        grep -o '"TotalScore":[0-9]*' | cut -d: -f2 || true)
if awk -v total="${total:-0}" -v secs="$elapsed" -v work="$work" '
  { n++; crash += ($2 != 0); san += $3; nan += $4; cleared += $5; banked += $6
    if ($2 != 0 || $3 || $4) bad = bad "  run " $1 ": exit " $2 (($3) ? ", sanitizer report" : "") (($4) ? ", NaN" : "") \
      " (" $7 " " $8 " " $9 " seed " $10 " " $11 ")\n" }
  END {
    printf "soak: %d runs in %d s: %d crashes, %d sanitizer reports, %d with NaN; %d levels cleared\n", n, secs, crash, san, nan, cleared
    printf "soak: %d points banked by the runs, %d in the shared store: %s\n", banked, total, (banked == total) ? "none lost" : "MISMATCH"
    if (bad != "") printf "%s  (their output is in %s)\n", bad, work
    exit (crash || san || nan || banked != total) ? 1 : 0
  }' "$work/results"; then
  rm -rf "$work"
else
  exit 1
fi
