#!/bin/sh
# Runs one fuzz target for ctest: run_fuzz.sh <program> <seed folder> <scratch folder> <seconds>.
# The seeds are copied into a scratch folder inside the build tree, so the runs never change the repository.
set -e
program="$1"
seeds="$2"
scratch="$3"
seconds="$4"
rm -rf "$scratch"
mkdir -p "$scratch/corpus" "$scratch/artifacts"
cp "$seeds"/* "$scratch/corpus/"
exec "$program" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 \
  -artifact_prefix="$scratch/artifacts/" "$scratch/corpus"
