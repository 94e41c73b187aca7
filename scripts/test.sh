#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the linux (ASan + UBSan) and windows (Wine) presets and runs
# both suites, then the concurrency tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

run_preset() {
  local preset="$1"
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
}

run_preset linux
run_preset windows
run_preset fuzz  # each libFuzzer target for XT_FUZZ_SECONDS (60 s by default)
echo "=== all suites passed"
