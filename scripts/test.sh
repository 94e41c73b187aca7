#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds and runs, in this order,
#   linux    every suite under AddressSanitizer + UndefinedBehaviorSanitizer, the allocation-failure runs, the
#            host-misbehaviour tests and the soak's short run (10000 events);
#   windows  the same suites cross-built for i686 and run under Wine;
#   tsan     the concurrency tests of every layer and the soak at a reduced count under ThreadSanitizer;
#   fuzz     each libFuzzer target for XT_FUZZ_SECONDS (60 s by default).
# docs/performance.md gives the time the whole run takes on two cores. Longer runs (the soak of one million events,
# hours of fuzzing) are scripts/long-runs.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

run_preset() {
  local preset="$1"
  local started=$SECONDS
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  echo "=== $preset passed in $((SECONDS - started)) s"
}

run_preset linux
run_preset windows
run_preset tsan
run_preset fuzz
echo "=== all suites passed in $SECONDS s"
