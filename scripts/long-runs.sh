#!/usr/bin/env bash
# The long runs that the test command leaves out, each in its own preset's build:
#
#   scripts/long-runs.sh soak   the soak of one million group-message events on 8 threads, once in the linux-release
#                               build (the memory figures, without a sanitizer's own growth) and once under
#                               AddressSanitizer + UndefinedBehaviorSanitizer (the linux build)
#   scripts/long-runs.sh fuzz   each libFuzzer target for an hour (the fuzz build), both at once, on a corpus that
#                               grows from run to run in build/fuzz/long-runs/
#   scripts/long-runs.sh        both
#
# Settings: XT_SOAK_EVENTS (1000000), XT_LONG_FUZZ_SECONDS (3600 per target). A finding of the fuzzer is written to
# build/fuzz/long-runs/<target>/artifacts/ and ends the run with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

what="${1:-all}"
case "$what" in
  soak|fuzz|all) ;;
  *) echo "usage: scripts/long-runs.sh [soak|fuzz|all]" >&2; exit 2 ;;
esac

scripts/setup.sh

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

soak() {
  local preset="$1"
  build "$preset"
  echo "=== soak, $preset: ${XT_SOAK_EVENTS:-1000000} events"
  (cd "build/$preset/bin" &&
    XT_SOAK_EVENTS="${XT_SOAK_EVENTS:-1000000}" XT_MESSAGE_BOX_TO_STDERR=1 \
      ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 ./xt_soak_tests --gtest_color=no)
}

fuzz() {
  local seconds="${XT_LONG_FUZZ_SECONDS:-3600}"
  build fuzz
  local pids=() targets=(parse path)
  for target in "${targets[@]}"; do
    local folder="build/fuzz/long-runs/$target"
    mkdir -p "$folder/corpus" "$folder/artifacts"
    cp -n fuzz/corpus/"$target"/* "$folder/corpus/" 2>/dev/null || true
    echo "=== fuzz.$target for $seconds s (log: $folder/log)"
    "build/fuzz/bin/xt_fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$folder/artifacts/" "$folder/corpus" >"$folder/log" 2>&1 &
    pids+=($!)
  done
  local failed=0
  for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzz.${targets[$i]}: $(grep -E '^(Done|stat::number_of_executed_units)' "build/fuzz/long-runs/${targets[$i]}/log" | tr '\n' ' ')"
    else
      echo "fuzz.${targets[$i]} FAILED: see build/fuzz/long-runs/${targets[$i]}/log" >&2
      failed=1
    fi
  done
  return "$failed"
}

if [[ "$what" == soak || "$what" == all ]]; then
  soak linux-release
  soak linux
fi
if [[ "$what" == fuzz || "$what" == all ]]; then
  fuzz
fi
echo "=== long runs passed in $SECONDS s"
