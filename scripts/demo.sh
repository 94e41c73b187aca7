#!/usr/bin/env bash
# The demo: 星糖 end to end through the substitute host, offline. It builds the plugin and xingtang-host, serves the
# demo's own pictures (demo/images) from a server on 127.0.0.1, and runs demo/scenario.json: the plugin is enabled
# with an img.txt that lists those pictures, a member writes 星糖 (a picture is downloaded, uploaded and sent), the bot
# itself writes 星糖 and a member writes another text (both ignored). It prints the host's call log and the path of
# the picture the plugin uploaded.
#
#   scripts/demo.sh              the Linux build (preset linux-release)
#   scripts/demo.sh --windows    the Windows build (preset windows) under Wine
#   scripts/demo.sh --json       the log as JSON lines
#   scripts/demo.sh --bin DIR    the programs already built in DIR: no setup, no build (the test suite runs this)
#   scripts/demo.sh --out DIR    the run's folder (default: build/<preset>/demo; emptied first)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() { sed -n '2,13s/^# \{0,1\}//p' "$0"; }
fail() {
  echo "demo: $*" >&2
  exit 1
}

windows=0
json=0
bin=""
out=""
while (($# > 0)); do
  case "$1" in
    --windows) windows=1 ;;
    --json) json=1 ;;
    --bin) bin="${2:?--bin needs a folder}"; shift ;;
    --out) out="${2:?--out needs a folder}"; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done

if ((windows)); then preset=windows; else preset=linux-release; fi

# ---------------------------------------------------------------------------------------------------------------------
# Build: only the plugin and the host, in the preset's tree (shared with the test and benchmark builds).
# ---------------------------------------------------------------------------------------------------------------------
if [[ -z "$bin" ]]; then
  "$root/scripts/setup.sh"
  (
    cd "$root"
    cmake --preset "$preset" >/dev/null
    echo "demo: building the plugin and xingtang-host (preset $preset)"
    cmake --build --preset "$preset" --target xingtang xingtang-host
  )
  bin="$root/build/$preset/bin"
fi
[[ -d "$bin" ]] || fail "no folder $bin"
bin="$(cd "$bin" && pwd)"
if ((windows)); then
  host=("$root/cmake/wine-run.sh" "$bin/../wineprefix" "$bin/xingtang-host.exe")
  plugin="$bin/xingtang.dll"
else
  host=("$bin/xingtang-host")
  plugin="$bin/libxingtang.so"
fi
[[ -f "$plugin" && -f "${host[-1]}" ]] || fail "no plugin or host in $bin: build them first"

# The paths the host is given, and so shows in its log: relative to the repository when inside it (the script runs
# there), and for a Windows program with backslashes, an absolute one on Wine's drive Z: (the Linux file system).
host_path() {
  local path="$1"
  [[ "$path" == "$root/"* ]] && path="${path#"$root/"}"
  if ((windows)); then
    [[ "$path" == /* ]] && path="Z:$path"
    path="${path//\//\\}"
  fi
  echo "$path"
}

# The run's folder is emptied first, but only when it is one this script made (or empty): a mistyped --out must not
# remove someone's files.
out="${out:-$bin/../demo}"
if [[ -e "$out" && ! -f "$out/.xingtang-demo" && -n "$(ls -A "$out" 2>/dev/null)" ]]; then
  fail "$out exists and is not a folder of an earlier demo run: give another --out"
fi
rm -rf "$out"
mkdir -p "$out/data" "$out/server"
touch "$out/.xingtang-demo"
out="$(cd "$out" && pwd)"

# ---------------------------------------------------------------------------------------------------------------------
# The loopback image server: the test suite's HTTP server, which answers each route from a script in its folder.
# It is stopped on every way out of this script, by its process id.
# ---------------------------------------------------------------------------------------------------------------------
server="$out/server"
python3 "$root/tests/support/http_server.py" --dir "$server" --lifetime 600 &
server_pid=$!
stop_server() {
  touch "$server/stop" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

for ((tries = 0; tries < 200; ++tries)); do
  [[ -f "$server/ports" ]] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the image server did not start: $(cat "$server/server.log" 2>/dev/null)"
  sleep 0.05
done
port="$(sed -n 's/^http=//p' "$server/ports" 2>/dev/null)"
[[ -n "$port" ]] || fail "the image server reported no port"

# One route per picture, served as image/png; img.txt lists them, CR LF between lines as the plugin writes its own.
base64_of() { printf '%s' "$1" | base64 -w0; }
list=""
for image in "$root"/demo/images/*.png; do
  name="$(basename "$image" .png)"
  printf '{"headers": [["%s", "%s"]], "body": "%s"}' "$(base64_of Content-Type)" "$(base64_of image/png)" \
    "$(base64 -w0 "$image")" >"$server/routes/$name.json"
  list+="${list:+$'\r\n'}http://127.0.0.1:$port/r/$name/$name.png"
done
printf '%s' "$list" >"$out/data/img.txt"

echo "demo: pictures served from http://127.0.0.1:$port; img.txt:"
sed 's/\r$//; s/^/  /' "$out/data/img.txt"
echo

# ---------------------------------------------------------------------------------------------------------------------
# The run
# ---------------------------------------------------------------------------------------------------------------------
cd "$root"
options=(--out "$(host_path "$out")")
((json)) && options+=(--json)
start=$(date +%s%N)
status=0
"${host[@]}" "${options[@]}" "$(host_path "$plugin")" "$(host_path "$root/demo/scenario.json")" || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
echo
((status == 0)) || fail "xingtang-host ended with exit code $status"

shopt -s nullglob
saved=("$out"/uploads/*)
((${#saved[@]} == 1)) || fail "expected one uploaded picture in $out/uploads, found ${#saved[@]}"
for image in "$root"/demo/images/*.png; do
  if cmp -s "$image" "${saved[0]}"; then
    echo "demo: the picture 星糖 sent to group 30001: ${saved[0]} (the same bytes as demo/images/$(basename "$image"))"
    echo "demo: the host ran the scenario in $elapsed_ms ms"
    exit 0
  fi
done
fail "the uploaded picture ${saved[0]} is none of demo/images"
