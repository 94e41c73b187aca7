#!/bin/sh
# Runs a Windows program under Wine for ctest: wine-run.sh <prefix> <program> [arguments].
# The prefix belongs to the build tree, so runs never touch ~/.wine; Wine stays quiet and its Mono and Gecko
# installers are switched off. One wineserver serves the whole ctest run (see the wine fixture in tests/).
set -e
WINEPREFIX="$1"
shift
WINEDEBUG="${WINEDEBUG:--all}"
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
