#!/usr/bin/env bash
# The benchmark report: builds the benchmarks for x86_64 (preset linux-release) and for the shipping i686 build
# (preset windows-bench: mingw-w64, run under Wine), runs every program in turn, in one run, and prints one table of
# ratios against each peer per platform (bench/report.py) under a description of the machine and the compilers.
#
#   bench/report.sh [--no-i686] [Google Benchmark flags, e.g. --benchmark_repetitions=5]
#
# Every figure is a median: without a --benchmark_repetitions flag each benchmark runs 3 times, and the repetitions
# of a program's benchmarks are interleaved in random order (--benchmark_enable_random_interleaving), so that a
# machine whose speed drifts during the run slows ours and the peer alike. XT_BENCH_DATA_DIR, when set, names the
# folder of the shared JSON corpora (default: ../shared/bench-data beside the checkout).
#
# The results stay in build/linux-release/bench-report/: each program's JSON (--benchmark_out) and console output,
# machine.txt, the i686 programs' in i686/, report.txt and report.md (the tables docs/performance.md shows). Run it
# on a quiet machine, pinned if the machine is shared (taskset -c ... bench/report.sh): the programs take the
# cores they are given one after another, for some fifteen minutes in all.
set -euo pipefail
cd "$(dirname "$0")/.."

i686=1
flags=()
for argument in "$@"; do
  case "$argument" in
    --no-i686) i686=0 ;;
    *) flags+=("$argument") ;;
  esac
done
if [[ " ${flags[*]-} " != *" --benchmark_repetitions="* ]]; then
  flags+=(--benchmark_repetitions=3)
fi
if [[ " ${flags[*]} " != *" --benchmark_enable_random_interleaving="* ]]; then
  flags+=(--benchmark_enable_random_interleaving=true)
fi
data=()
if [[ -n "${XT_BENCH_DATA_DIR:-}" ]]; then
  data=(-DXT_BENCH_DATA_DIR="$XT_BENCH_DATA_DIR")
fi

scripts/setup.sh
cmake --preset linux-release "${data[@]}" >/dev/null
cmake --build --preset linux-release
if ((i686)); then
  bench/i686/fetch-benchmark-source.sh build/benchmark-source
  cmake --preset windows-bench "${data[@]}" >/dev/null
  cmake --build --preset windows-bench
fi

out=build/linux-release/bench-report
rm -rf "$out"
mkdir -p "$out/i686"
results=$(cd "$out" && pwd)

describe() {  # describe <build folder> <platform words>: the machine.txt lines
  local cache=$1/CMakeCache.txt
  local compiler flags_release cpu memory system
  # The compiler as CMake found it (a toolchain file's compiler is not in the cache).
  compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  flags_release=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$cache")
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
  system=$(. /etc/os-release && echo "$PRETTY_NAME")
  echo "machine: ${cpu:-unknown CPU}, $(nproc) logical CPUs available to the run ($(nproc --all) in all), $memory"
  echo "system: $system $(uname -sr)$2"
  echo "compiler: $("$compiler" --version | head -n 1), Release ($flags_release)"
  echo "commit: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo ' with local changes')"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "flags: ${flags[*]}"
}
describe build/linux-release "" >"$out/machine.txt"
if ((i686)); then
  describe build/windows-bench ", under $(wine --version) (the codec is Wine's MultiByteToWideChar and \
WideCharToMultiByte, the private heap Wine's HeapCreate)" >"$out/i686/machine.txt"
fi

status=0
run() {  # run <label> <folder of the programs> <results folder> <program> [runner...]
  local label=$1 bin=$2 where=$3 program=$4
  shift 4
  local area started
  area=$(basename "$program" .exe)
  area=${area#xt_}
  area=${area%_bench}
  started=$SECONDS
  # Each program runs in its bin folder, where it finds the plugin library and the tools it links.
  if (cd "$bin" && "$@" "./$(basename "$program")" --benchmark_out="$where/$area.json" --benchmark_out_format=json \
      "${flags[@]}") >"$where/$area.txt" 2>&1; then
    echo "=== $area$label: $((SECONDS - started)) s"
  else
    echo "=== $area$label FAILED after $((SECONDS - started)) s: see $where/$area.txt" >&2
    status=1
  fi
}
for program in build/linux-release/bin/xt_*_bench; do
  run "" build/linux-release/bin "$results" "$program"
done
if ((i686)); then
  prefix=$(pwd)/build/windows-bench/wineprefix
  for program in build/windows-bench/bin/xt_*_bench.exe; do
    run " (i686)" build/windows-bench/bin "$results/i686" "$program" "$(pwd)/cmake/wine-run.sh" "$prefix"
  done
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
fi

i686_results=()
if ((i686)); then
  i686_results=(--i686 "$out/i686")
fi
python3 bench/report.py "$out" "${i686_results[@]}" --markdown "$out/report.md" | tee "$out/report.txt" || status=1
exit "$status"
