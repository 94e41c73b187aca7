#!/bin/sh
# Regenerates the data that the posix backend takes from the real Windows routines, by running
# generate_reference_tables.cpp under Wine:
#
#   platform/posix/codepage936_table.bin        the code page 936 codec (both directions, every code)
#   platform/posix/wide_text_collation.inc      the ASCII weights of lstrcmpW / lstrcmpiW
#   tests/platform/data/collation_ascii.txt     ASCII strings ranked by the real lstrcmpW / lstrcmpiW
#
# Run from anywhere: tools/windows_reference/generate.sh. Needs i686-w64-mingw32-g++-posix and wine (what
# scripts/setup.sh installs). It uses a throw-away Wine prefix, so the user's ~/.wine and the build trees are not
# touched. The results are committed; re-run only when the measurements must be repeated (a new Wine release),
# then run both test suites: the agreement tests compare the backends with these files.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

i686-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -static -municode \
  "$root/tools/windows_reference/generate_reference_tables.cpp" -o "$work/generate.exe"

mkdir -p "$root/tests/platform/data"
WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  wine "$work/generate.exe" "$work/codepage936_table.bin" "$work/wide_text_collation.inc" "$work/collation_ascii.txt"
cp "$work/codepage936_table.bin" "$root/platform/posix/codepage936_table.bin"
cp "$work/wide_text_collation.inc" "$root/platform/posix/wide_text_collation.inc"
cp "$work/collation_ascii.txt" "$root/tests/platform/data/collation_ascii.txt"
echo "generate.sh: tables written under $root"
