#!/bin/sh
# wine-session.sh start|stop <prefix>: makes the build's Wine prefix and starts one persistent wineserver for the
# ctest run, or stops it again.
set -e
action="$1"
WINEPREFIX="$2"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
case "$action" in
  start)
    # A server left over from an interrupted run is stopped first, so this run starts from a known state.
    wineserver -k 2>/dev/null || true
    mkdir -p "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      # The prefix is complete once the server that wineboot started has written the registry and ended.
      timeout 300 wineserver -w || true
    fi
    # The server and Wine's background services (winedevice, started with the first Windows process) outlive the
    # test that starts them. Both are started here, detached from ctest's pipes, since ctest waits for every process
    # holding a test's output pipe to end.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1
    # No debugger for unhandled exceptions: with Wine's own (winedbg --auto) a test program that crashed inside the
    # plugin DLL was seen to end with exit status 0, and counted as passed. Without one every crash ends the program
    # with a failure status.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
      </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
