#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/NAME/, clang's libFuzzer under AddressSanitizer + UBSan) and runs
# each for SECONDS (default 60): scripts/fuzz.sh [SECONDS] [NAME...]. New inputs the fuzzer finds
# go to build-fuzz/corpus/NAME (the seeds in fuzz/NAME/corpus stay as they are); a crash leaves
# its input in build-fuzz/artifacts/ and the script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
scripts/deps.sh fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DHEADLONG_FUZZ=ON \
  -DHEADLONG_TESTS=OFF -DHEADLONG_BENCH=OFF -DHEADLONG_SDL=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/*/; do
    if compgen -G "$d*.cpp" >/dev/null; then targets+=("$(basename "$d")"); fi
  done
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >build-fuzz/build.log 2>&1 || {
  tail -n 40 build-fuzz/build.log
  exit 1
}
mkdir -p build-fuzz/artifacts
# The targets run side by side, one process each, and are reported in order.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "build-fuzz/fuzz/fuzz_$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$t-" "build-fuzz/corpus/$t" "fuzz/$t/corpus" >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  log="build-fuzz/$t.log"
  if wait "${pids[$i]}"; then
    runs="$(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}')"
    echo "fuzz $t: clean for ${seconds} s, ${runs:-?} inputs"
  else
    echo "fuzz $t: FAILED, see $log and build-fuzz/artifacts/"
    tail -n 30 "$log"
    failed=1
  fi
done
exit $failed
