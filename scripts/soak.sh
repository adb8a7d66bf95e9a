#!/usr/bin/env bash
# Soak: many autopilot runs of the AddressSanitizer + UBSan build over random levels, cars,
# themes, seeds and screen sizes, every fourth through the GL renderer offscreen, all banking into
# one save folder at once; and chains of whole games from the splash (menus, first-run seeding,
# purchases, settings) each on a save of its own, killed at random moments and started again on that
# save, the last run of each recorded and its replay watched, which must bank nothing.
# Every run has a time limit. Prints the runs, kills, crashes, sanitizer reports, NaNs, levels
# cleared and whether every banked point arrived; fails on any of those, on a kill that lost
# points or left a half-kept step, and when no level was cleared at all.
#   scripts/soak.sh [RUNS (default 200)] [PARALLEL (default half the cores)]
# HEADLONG_SOAK_CHAINS (default RUNS / 10, at least 1) chains of HEADLONG_SOAK_KILLS (default 3)
# kills each; HEADLONG_SOAK_LIMIT (default 900) seconds of wall time per run.
# Run i's choices follow from i; HEADLONG_SOAK_FROM=N starts the numbering at N + 1 for other ones.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200}"
jobs="${2:-$(( ($(nproc) + 1) / 2 ))}"
chains="${HEADLONG_SOAK_CHAINS:-$(( runs / 10 > 0 ? runs / 10 : 1 ))}"
kills="${HEADLONG_SOAK_KILLS:-3}"
limit="${HEADLONG_SOAK_LIMIT:-900}"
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
  printf -v car "playercar%02d" $(( RANDOM % 10 ))  # not $(...): a subshell draws from a fresh seed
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
  timeout -k 10 "$limit" build-asan/headlong "${args[@]}" >/dev/null 2>"$out.err" || status=$?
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

# What a save holds, checked after every kill: it opens as it is (nothing moved aside, nothing
# refused), the first-run seeding is all there or not begun, and the points earned (the total plus
# the prices of the cars bought) never go down. Prints the points earned, or a failure.
prices=(0 0 10000 20000 28000 35000 44000 52000 60000 75000)
check_save() {
  local save="$1" report status=0 locks earned c
  report=$(build-asan/headlong --headless --frames 1 --scene sandbox --save-dir "$save" --report - 2>"$save/check.err") || status=$?
  if (( status != 0 )); then echo "check exit $status: $(head -c 300 "$save/check.err")"; return 1; fi
  if ls "$save" | grep -q '\.damaged-'; then echo "the store was moved aside"; return 1; fi
  if ! grep -q '"store_kept":true' <<<"$report"; then echo "the store was not kept"; return 1; fi
  locks=$(grep -o '"[a-z0-9_]*locked":"[a-z]*"' <<<"$report" | wc -l)
  if (( locks != 0 && locks != 26 )); then echo "the seeding is half kept ($locks lock keys)"; return 1; fi
  earned=$(grep -o '"TotalScore":-*[0-9]*' <<<"$report" | cut -d: -f2 || true)
  earned=${earned:-0}
  if (( earned < 0 )); then echo "a negative total ($earned)"; return 1; fi
  for c in 2 3 4 5 6 7 8 9; do
    if grep -q "\"playercar0${c}locked\":\"no\"" <<<"$report"; then earned=$(( earned + prices[c] )); fi
  done
  echo "$earned"
}

chain() {
  local c="$1" save="$work/chain$1" k seed status tenths earned prev=0 killed=0 bad=""
  mkdir -p "$save"
  RANDOM=$(( c * 104729 + 3 ))
  for (( k = 0; k <= kills; k++ )); do
    seed=$(( RANDOM * 32768 + RANDOM ))
    # Settings a player may have chosen: the battery saver's 30 frames a second over the same
    # 1/60 s steps, and the volumes.
    local fps=$(( RANDOM % 2 ? 60 : 30 )) music=$(( RANDOM % 101 )) effects=$(( RANDOM % 101 ))
    local args=(--headless --autopilot --seed "$seed" --seconds 260 --save-dir "$save"
                --fps "$fps" --music-volume "$music" --effects-volume "$effects")
    status=0
    if (( k < kills )); then
      tenths=$(( RANDOM % 39 + 2 ))  # 0.2 to 4 s into a run of about 5: menus, seeding, driving, banking
      build-asan/headlong "${args[@]}" >/dev/null 2>"$save/run$k.err" &
      local pid=$!
      sleep "$(( tenths / 10 )).$(( tenths % 10 ))"
      if kill -KILL "$pid" 2>/dev/null; then killed=$(( killed + 1 )); fi
      wait "$pid" 2>/dev/null || status=$?  # quiet: a kill is what was asked for
      if (( status == 137 )); then status=0; fi
    else
      # The last run is recorded and then watched again, which must bank nothing. (Its end is not
      # compared: a replay starts from an empty store, and this run from the chain's save.)
      timeout -k 10 "$limit" build-asan/headlong "${args[@]}" --record "$save/last.hlr" >/dev/null 2>"$save/run$k.err" || status=$?
      if (( status == 0 )); then
        local before after
        before=$(check_save "$save") || { bad="after run $k: $before"; break; }
        timeout -k 10 "$limit" build-asan/headlong --headless --replay "$save/last.hlr" >/dev/null 2>"$save/replay.err" || status=$?
        if (( status != 0 )); then bad="replaying run $k: exit $status"; break; fi
        if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$save/replay.err"; then bad="replaying run $k: sanitizer report"; break; fi
        after=$(check_save "$save") || { bad="after the replay: $after"; break; }
        if (( after != before )); then bad="the replay changed the points earned from $before to $after"; break; fi
      fi
    fi
    if (( status != 0 )); then bad="run $k: exit $status"; break; fi
    if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$save/run$k.err"; then bad="run $k: sanitizer report"; break; fi
    earned=$(check_save "$save") || { bad="after run $k: $earned"; break; }
    if (( earned < prev )); then bad="after run $k: points earned went from $prev to $earned"; break; fi
    prev=$earned
  done
  echo "chain $c $killed $prev ${bad:-ok}"
  if [ -z "$bad" ]; then rm -rf "$save"; fi
}
export -f one chain check_save
export work save kills limit
export themes_s="${themes[*]}"
started=$(date +%s)
from="${HEADLONG_SOAK_FROM:-0}"
seq $(( from + 1 )) $(( from + runs )) | xargs -P "$jobs" -I{} bash -c 'themes=($themes_s); sizes=('"${sizes[*]}"'); bonus=('"${bonus[*]}"'); one {}' \
  > "$work/results"
seq $(( from + 1 )) $(( from + chains )) | xargs -P "$jobs" -I{} bash -c 'prices=('"${prices[*]}"'); chain {}' > "$work/chains"
elapsed=$(( $(date +%s) - started ))

total=$(build-asan/headlong --headless --frames 1 --scene sandbox --save-dir "$save" --report - 2>/dev/null |
        grep -o '"TotalScore":[0-9]*' | cut -d: -f2 || true)
chain_report=$(awk '
  { n++; kills += $3; earned += $4; if ($5 != "ok") { bad = bad "  chain " $2 ": " substr($0, index($0, $5)) "\n" } }
  END {
    printf "soak: %d whole-game chains from the splash, %d kills: %d points earned in all, none lost%s\n", n, kills, earned, (bad != "") ? " but for these:" : ""
    printf "%s", bad
    exit (bad != "") ? 1 : 0
  }' "$work/chains") && chains_ok=1 || chains_ok=0
if awk -v total="${total:-0}" -v secs="$elapsed" -v work="$work" '
  { n++; crash += ($2 != 0); san += $3; nan += $4; cleared += $5; banked += $6
    if ($2 != 0 || $3 || $4) bad = bad "  run " $1 ": exit " $2 (($2 == 124) ? " (timed out)" : "") (($3) ? ", sanitizer report" : "") \
      (($4) ? ", NaN" : "") " (" $7 " " $8 " " $9 " seed " $10 " " $11 ")\n" }
  END {
    printf "soak: %d runs in %d s: %d crashes or time-outs, %d sanitizer reports, %d with NaN; %d levels cleared\n", n, secs, crash, san, nan, cleared
    printf "soak: %d points banked by the runs, %d in the shared store: %s\n", banked, total, (banked == total) ? "none lost" : "MISMATCH"
    if (cleared == 0) printf "soak: no run cleared a level\n"
    if (bad != "") printf "%s  (their output is in %s)\n", bad, work
    exit (crash || san || nan || banked != total || cleared == 0) ? 1 : 0
  }' "$work/results" && echo "$chain_report" && (( chains_ok )); then
  rm -rf "$work"
else
  echo "$chain_report"
  echo "soak: what failed is kept in $work"
  exit 1
fi
