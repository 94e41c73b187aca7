#!/usr/bin/env bash
# The benchmark report: builds the linux-release preset (with the benchmarks), runs every benchmark program of the
# project in turn, in one run, and prints one table of ratios against each peer (bench/report.py) under a
# description of the machine and the compiler.
#
#   bench/report.sh [Google Benchmark flags, e.g. --benchmark_repetitions=3]
#
# The results stay in build/linux-release/bench-report/: each program's JSON (--benchmark_out) and console output,
# machine.txt, report.txt and report.md (the table docs/performance.md shows). Run it on a quiet machine: the
# programs take the machine's cores for themselves one after another, for some ten minutes in all.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release

bin=build/linux-release/bin
out=build/linux-release/bench-report
rm -rf "$out"
mkdir -p "$out"
results=$(cd "$out" && pwd)

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/linux-release/CMakeCache.txt)
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' build/linux-release/CMakeCache.txt)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
system=$(. /etc/os-release && echo "$PRETTY_NAME")
{
  echo "machine: ${cpu:-unknown CPU}, $(nproc) logical CPUs, $memory"
  echo "system: $system $(uname -sr)"
  echo "compiler: $("$compiler" --version | head -n 1), Release ($flags)"
  echo "commit: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo ' with local changes')"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
} >"$out/machine.txt"

status=0
for program in "$bin"/xt_*_bench; do
  area=$(basename "$program")
  area=${area#xt_}
  area=${area%_bench}
  started=$SECONDS
  # Each program runs in the bin folder, where it finds the plugin library and the tools it links.
  if (cd "$bin" && "./$(basename "$program")" --benchmark_out="$results/$area.json" --benchmark_out_format=json \
      "$@") >"$out/$area.txt" 2>&1; then
    echo "=== $area: $((SECONDS - started)) s"
  else
    echo "=== $area FAILED after $((SECONDS - started)) s: see $out/$area.txt" >&2
    status=1
  fi
done

python3 bench/report.py "$out" --markdown "$out/report.md" | tee "$out/report.txt" || status=1
exit "$status"
